/*
 * Plays the part of the processor around a sequencer: it keeps the key lists, hands over
 * parameters and renders. Changes made to params take effect at the next apply(). run() finds
 * events by comparing each voice before and after a one-sample call, since the engine does not
 * report them. Its event times count from the rig's creation, because run() and block() both
 * advance the same sample counter.
 */
#include "SequencerRig.h"

#include <algorithm>

namespace seqtest
{
namespace
{
// Closes the gap in place and keeps the pressing order: {60, 64, 67} without 64 becomes {60, 67}.
// A note that is not in the list changes nothing.
void removeKey(int32_t* list, int32_t& count, int note)
{
    int w = 0;
    for (int r = 0; r < count; ++r)
        if (list[r] != note)
            list[w++] = list[r];
    count = w;
}

// Removing the note first means a key pressed twice moves to the end instead of appearing twice.
// With 16 other keys already in the list, the new one is dropped.
void appendKey(int32_t* list, int32_t& count, int note)
{
    removeKey(list, count, note);
    if (count < 16)
        list[count++] = note;
}
} // namespace

Rig::Rig(double sampleRate, double bpm, int mode) : harness(sampleRate)
{
    harness.params.ampA = 0.0f; // instant attack and release: an event shows in the very next sample
    harness.params.ampR = 0.0f;
    harness.params.ampS = 1.0f;
    harness.params.mode = mode;
    harness.snap();
    // Must come before setBpm, which divides by this rate.
    seq.sampleRate = sampleRate;
    params.on = true;
    seq.setParams(*engine, params);
    setBpm(bpm);
    left.assign(8192, 0.0f);
    right.assign(8192, 0.0f);
}

// At 120 bpm and 48 kHz this is 1/24000 beat per sample, so a 1/16 step lasts 6000 samples.
void Rig::setBpm(double bpm) { seq.beatsPerSample = bpm / 60.0 / seq.sampleRate; }

void Rig::useSaw()
{
    murktest::useSawRack(harness);
    harness.snap();
}

void Rig::apply()
{
    // The tempo is put back after setParams, so a value that a test wrote straight into the
    // sequencer survives the new snapshot.
    const double bps = seq.beatsPerSample;
    seq.setParams(*engine, params);
    seq.beatsPerSample = bps;
}

void Rig::press(int note)
{
    // The count before this press tells whether it is the first key of a new chord.
    const int h = seq.heldCount;
    appendKey(seq.held, seq.heldCount, note);
    // With latch on, the first key replaces the latched chord and later keys join it, even if
    // earlier ones are still held.
    if (!seq.params.latch)
        seq.latchedCount = 0;
    else if (h == 0)
    {
        seq.latched[0] = note;
        seq.latchedCount = 1;
    }
    else
        appendKey(seq.latched, seq.latchedCount, note);
    // A first key restarts the arpeggio and its random sequence. The clock goes back to beat 0
    // only when nothing is running, so a playing host or a latched chord keeps its place on the
    // grid.
    if (h == 0)
    {
        seq.rng.seed(velt::Rng::defaultSeed);
        seq.arpCounter = 0;
        seq.lastRandom = -1;
        if (!seq.hostPlaying && !seq.running)
        {
            seq.beatPos = 0.0;
            seq.nextStep = 0;
            seq.running = true;
        }
    }
}

void Rig::release(int note)
{
    removeKey(seq.held, seq.heldCount, note);
    // A latched chord plays on without keys. Otherwise the pending slide and gate are cleared too,
    // so they cannot act on the next chord.
    if (seq.heldCount == 0 && seq.latchedCount == 0)
    {
        seq.releaseSounding(*engine);
        seq.sliding = false;
        seq.gateOffAt = velt::Sequencer::noGate;
        if (!seq.hostPlaying)
            seq.running = false;
    }
}

std::vector<Event> Rig::run(long samples)
{
    std::vector<Event> events;
    struct Seen
    {
        bool active, held;
        int note;
        uint64_t serial;
    } before[velt::engineVoices];
    for (long i = 0; i < samples; ++i)
    {
        // One sample per call ties each change to a single position in time.
        for (int v = 0; v < velt::engineVoices; ++v)
        {
            const velt::Voice& voice = engine->voices[v];
            before[v] = {voice.active, voice.held, voice.note, voice.serial};
        }
        seq.process(*engine, left.data(), right.data(), 1);
        const long at = rendered;
        ++rendered;
        for (int v = 0; v < velt::engineVoices; ++v)
        {
            const velt::Voice& voice = engine->voices[v];
            // A new serial means that a note was started or slid on this voice, even if the note
            // number is the same.
            if (voice.serial != before[v].serial)
            {
                // A slide keeps the voice sounding; a start gives it a new attack, which the instant
                // attack finishes within the first rendered sample: a voice still in its attack was
                // started after this call's sample.
                const bool slid = voice.slideMs == 60.0 && before[v].active && before[v].held;
                if (slid)
                    events.push_back({at + 1, Event::slide, voice.note}); // steps fall at the end of a call
                else
                {
                    const long t = at + (voice.envStage == 1 ? 1 : 0);
                    if (before[v].held && before[v].active)
                        events.push_back({t, Event::off, before[v].note}); // released, then restarted
                    events.push_back({t, Event::on, voice.note});
                }
            }
            else if (before[v].held && !voice.held)
            {
                // The instant release ends the envelope within the first rendered sample.
                events.push_back({at + (voice.envStage == 3 ? 1 : 0), Event::off, before[v].note});
            }
        }
    }
    return events;
}

void Rig::block(int samples)
{
    // The buffers only grow, so repeated blocks of one size reuse them.
    if ((size_t) samples > left.size())
    {
        left.assign((size_t) samples, 0.0f);
        right.assign((size_t) samples, 0.0f);
    }
    seq.process(*engine, left.data(), right.data(), samples);
    rendered += samples;
}

std::vector<int> Rig::notesOf(const std::vector<Event>& events, Event::Kind kind)
{
    std::vector<int> notes;
    for (const Event& e : events)
        if (e.kind == kind)
            notes.push_back(e.note);
    return notes;
}

std::vector<long> Rig::timesOf(const std::vector<Event>& events, Event::Kind kind)
{
    std::vector<long> times;
    for (const Event& e : events)
        if (e.kind == kind)
            times.push_back(e.sample);
    return times;
}
} // namespace seqtest

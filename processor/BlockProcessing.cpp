// The audio-thread side of the processor: parameter snapshots, host transport, sample-accurate MIDI
// and the published values. Nothing here allocates, locks or builds a table.
#include "processor/Numbers.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

using veltspire::roundHalfEven;

namespace
{
constexpr int firstEffectSlot = 9;
constexpr double noGate = 1e300;
constexpr uint32_t arpSeed = 0x2545F491u;

// Tempos past this are taken as this: a wild host tempo must not make the sequencer play
// millions of steps in one block.
constexpr double maxTempo = 1000.0;
// Song positions past this (in beats) are taken as nonsense: the transport counts as stopped.
constexpr double maxSongBeats = 1.0e9;

void removeNote(int32_t* list, int32_t& count, int note)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (list[i] != note)
            list[kept++] = list[i];
    count = kept;
}

// Removes every occurrence and appends the note at the end when there is room.
void moveNoteToEnd(int32_t* list, int32_t& count, int note)
{
    // Removing first frees a place, so pressing a note again works even in a full list: 60 64 67
    // with 60 becomes 64 67 60. A new note that finds 16 others is dropped.
    removeNote(list, count, note);
    if (count < 16)
        list[count++] = note;
}
} // namespace

// Snapshots -----------------------------------------------------------------------------------

float VeltspireProcessor::readRaw(int index) const
{
    const auto* value = rawValues[(size_t) index];
    const auto& limits = rawLimits[(size_t) index];
    if (value == nullptr)
        return limits.fallback;
    const float v = value->load(std::memory_order_relaxed);
    // NaN fails the comparisons inside jlimit and would come through unclamped, so it is caught
    // before.
    if (std::isnan(v))
        return limits.fallback;
    return juce::jlimit(limits.low, limits.high, v);
}

int VeltspireProcessor::readRounded(int index) const
{
    return roundHalfEven(readRaw(index));
}

bool VeltspireProcessor::readSwitch(int index) const
{
    return readRaw(index) > 0.5f;
}

velt::EngineParams VeltspireProcessor::readParams() const
{
    velt::EngineParams p;
    for (int s = 0; s < numSlots; ++s)
    {
        p.type[s] = readSwitch(rawIn + s) ? readRounded(rawType + s) : 0;
        for (int j = 0; j < numKnobs; ++j)
            p.knob[s][j] = readRaw(rawKnob + s * numKnobs + j);
    }
    for (int r = 0; r < numRoutes; ++r)
    {
        p.route[r].source = readRounded(rawRouteSource + r);
        p.route[r].destination = readRounded(rawRouteDestination + r);
        p.route[r].depth = readRaw(rawRouteDepth + r);
    }
    p.inputDb = readRaw(rawInput);
    p.outputDb = readRaw(rawOutput);
    p.mode = readRounded(rawMode);
    p.voices = readRounded(rawVoices);
    p.glideMs = readRaw(rawGlide);
    p.bend = readRounded(rawBend);
    p.filterRouting = readRounded(rawFilterRouting);
    p.ampA = readRaw(rawAmpA);
    p.ampD = readRaw(rawAmpD);
    p.ampS = readRaw(rawAmpS);
    p.ampR = readRaw(rawAmpR);
    p.ampVel = readRaw(rawAmpVel);
    return p;
}

velt::SeqParams VeltspireProcessor::readSeqParams() const
{
    velt::SeqParams p;
    p.on = readSwitch(rawSeqOn);
    p.rate = readRounded(rawSeqRate);
    p.steps = readRounded(rawSeqSteps);
    p.swing = readRaw(rawSeqSwing);
    p.gate = readRaw(rawSeqGate);
    p.latch = readSwitch(rawSeqLatch);
    p.arp = readRounded(rawSeqArp);
    for (int k = 0; k < numSteps; ++k)
    {
        p.step[k].on = readSwitch(rawStepOn + k);
        p.step[k].pitch = readRounded(rawStepPitch + k);
        p.step[k].accent = readSwitch(rawStepAccent + k);
        p.step[k].slide = readSwitch(rawStepSlide + k);
    }
    return p;
}

// Sequencer and voice helpers ----------------------------------------------------------------

void VeltspireProcessor::restartArpeggio()
{
    // The fixed seed puts the random generator at the same point after each restart.
    sequencer.rng.seed(arpSeed);
    sequencer.arpCounter = 0;
    sequencer.lastRandom = -1;
}

// Releases the sounding notes before forgetting the held and latched keys. hostPlaying is left as
// it was, so while the host plays, the next block's followTransport sets running again.
void VeltspireProcessor::stopSequencer()
{
    sequencer.releaseSounding(engine);
    sequencer.heldCount = 0;
    sequencer.gateOffAt = noGate;
    sequencer.latchedCount = 0;
    sequencer.sliding = false;
    sequencer.running = false;
}

// Runs once per block, before rendering, and lines the sequencer up with the host's beat position.
// Until the last line hostPlaying still holds the previous state, which is how a start or a stop
// is told from a steady state.
void VeltspireProcessor::followTransport(bool playing, double ppq)
{
    auto& seq = sequencer;
    if (playing)
    {
        // At 120 BPM and 48 kHz four samples are about 0.00017 beats, so the floor of 0.01 beats
        // (240 samples) decides. A larger difference counts as a jump: notes are released and
        // nextStep is found afresh. A smaller one corrects beatPos and leaves nextStep alone.
        const double tolerance = std::max(4.0 * seq.beatsPerSample, 0.01);
        if (! seq.hostPlaying || std::abs(ppq - seq.beatPos) > tolerance)
        {
            sequencer.releaseSounding(engine);
            seq.sliding = false;
            seq.gateOffAt = noGate;
            restartArpeggio();
            seq.beatPos = ppq;
            seq.nextStep = seq.firstStepFrom(ppq);
        }
        else
        {
            seq.beatPos = ppq;
        }
        seq.running = true;
    }
    else if (seq.hostPlaying)
    {
        // Reached only in the block where the host stops; later stopped blocks leave a sequence
        // started from the keys running.
        stopSequencer();
    }
    seq.hostPlaying = playing;
}

// Each press gets a higher stamp than the one before, and 0 means not held. The note indexes
// keyStamp, so it must be 0..127, which handleMidi ensures by passing on only data bytes below
// 0x80.
void VeltspireProcessor::stampKey(int note)
{
    ++keyStampCounter;
    keyStamp[note] = keyStampCounter;
    lastHeldKey.store(note, std::memory_order_relaxed);
    keyEventCount.fetch_add(1);
}

// Falls back to the most recent key still held: with 60, 64 and 67 pressed in that order,
// releasing 67 gives 64. With no key left the result is -1.
void VeltspireProcessor::unstampKey(int note)
{
    keyStamp[note] = 0;
    int newest = -1;
    uint32_t best = 0;
    for (int k = 0; k < 128; ++k)
    {
        if (keyStamp[k] > best)
        {
            best = keyStamp[k];
            newest = k;
        }
    }
    lastHeldKey.store(newest, std::memory_order_relaxed);
}

// With latch on, the first key after all were up starts a new latched set and later ones join it:
// 60 then 64 latch both, and once both are released a press of 67 leaves 67 alone. heldBefore is
// taken before the held list changes because it decides this and the restart below.
void VeltspireProcessor::seqKeyDown(int note)
{
    auto& seq = sequencer;
    const int heldBefore = seq.heldCount;
    moveNoteToEnd(seq.held, seq.heldCount, note);
    if (! seq.params.latch)
    {
        seq.latchedCount = 0;
    }
    else if (heldBefore == 0)
    {
        seq.latched[0] = note;
        seq.latchedCount = 1;
    }
    else
    {
        moveNoteToEnd(seq.latched, seq.latchedCount, note);
    }
    if (heldBefore == 0)
    {
        restartArpeggio();
        // The sequencer's own clock starts at beat 0 only when nothing runs yet; a playing host or
        // a latched pattern still running keeps its position.
        if (! seq.hostPlaying && ! seq.running)
        {
            seq.beatPos = 0.0;
            seq.nextStep = 0;
            seq.running = true;
        }
    }
}

void VeltspireProcessor::seqKeyUp(int note)
{
    auto& seq = sequencer;
    removeNote(seq.held, seq.heldCount, note);
    // Latched notes keep the sequence going with no key down. Under a playing host the notes end
    // here, but running stays true and the beat position goes on following the transport.
    if (seq.heldCount == 0 && seq.latchedCount == 0)
    {
        sequencer.releaseSounding(engine);
        seq.sliding = false;
        seq.gateOffAt = noGate;
        if (! seq.hostPlaying)
            seq.running = false;
    }
}

// A negative key chokes everything and clears the key stamps; a key above 127 is ignored, as it
// would index past them.
void VeltspireProcessor::chokeNote(int key)
{
    if (key > 127)
        return;
    if (key < 0)
    {
        stopSequencer();
        engine.chokeNote(-1);
        for (auto& stamp : keyStamp)
            stamp = 0;
        lastHeldKey.store(-1, std::memory_order_relaxed);
        return;
    }
    unstampKey(key);
    if (sequencer.params.on)
    {
        // When the key ends the sequence, the notes it was sounding are choked, not released.
        int32_t sounding[16];
        // seqKeyUp may empty the sounding list, so its notes are copied first; the clamp keeps the
        // copy inside its 16 places.
        const int count = std::clamp((int) sequencer.soundingCount, 0, 16);
        std::copy(sequencer.sounding, sequencer.sounding + count, sounding);
        seqKeyUp(key);
        if (sequencer.soundingCount == 0)
            for (int i = 0; i < count; ++i)
                engine.chokeNote(sounding[i]);
    }
    engine.chokeNote(key);
}

// MIDI ---------------------------------------------------------------------------------------

// One event's bytes: usually one complete message, but running status (data bytes without their
// status byte) and several messages in one event are read too. System messages are skipped.
void VeltspireProcessor::handleMidi(const uint8_t* data, int size)
{
    // midiStatus is a member, so running status also carries over from one event to the next. The
    // bytes 90 3C 64 40 64 give two note-ons, 60 and 64, both at velocity 100.
    int i = 0;
    while (i < size)
    {
        const uint8_t byte = data[i];
        if (byte >= 0xF8) // real-time bytes may sit anywhere
        {
            ++i;
            continue;
        }
        if (byte >= 0xF0)
        {
            // System common and exclusive: skip to the next status byte; they cancel running status.
            midiStatus = 0;
            ++i;
            while (i < size && data[i] < 0x80)
                ++i;
            if (i < size && data[i] == 0xF7)
                ++i;
            continue;
        }
        if (byte >= 0x80)
        {
            midiStatus = byte;
            ++i;
        }
        if (midiStatus == 0)
        {
            ++i; // a stray data byte with no status to run on
            continue;
        }
        const int kind = midiStatus & 0xF0;
        const int needed = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        // The size test comes first so that no byte past the end is read. Each pass still
        // advances: either a status byte was consumed above, or data[i] is a data byte that the
        // loop below skips.
        if (i + needed > size || data[i] >= 0x80 || (needed == 2 && data[i + 1] >= 0x80))
        {
            // An incomplete message: drop what is there up to the next status byte.
            while (i < size && data[i] < 0x80)
                ++i;
            continue;
        }
        handleMessage(midiStatus, data[i], needed == 2 ? data[i + 1] : 0);
        i += needed;
    }
}

void VeltspireProcessor::handleMessage(uint8_t status, uint8_t data1, uint8_t data2)
{
    const int kind = status & 0xF0; // the channel is not looked at
    const bool seqOn = sequencer.params.on;

    // A note-on with velocity 0 falls through to the note-off branch, as MIDI defines it. With the
    // sequencer on, the velocity is not passed along.
    if (kind == 0x90 && data2 > 0)
    {
        stampKey(data1);
        if (seqOn)
            seqKeyDown(data1);
        else
            engine.noteOn(data1, (float) data2 / 127.0f);
        return;
    }
    if (kind == 0x80 || kind == 0x90)
    {
        unstampKey(data1);
        if (seqOn)
            seqKeyUp(data1);
        else
            engine.noteOff(data1);
        return;
    }
    if (kind == 0xE0)
    {
        // The low seven bits come first: data bytes 0 and 64 give 8192, the centre, which maps to
        // 0. The highest value, 16383, gives 8191/8192, just below 1.
        const int value = data1 | (data2 << 7);
        engine.pitchWheel = juce::jlimit(-1.0f, 1.0f, (float) (value - 8192) / 8192.0f);
        return;
    }
    if (kind == 0xB0)
    {
        if (data1 == 123 || data1 == 120)
        {
            stopSequencer();
            engine.releaseAll();
            for (auto& stamp : keyStamp)
                stamp = 0;
            lastHeldKey.store(-1, std::memory_order_relaxed);
        }
        else if (data1 == 64)
        {
            if (data2 >= 64)
            {
                engine.sustain = true;
            }
            else
            {
                engine.sustainOff();
            }
        }
        else if (data1 == 1)
        {
            const float wheel = juce::jlimit(0.0f, 1.0f, (float) data2 / 127.0f);
            engine.modWheel = wheel;
            engine.sourceValues[7].store(wheel, std::memory_order_relaxed);
        }
        return;
    }
    if (kind == 0xD0 || kind == 0xA0)
    {
        // Channel pressure has its value in the first data byte; key pressure has the note there
        // and the value in the second. Both set the one shared aftertouch, so the latest message
        // wins.
        const float pressure = juce::jlimit(0.0f, 1.0f, (float) (kind == 0xD0 ? data1 : data2) / 127.0f);
        engine.aftertouch = pressure;
        engine.sourceValues[8].store(pressure, std::memory_order_relaxed);
    }
}

// The block ----------------------------------------------------------------------------------

void VeltspireProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    const int length = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    if (length <= 0 || channels <= 0)
    {
        // Nothing to render, but the events still count: a note-off must not be lost.
        for (const auto event : midi)
            handleMidi(event.data, event.numBytes);
        return;
    }

    const int generation = stateGeneration.load();
    if (generation != lastSeenGeneration)
    {
        lastSeenGeneration = generation;
        if (! engine.snapPending)
            for (int s = firstEffectSlot; s < numSlots; ++s)
                if (engine.runningType[s] != 0)
                    engine.refade[s] = true;
    }

    auto snapshot = readParams();

    double tempo = 120.0, ppq = 0.0;
    bool playing = false;
    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            // Without a usable tempo the sequencer runs at 120, while snapshot.bpm keeps the value
            // readParams left in it.
            if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite(*bpm) && *bpm > 1.0)
            {
                tempo = std::min(*bpm, maxTempo);
                snapshot.bpm = tempo;
            }
            if (const auto song = position->getPpqPosition();
                song.hasValue() && std::isfinite(*song) && *song >= 0.0 && *song <= maxSongBeats)
            {
                // A count-in before the song's start (a negative position) counts as stopped.
                ppq = *song;
                // Set only alongside a valid position, so followTransport never gets playing with
                // a ppq that was refused.
                playing = position->getIsPlaying();
            }
        }
    }

    applyEngineParams(snapshot);
    sequencer.setParams(engine, readSeqParams());
    // followTransport derives its jump tolerance from beatsPerSample, so this must be set before
    // it.
    sequencer.beatsPerSample = tempo / 60.0 / sequencer.sampleRate;
    followTransport(playing, ppq);

    float* left = buffer.getWritePointer(0);
    float* right = channels > 1 ? buffer.getWritePointer(1) : nullptr;
    int done = 0;
    // Renders from done up to end. With 512 samples and events at 100 and 300 the spans are
    // 0..100, 100..300 and 300..512, each event being handled between two of them. An event at or
    // before done renders nothing and is handled at once.
    auto renderTo = [&](int end) {
        if (end > done)
        {
            sequencer.process(engine, left + done, right != nullptr ? right + done : nullptr, end - done);
            done = end;
        }
    };
    for (const auto event : midi)
    {
        renderTo(juce::jlimit(0, length, event.samplePosition));
        handleMidi(event.data, event.numBytes);
    }
    renderTo(length);

    for (int c = 2; c < channels; ++c)
        buffer.clear(c, 0, length);

    int active = 0;
    for (const auto& voice : engine.voices)
        active += voice.active ? 1 : 0;
    voicesActive.store(active, std::memory_order_relaxed);
    seqStepShown.store(sequencer.running && sequencer.params.on ? (int) sequencer.stepPlaying : -1,
                       std::memory_order_relaxed);

    // The peak for the face; a non-finite sample (which the engine itself answers with a reset)
    // never leaves the processor.
    float peak = 0.0f, sum = 0.0f;
    for (int c = 0; c < std::min(channels, 2); ++c)
    {
        const float* samples = buffer.getReadPointer(c);
        for (int i = 0; i < length; ++i)
        {
            peak = std::max(peak, std::abs(samples[i]));
            // Zero times a finite sample is 0, but times an infinity or NaN it is NaN, which then
            // stays in sum. The peak alone would miss a NaN, since std::max keeps peak when the
            // comparison fails.
            sum += samples[i] * 0.0f;
        }
    }
    if (! std::isfinite(sum) || ! std::isfinite(peak))
    {
        buffer.clear();
        peak = 0.0f;
    }
    // Only raised here, so a short peak outlasts the quieter blocks after it.
    if (peak > peakLevel.load(std::memory_order_relaxed))
        peakLevel.store(peak, std::memory_order_relaxed);
}

/*
 * Drives the processor through its block callback with hand-made MIDI and checks where sound
 * begins, whether it ends, whether samples stay finite and what the engine's state is between
 * blocks. Each test makes its own processor, feeds it events in one block and then renders more
 * blocks, because releases and fades outlast the block that starts them. Silence is judged from
 * the last block rendered, so a test has to render past the whole tail before it compares. Engine
 * and processor members are read directly between render calls, when no block is running.
 */
#include "support/AllocationCounter.h"
#include "ProcessorFixture.h"

#include <cmath>

using namespace proctest;

namespace
{
// Appends an event with exactly these bytes (the framework's own add would cut them to one message).
void addRawEvent(juce::MidiBuffer& midi, std::initializer_list<juce::uint8> bytes, int time)
{
    // MidiBuffer stores an event as a 32-bit sample time, a 16-bit byte count and then the bytes,
    // so the three appends have to keep this order and these widths or the reader loses its place.
    // Two bytes at time 10 take 4 + 2 + 2 = 8 bytes. Nothing is sorted here, so callers add events
    // in time order.
    const juce::int32 t = time;
    const auto size = (juce::uint16) bytes.size();
    midi.data.addArray(reinterpret_cast<const juce::uint8*>(&t), (int) sizeof t);
    midi.data.addArray(reinterpret_cast<const juce::uint8*>(&size), (int) sizeof size);
    midi.data.addArray(bytes.begin(), (int) bytes.size());
}

// Returns the index of the first sample that is not exactly zero, or -1 if there is none. With no
// threshold, even the faintest output counts as sound.
int firstNonZero(const float* samples, int count)
{
    for (int i = 0; i < count; ++i)
        if (samples[i] != 0.0f)
            return i;
    return -1;
}

// Takes the largest absolute sample over all channels, and 0 for an empty buffer. A NaN may not
// show in the result, since std::max keeps its first argument when the comparison fails; finite()
// looks for those.
float blockPeak(const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max(peak, buffer.getMagnitude(c, 0, buffer.getNumSamples()));
    return peak;
}

// An empty buffer passes, which the zero-length block in the wild-values test relies on.
bool finite(const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}

// Renders until the processor falls silent or `seconds` pass; returns the peak of the last block.
float renderFor(VeltspireProcessor& p, double seconds, int block = 512)
{
    // The number of blocks depends on the time alone and is rounded up: 0.1 s at 48 kHz is 4800
    // samples, which takes ten blocks of 512. Peaks of earlier blocks are overwritten, so a zero
    // result speaks for the final block only.
    float last = 0.0f;
    for (int done = 0; done < (int) (seconds * rate); done += block)
        last = blockPeak(render(p, block));
    return last;
}

// Channels count from 1, as in juce::MidiMessage.
juce::MidiBuffer controller(int number, int value, int at = 0, int channel = 1)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(channel, number, value), at);
    return midi;
}
} // namespace

// The note lies at sample 100 of a 256-sample block. Samples 0 to 99 have to be exactly zero, and
// ten samples are allowed for the attack to leave zero.
TEST(BlockProcessing, NoteOnIsHeardFromItsSample)
{
    auto p = makeProcessor();
    auto buffer = render(*p, 256, noteOn(60, 100));
    const int first = firstNonZero(buffer.getReadPointer(0), 256);
    EXPECT_GE(first, 100);
    EXPECT_LE(first, 110);
    EXPECT_EQ(p->voicesActive.load(), 1);
    EXPECT_GT(p->peakLevel.load(), 0.0f);
}

// An event at 300 in a 256-sample block is applied at the block's end. Its offset is not carried
// over: the next block sounds from its first samples, not from 300 - 256 = 44.
TEST(BlockProcessing, EventsPastTheEndAndBeforeTheStart)
{
    auto p = makeProcessor();
    auto late = render(*p, 256, noteOn(60, 300));
    EXPECT_EQ(firstNonZero(late.getReadPointer(0), 256), -1);
    EXPECT_EQ(p->voicesActive.load(), 1); // took effect after the block's last sample
    auto next = render(*p, 256);
    const int first = firstNonZero(next.getReadPointer(0), 256);
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 10);

    // A time before the block is treated as its start, so the note is neither dropped nor delayed.
    auto q = makeProcessor();
    juce::MidiBuffer early;
    addRawEvent(early, { 0x90, 64, 100 }, -5);
    auto buffer = render(*q, 256, early);
    const int start = firstNonZero(buffer.getReadPointer(0), 256);
    EXPECT_GE(start, 0);
    EXPECT_LE(start, 10);
}

// Neither a block without samples nor one without channels may start a voice. The zero-length
// block still has to read its MIDI, or the note-off sent through it would leave key 60 sounding.
TEST(BlockProcessing, EmptyBlocksChangeNothingButKeepTheirNotes)
{
    auto p = makeProcessor();
    juce::AudioBuffer<float> none(2, 0);
    juce::MidiBuffer midi;
    p->processBlock(none, midi);
    juce::AudioBuffer<float> noChannels(0, 256);
    p->processBlock(noChannels, midi);
    EXPECT_EQ(p->voicesActive.load(), 0);

    render(*p, 512, noteOn(60));
    renderFor(*p, 0.1);
    EXPECT_EQ(p->voicesActive.load(), 1);
    auto off = noteOff(60);
    p->processBlock(none, off); // a note-off in a zero-length block is not lost
    // 1.5 s is several times the default release of 250 ms, so the comparison can ask for exact
    // zero.
    EXPECT_EQ(renderFor(*p, 1.5), 0.0f);
    EXPECT_EQ(p->voicesActive.load(), 0);
}

// One channel is enough to play on. With four, the sound goes to the first two and the others have
// to come out exactly zero.
TEST(BlockProcessing, MonoAndWideBuffers)
{
    auto p = makeProcessor();
    auto mono = render(*p, 512, noteOn(60), 1);
    EXPECT_GT(mono.getMagnitude(0, 0, 512), 0.0f);
    EXPECT_TRUE(finite(mono));

    auto q = makeProcessor();
    auto wide = render(*q, 512, noteOn(60), 4);
    EXPECT_GT(wide.getMagnitude(0, 0, 512), 0.0f);
    EXPECT_GT(wide.getMagnitude(1, 0, 512), 0.0f);
    EXPECT_EQ(wide.getMagnitude(2, 0, 512), 0.0f);
    EXPECT_EQ(wide.getMagnitude(3, 0, 512), 0.0f);
}

// The channel is ignored when notes are matched to voices. A note-on with velocity 0 has to end
// the note, as MIDI defines it; taken as a new note, it would leave the key held.
TEST(BlockProcessing, NotesOnAnyChannelAndVelocityZeroIsANoteOff)
{
    for (int channel : { 1, 2, 10, 16 })
    {
        auto p = makeProcessor();
        render(*p, 512, noteOn(60, 0, 100, channel));
        EXPECT_GT(renderFor(*p, 0.05), 0.0f) << channel;
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::noteOn(channel, 60, (juce::uint8) 0), 0);
        render(*p, 512, off);
        EXPECT_EQ(renderFor(*p, 1.5), 0.0f) << channel;
    }
}

// One buffer event may hold several messages that share a status byte, so the processor has to
// walk the bytes itself and not assume one message per event.
TEST(BlockProcessing, RunningStatusAndBrokenMessages)
{
    auto p = makeProcessor();
    juce::MidiBuffer midi;
    addRawEvent(midi, { 0x93, 60, 100, 64, 100, 67, 100 }, 0); // three notes on one status byte
    addRawEvent(midi, { 0x90, 72 }, 10);                      // cut short: ignored
    addRawEvent(midi, { 0xF0, 0x7E, 0x01, 0xF7 }, 20);         // system exclusive: ignored
    render(*p, 512, midi);
    // Three voices also prove the broken events were skipped: key 72 from the cut-short message
    // would have made a fourth.
    EXPECT_EQ(p->voicesActive.load(), 3);

    // Two keys end through note-offs on running status and the third through a note-on with
    // velocity 0. The silence below needs all three to be understood.
    juce::MidiBuffer off;
    addRawEvent(off, { 0x83, 60, 0, 64, 0 }, 0);
    addRawEvent(off, { 0x93, 67, 0 }, 1);
    render(*p, 512, off);
    EXPECT_EQ(renderFor(*p, 1.5), 0.0f);
}

// The wheel, controller and pressure arrive on three different channels and all reach the one
// engine.
TEST(BlockProcessing, ControllersWheelsAndPressure)
{
    auto p = makeProcessor();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::pitchWheel(3, 16383), 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(5, 1, 127), 1);
    midi.addEvent(juce::MidiMessage::channelPressureChange(2, 64), 2);
    render(*p, 64, midi);
    // The 14-bit wheel is centred on 8192 and divided by 8192. The top, 16383, therefore gives
    // 8191 / 8192, just short of 1, while the bottom, 0, gives exactly -1.
    EXPECT_NEAR(p->engine.pitchWheel, 8191.0f / 8192.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p->engine.modWheel, 1.0f);
    // Entries 7 and 8 of sourceValues repeat the mod wheel and the pressure, so both copies have
    // to be updated together.
    EXPECT_FLOAT_EQ(p->engine.sourceValues[7].load(), 1.0f);
    EXPECT_FLOAT_EQ(p->engine.aftertouch, 64.0f / 127.0f);
    EXPECT_FLOAT_EQ(p->engine.sourceValues[8].load(), 64.0f / 127.0f);

    juce::MidiBuffer more;
    more.addEvent(juce::MidiMessage::pitchWheel(1, 0), 0);
    // Key pressure feeds the same value as channel pressure, even for key 30, which is not held
    // here.
    more.addEvent(juce::MidiMessage::aftertouchChange(1, 30, 127), 0);
    render(*p, 64, more);
    EXPECT_FLOAT_EQ(p->engine.pitchWheel, -1.0f);
    EXPECT_FLOAT_EQ(p->engine.aftertouch, 1.0f);
}

// After the key goes up, the pedal has to carry the note for a full second, well past the 250 ms
// release. Lifting the pedal then starts that release.
TEST(BlockProcessing, SustainHoldsOnlyWhatThePedalHeld)
{
    auto p = makeProcessor();
    render(*p, 512, noteOn(60));
    render(*p, 512, controller(64, 127));
    EXPECT_TRUE(p->engine.sustain);
    render(*p, 512, noteOff(60));
    EXPECT_GT(renderFor(*p, 1.0), 0.0f);
    render(*p, 512, controller(64, 0));
    EXPECT_FALSE(p->engine.sustain);
    EXPECT_EQ(renderFor(*p, 1.5), 0.0f);
}

// Controller 123 arrives on channel 9 and still ends notes played on channel 1. It also ends notes
// the pedal would hold, yet leaves the pedal itself down, so later notes are sustained again.
TEST(BlockProcessing, AllNotesOffKeepsThePedal)
{
    auto p = makeProcessor();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 100), 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    render(*p, 512, midi);
    EXPECT_EQ(p->lastHeldKey.load(), 64);
    render(*p, 512, controller(123, 0, 0, 9));
    EXPECT_TRUE(p->engine.sustain);
    EXPECT_EQ(p->lastHeldKey.load(), -1);
    // A zero stamp marks a key that is not held. Every stamp has to be cleared, or lastHeldKey
    // could later fall back to a key that is no longer down.
    for (auto stamp : p->keyStamp)
        EXPECT_EQ(stamp, 0u);
    EXPECT_EQ(renderFor(*p, 1.5), 0.0f);

    render(*p, 512, noteOn(62));
    render(*p, 512, controller(120, 0));
    EXPECT_EQ(renderFor(*p, 1.5), 0.0f);
}

// Only note-ons are counted, so three presses and one release give 3. Of keys 60, 67 and 64,
// pressed in that order, 64 is released first and the latest still down is 67; once that goes up,
// it is 60.
TEST(BlockProcessing, KeyStampsForTheFace)
{
    auto p = makeProcessor();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 67, (juce::uint8) 100), 10);
    midi.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 100), 20);
    midi.addEvent(juce::MidiMessage::noteOff(1, 64), 30);
    render(*p, 512, midi);
    EXPECT_EQ(p->keyEventCount.load(), 3);
    EXPECT_EQ(p->lastHeldKey.load(), 67);
    render(*p, 512, noteOff(67));
    EXPECT_EQ(p->lastHeldKey.load(), 60);
}

TEST(BlockProcessing, OutputStaysFiniteWhateverTheHostSends)
{
    auto p = makeProcessor();
    // Fill the rack so every module family runs.
    for (int s = 0; s < 12; ++s)
    {
        setValue(*p, "s" + juce::String(s + 1) + "_type", 1.0f);
        setValue(*p, "s" + juce::String(s + 1) + "_in", 1.0f);
    }
    // Sources run from 1 to 9 and start again; destinations go 1, 7, 13 up to 91, so both stay
    // within their ranges of 0-9 and 0-98. Full depth pushes the modulated values as far as
    // possible.
    for (int r = 0; r < 16; ++r)
        p->setRoute(r, r % 9 + 1, r * 6 + 1, 1.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float wild : { nan, inf, -inf, 2.0f, -1.0f, 0.0f, 1.0f, 0.5f })
    {
        // setValue on the parameter takes a normalised value, so 2 and -1 lie outside its range
        // and NaN has no place in it. The module types and In switches are left alone; otherwise
        // the first wild value could empty the rack.
        for (auto* parameter : p->getParameters())
            if (! parameter->getName(100).endsWith("Module") && ! parameter->getName(100).endsWith(" In"))
                parameter->setValue(wild);
        juce::MidiBuffer midi;
        for (int n = 0; n < 8; ++n)
            midi.addEvent(juce::MidiMessage::noteOn(n % 16 + 1, 40 + n * 5, (juce::uint8) 127), n * 7);
        midi.addEvent(juce::MidiMessage::pitchWheel(1, 16383), 50);
        for (int b = 0; b < 20; ++b)
        {
            // Block 3 has no samples, so a zero-length block also falls in the middle of sounding
            // notes.
            auto buffer = render(*p, b == 3 ? 0 : 300, b == 0 ? midi : juce::MidiBuffer());
            EXPECT_TRUE(finite(buffer)) << wild;
        }
    }

    // Back to sane values it still plays.
    for (auto* parameter : p->getParameters())
        parameter->setValue(parameter->getDefaultValue());
    render(*p, 512, controller(123, 0));
    renderFor(*p, 1.0);
    render(*p, 512, noteOn(60));
    EXPECT_GT(renderFor(*p, 0.1), 0.0f);
}

// Counts heap allocations inside processBlock alone. Building the MIDI and setting parameters
// happen before the scope opens, so what they allocate does not count.
TEST(BlockProcessing, ProcessBlockAllocatesNothing)
{
    auto p = makeProcessor();
    FakePlayHead head;
    head.bpm = 128.0;
    head.ppq = 0.0;
    head.playing = true;
    p->setPlayHead(&head);
    for (int s = 0; s < 12; ++s)
        setValue(*p, "s" + juce::String(s + 1) + "_in", 1.0f);
    for (int r = 0; r < 8; ++r)
        p->setRoute(r, r + 1, r * 8 + 1, 0.5f);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    std::size_t allocations = 0;
    for (int b = 0; b < 200; ++b)
    {
        // The sequencer, its arpeggio, a new state generation and a play head without a position
        // come in at separate blocks, so each change is met while audio is already running.
        if (b == 60)
            setValue(*p, "seq_on", 1.0f);
        if (b == 120)
            setValue(*p, "seq_arp", 5.0f);
        if (b == 150)
            p->stateGeneration.fetch_add(1);
        if (b == 170)
            head.hasPosition = false;
        midi.clear();
        midi.addEvent(juce::MidiMessage::noteOn(1, 48 + b % 24, (juce::uint8) 100), b % 300);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, b % 128), 40);
        midi.addEvent(juce::MidiMessage::pitchWheel(1, b * 80), 80);
        // Releases the key pressed two blocks earlier: block 5 ends key 51, which block 3 started.
        // The other keys pile up until the all-notes-off in every fiftieth block, which keeps
        // voice stealing busy too.
        if (b % 3 == 2)
            midi.addEvent(juce::MidiMessage::noteOff(1, 48 + (b - 2) % 24), 200);
        if (b % 50 == 49)
            midi.addEvent(juce::MidiMessage::allNotesOff(1), 300);
        // Turns samples into quarter notes at 128 bpm: block 100 starts at sample 51200, about
        // 1.067 s or 2.276 quarter notes at 48 kHz.
        head.ppq = b * 512 * 128.0 / 60.0 / rate;
        murktest::AllocationScope scope;
        p->processBlock(buffer, midi);
        allocations += scope.count();
    }
    EXPECT_EQ(allocations, 0u);
    // The play head is declared after the processor and is destroyed first, so it is detached
    // here.
    p->setPlayHead(nullptr);
}

// A new state generation alone must not restart an effect's fade, or every state change would make
// a dip in the sound. Only a slot whose settings differ fades again.
TEST(BlockProcessing, UnchangedEffectSlotDoesNotRefadeAfterAStateChange)
{
    auto p = makeProcessor();
    setValue(*p, "s10_in", 1.0f);
    // Short blocks let the slot settle at full fade, which the assertions below confirm before
    // anything is tested against it.
    renderFor(*p, 0.1, 64);
    ASSERT_EQ(p->engine.runningType[9], 1);
    ASSERT_EQ(p->engine.fade[9], 1.0);

    p->stateGeneration.fetch_add(1);
    render(*p, 64);
    EXPECT_EQ(p->engine.fade[9], 1.0);

    p->stateGeneration.fetch_add(1);
    setValue(*p, "s10_k1", 0.9f);
    render(*p, 64);
    // One block of 64 samples is too short for the fade to finish, so a restarted fade is still
    // below 1 here.
    EXPECT_LT(p->engine.fade[9], 1.0);
}

// The processor is built by hand so the state changes before prepareToPlay. Preparation has to
// take up that change; left pending, it would make the first block fade a slot that had just been
// set up.
TEST(BlockProcessing, StateChangeBeforePreparationCausesNoRefade)
{
    VeltspireProcessor p;
    setValue(p, "s10_in", 1.0f);
    p.stateGeneration.fetch_add(1);
    p.setRateAndBufferSizeDetails(rate, 64);
    p.prepareToPlay(rate, 64);
    render(p, 64);
    EXPECT_EQ(p.engine.fade[9], 1.0);
    EXPECT_FALSE(p.engine.refade[9]);
}

// A choke silences a key at once (the steal fade) in every voice mode, held under the pedal,
// waiting in a steal, or played by the sequencer; other keys play on.
TEST(BlockProcessing, AChokeSilencesItsKeyAtOnce)
{
    struct Case
    {
        const char* what;
        int mode;
        bool pedal, keepOther;
        int sequencer; // 0 off, 1 arpeggio of the played keys, 2 steps a fifth above
    };
    for (const auto& c : { Case { "poly", 0, false, false, 0 }, Case { "mono", 1, false, false, 0 },
                           Case { "legato", 2, false, false, 0 }, Case { "under the pedal", 0, true, false, 0 },
                           Case { "beside another key", 0, false, true, 0 },
                           Case { "mono with another key held", 1, false, true, 0 },
                           Case { "arpeggiated", 0, false, false, 1 }, Case { "stepped a fifth above", 0, false, false, 2 } })
    {
        auto p = makeProcessor();
        setValue(*p, "mode", (float) c.mode);
        // With a release of 2 s, a plain note-off would still be sounding when the level is
        // measured 110 ms later. Silence can then come only from the choke.
        setValue(*p, "amp_r", 2000.0f);
        if (c.sequencer > 0)
        {
            setValue(*p, "seq_on", 1.0f);
            setValue(*p, "seq_arp", c.sequencer == 1 ? 1.0f : 0.0f);
            setValue(*p, "seq_gate", 1.0f);
            // The seven semitones make the sequencer sound 67 while key 60 is held, so the choke
            // has to find the voice by its played key and not by its sounding pitch.
            for (int k = 1; k <= 16; ++k)
                setValue(*p, "q" + juce::String(k) + "_pitch", c.sequencer == 2 ? 7.0f : 0.0f);
        }
        if (c.pedal)
            render(*p, 512, controller(64, 127));
        if (c.keepOther)
            render(*p, 512, noteOn(48));
        render(*p, 512, noteOn(60));
        renderFor(*p, 0.2);
        p->chokeNote(60);
        EXPECT_EQ(p->lastHeldKey.load(), c.keepOther ? 48 : -1) << c.what;
        // 10 ms on the fade is over; the output stage's own decay is gone 100 ms later.
        const float afterFade = [&] {
            render(*p, 480);
            return renderFor(*p, 0.1);
        }();
        // In poly the other key has its own voice and plays on. In mono the single voice goes
        // silent although key 48 is still held, so that case belongs to the other branch.
        if (c.keepOther && c.mode == 0)
        {
            EXPECT_GT(afterFade, 0.01f) << c.what;
            p->chokeNote(48);
            render(*p, 480);
            EXPECT_LT(renderFor(*p, 0.1), 2e-4f) << c.what;
        }
        else
        {
            EXPECT_LT(afterFade, 2e-4f) << c.what;
        }
        // The key plays again.
        render(*p, 512, noteOn(60));
        EXPECT_GT(renderFor(*p, 0.2), 0.01f) << c.what;
    }

    // A note waiting for a stolen voice is dropped: every voice busy, one more key, choked at once.
    auto p = makeProcessor();
    setValue(*p, "voices", 1.0f);
    render(*p, 512, noteOn(60));
    renderFor(*p, 0.1);
    juce::MidiBuffer steal = noteOn(64);
    // A single sample is enough for key 64 to ask for the only voice, but not for key 60 to fade
    // out. The choke therefore meets a note that is still waiting.
    render(*p, 1, steal);
    p->chokeNote(64);
    render(*p, 480);
    EXPECT_LT(renderFor(*p, 0.1), 2e-4f) << "neither the stolen nor the waiting note sounds";
    // No MIDI key has the number -1, so the call has nothing to choke.
    p->chokeNote(-1);
    EXPECT_EQ(p->voicesActive.load(), 0);
}

/*
 * Drives the sequencer through Rig and checks at which sample notes start, slide and end. Many
 * expected values rest on one sum: at 120 bpm and 48 kHz a beat is 24000 samples, so a default
 * 1/16 step is 6000 and its half-length gate 3000. Tests set params, call apply(), press keys and
 * then render, either sample by sample with run() to place events or in blocks to see how steps
 * meet block ends. The later tests change settings in mid-pattern and feed in unusable tempos,
 * positions and parameters.
 */
#include "SequencerRig.h"

#include "engine/specs/ModuleSpecs.h"
#include "support/AllocationCounter.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using seqtest::Event;
using seqtest::Rig;

// A step belongs to the first sample at or after its beat, hence the rounding up. The small 1e-6
// keeps a whole result with a rounding error, such as 6000.0000000001, from becoming 6001. With a
// first beat of 0.125 and a spacing of 0.25 at 120 bpm and 48 kHz the times are 3000, 9000, 15000.
std::vector<long> expectedTimes(double firstBeat, double everyBeats, int count, double bpm, double rate)
{
    std::vector<long> t;
    const double bps = bpm / 60.0 / rate;
    for (int j = 0; j < count; ++j)
        t.push_back((long) std::ceil((firstBeat + j * everyBeats) / bps - 1e-6));
    return t;
}

TEST(Sequencer, StepsAndGatesAt120Bpm48k)
{
    Rig rig(48000.0, 120.0);
    rig.press(60);
    // 47000 samples take in step 7 at 42000 and its gate end at 45000, but stop before step 8 at
    // 48000.
    const auto events = rig.run(47000);
    const std::vector<long> ons = Rig::timesOf(events, Event::on);
    const std::vector<long> offs = Rig::timesOf(events, Event::off);
    ASSERT_EQ(ons.size(), 8u);
    ASSERT_EQ(offs.size(), 8u);
    for (int j = 0; j < 8; ++j)
    {
        EXPECT_EQ(ons[(size_t) j], 6000L * j);
        EXPECT_EQ(offs[(size_t) j], 6000L * j + 3000);
    }
    EXPECT_EQ(rig.seq.stepPlaying, 7);
}

TEST(Sequencer, StepTimesFollowRateTempoAndSampleRate)
{
    struct Case
    {
        double sampleRate, bpm;
        int rate;
        float gate;
    } cases[] = {
        {44100.0, 120.0, 1, 0.5f},  {96000.0, 140.0, 4, 0.25f}, {48000.0, 97.3, 2, 0.8f},
        {44100.0, 180.0, 5, 0.05f}, {96000.0, 60.0, 0, 1.0f},   {48000.0, 200.0, 3, 0.01f},
    };
    for (const Case& c : cases)
    {
        Rig rig(c.sampleRate, c.bpm);
        rig.params.rate = c.rate;
        rig.params.gate = c.gate;
        rig.apply();
        rig.press(62);
        const double b = velt::seqRateBeats[c.rate];
        // Two samples short of seven whole steps, so that step 7 stays out of the run even if it
        // comes one sample early.
        const long samples = (long) (7.0 * b * 60.0 / c.bpm * c.sampleRate) - 2; // steps 0..6 with their gates
        const auto events = rig.run(samples);
        const auto ons = Rig::timesOf(events, Event::on);
        const auto offs = Rig::timesOf(events, Event::off);
        const auto wantOn = expectedTimes(0.0, b, 7, c.bpm, c.sampleRate);
        // Gates shorter than 0.05 of a step are raised to that length, which the case with 0.01
        // relies on.
        const double g = std::max(0.05f, c.gate);
        const auto wantOff = expectedTimes(b * g, b, 7, c.bpm, c.sampleRate);
        ASSERT_EQ(ons.size(), 7u) << c.sampleRate << " " << c.bpm << " " << c.rate;
        // With a full gate, the note of step 6 would end where step 7 starts, which is beyond this
        // run, so one release fewer is seen.
        ASSERT_EQ(offs.size(), g < 1.0 ? 7u : 6u) << c.sampleRate << " " << c.bpm << " " << c.rate;
        for (size_t j = 0; j < offs.size(); ++j)
        {
            EXPECT_NEAR(ons[j], wantOn[j], 1) << j;
            // A full gate ends at the next step's start, so release j is compared with start j +
            // 1.
            EXPECT_NEAR(offs[j], g < 1.0 ? wantOff[j] : wantOn[j + 1], 1) << j;
        }
    }
}

TEST(Sequencer, SwingDelaysOddStepsAndTheirGates)
{
    Rig rig(48000.0, 120.0);
    // Full swing moves odd steps a third of a step later, here by 2000 samples: step 1 goes from
    // 6000 to 8000 and its gate end from 9000 to 11000. Even steps stay where they are.
    rig.params.swing = 1.0f;
    rig.apply();
    rig.press(60);
    const auto events = rig.run(23999);
    const auto ons = Rig::timesOf(events, Event::on);
    const auto offs = Rig::timesOf(events, Event::off);
    const std::vector<long> wantOn = {0, 8000, 12000, 20000};
    const std::vector<long> wantOff = {3000, 11000, 15000, 23000};
    EXPECT_EQ(ons, wantOn);
    EXPECT_EQ(offs, wantOff);

    // Half the swing gives half the delay: 1000 samples, so step 1 starts at 7000.
    Rig half(48000.0, 120.0);
    half.params.swing = 0.5f;
    half.apply();
    half.press(60);
    const auto halfOns = Rig::timesOf(half.run(13000), Event::on);
    EXPECT_EQ(halfOns, (std::vector<long>{0, 7000, 12000}));
}

TEST(Sequencer, FullGateReleasesBeforeTheNextStepStarts)
{
    Rig rig(48000.0, 120.0);
    rig.params.gate = 1.0f;
    rig.apply();
    rig.press(60);
    // The extra sample brings in the step that falls on 12000.
    const auto events = rig.run(12001);
    // Each step releases the note and starts it again at the same sample, in that order.
    const std::vector<Event::Kind> want = {Event::on, Event::off, Event::on, Event::off, Event::on};
    ASSERT_EQ(events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
    {
        // The expected times go 0, 6000, 6000, 12000, 12000, because (i + 1) / 2 pairs each
        // release with the start that follows it.
        EXPECT_EQ(events[i].kind, want[i]) << i;
        EXPECT_EQ(events[i].sample, 6000L * (long) ((i + 1) / 2)) << i;
    }
    // If the release came after the start, it would end the new note. The voice must still be held
    // and past its attack.
    EXPECT_TRUE(rig.engine->voices[0].held);
    EXPECT_EQ(rig.engine->voices[0].envStage, 2);
}

TEST(Sequencer, StepOffReleasesAndPatternLengthWraps)
{
    Rig rig(48000.0, 120.0);
    rig.params.steps = 3;
    rig.params.step[1].on = false;
    rig.params.step[2].pitch = 7;
    rig.params.gate = 1.0f;
    rig.apply();
    rig.press(60);
    // Two rounds of the three-step pattern, stopping one sample before the third round starts at
    // 36000.
    const auto events = rig.run(6 * 6000 - 1);
    EXPECT_EQ(Rig::notesOf(events, Event::on), (std::vector<int>{60, 67, 60, 67}));
    // The full-length gate of step 0 ends where step 1 (off) starts.
    EXPECT_EQ(Rig::timesOf(events, Event::on), (std::vector<long>{0, 12000, 18000, 30000}));
    EXPECT_EQ(events[1].kind, Event::off);
    EXPECT_EQ(events[1].sample, 6000);
}

TEST(Sequencer, AccentsPlayLouder)
{
    Rig rig(48000.0, 120.0);
    rig.params.step[1].accent = true;
    rig.apply();
    rig.press(60);
    // Reads the velocity inside step 0; the next run ends at sample 6100, just inside the accented
    // step 1.
    rig.run(100);
    EXPECT_FLOAT_EQ(rig.engine->voices[0].velocity, 0.7f);
    rig.run(6000);
    EXPECT_FLOAT_EQ(rig.engine->voices[0].velocity, 1.0f);
}

TEST(Sequencer, PolyChordAndMonoLastKey)
{
    Rig poly(48000.0, 120.0, 0);
    poly.press(60);
    poly.press(64);
    poly.press(67);
    // 6001 samples cover two steps, and in poly mode each step plays the whole chord in pressing
    // order.
    EXPECT_EQ(Rig::notesOf(poly.run(6001), Event::on), (std::vector<int>{60, 64, 67, 60, 64, 67}));

    // Both mono modes follow the key pressed last, 64, although 67 is higher. Step 1 then takes it
    // down an octave to 52.
    for (int mode : {1, 2})
    {
        Rig mono(48000.0, 120.0, mode);
        mono.params.step[1].pitch = -12;
        mono.apply();
        mono.press(60);
        mono.press(67);
        mono.press(64);
        EXPECT_EQ(Rig::notesOf(mono.run(6001), Event::on), (std::vector<int>{64, 52})) << mode;
    }
}

TEST(Sequencer, TranspositionClampsToTheNoteRange)
{
    Rig rig(48000.0, 120.0);
    rig.params.step[0].pitch = 24;
    rig.params.step[1].pitch = -24;
    rig.params.step[2].pitch = 99; // clamped to +24
    rig.apply();
    rig.press(120);
    rig.press(3);
    // Step 0 gives 120 + 24, held at 127, and 3 + 24 = 27. Step 1 gives 96 and 3 - 24, held at 0.
    // Step 2 repeats step 0 because its 99 is cut to 24.
    EXPECT_EQ(Rig::notesOf(rig.run(12001), Event::on), (std::vector<int>{127, 27, 96, 0, 127, 27}));
}

// One arpeggio setting, the keys in the order they are pressed, and the first seven notes that
// must come out.
struct ArpCase
{
    int arp;
    std::vector<int> keys;
    std::vector<int> want;
};

TEST(Sequencer, ArpeggiatorOrders)
{
    // 1 keeps the pressing order, 2 goes up, 3 goes down, 4 goes up and back, and 5 is random. Up
    // and back plays the end notes once per turn, so n keys repeat after 2n - 2 steps: 4 for three
    // keys and 2 for two. For a single key that sum is zero, which is why it has its own row.
    const ArpCase cases[] = {
        {1, {64, 60, 67}, {64, 60, 67, 64, 60, 67, 64}},
        {2, {64, 60, 67}, {60, 64, 67, 60, 64, 67, 60}},
        {3, {64, 60, 67}, {67, 64, 60, 67, 64, 60, 67}},
        {4, {60, 64, 67}, {60, 64, 67, 64, 60, 64, 67}},
        {4, {67, 60}, {60, 67, 60, 67, 60, 67, 60}},
        {4, {62}, {62, 62, 62, 62, 62, 62, 62}},
        {5, {62}, {62, 62, 62, 62, 62, 62, 62}},
        {2, {60, 72, 48, 55}, {48, 55, 60, 72, 48, 55, 60}},
    };
    for (const ArpCase& c : cases)
    {
        Rig rig(48000.0, 120.0);
        rig.params.arp = c.arp;
        rig.apply();
        for (int k : c.keys)
            rig.press(k);
        // Six steps and one sample reach the start of the seventh note.
        EXPECT_EQ(Rig::notesOf(rig.run(6 * 6000 + 1), Event::on), c.want) << "arp " << c.arp;
    }
}

TEST(Sequencer, PlayedOrderFollowsTheLastPress)
{
    Rig rig(48000.0, 120.0);
    rig.params.arp = 1;
    rig.apply();
    rig.press(64);
    rig.press(60);
    rig.press(67);
    rig.press(60); // pressed again: moves to the end
    // The second press of 60 takes it out of the middle, so the order is 64, 67, 60 and the fourth
    // step wraps to 64.
    EXPECT_EQ(Rig::notesOf(rig.run(3 * 6000 + 1), Event::on), (std::vector<int>{64, 67, 60, 64}));
}

TEST(Sequencer, RandomNeverRepeatsAndRestartsWithANewChord)
{
    Rig rig(48000.0, 120.0);
    rig.params.arp = 5;
    // This rate gives steps of 3000 samples, so 47999 samples hold 16 of them and end just before
    // the next.
    rig.params.rate = 5;
    rig.apply();
    for (int k : {60, 62, 64, 65})
        rig.press(k);
    const auto first = Rig::notesOf(rig.run(47999), Event::on);
    ASSERT_EQ(first.size(), 16u);
    // Only neighbours are compared: a note may come back later, but not twice in a row.
    for (size_t i = 1; i < first.size(); ++i)
        EXPECT_NE(first[i], first[i - 1]) << i;
    std::vector<int> seen(128, 0);
    for (int n : first)
        seen[(size_t) n] = 1;
    // Each of the four keys has to turn up at least once in the 16 steps.
    EXPECT_EQ(seen[60] + seen[62] + seen[64] + seen[65], 4);

    // Let go and press the same chord again: the sequence starts over from its seed.
    for (int k : {60, 62, 64, 65})
        rig.release(k);
    for (int k : {60, 62, 64, 65})
        rig.press(k);
    // The first key of the new chord finds the held list empty, so press() seeds the generator
    // again. Only the notes are compared, as the times have moved on.
    EXPECT_EQ(Rig::notesOf(rig.run(47999), Event::on), first);

    // Two notes alternate.
    Rig two(48000.0, 120.0);
    two.params.arp = 5;
    two.apply();
    two.press(50);
    two.press(57);
    // With two keys, ruling out a repeat leaves one choice, so random play has to alternate.
    const auto alt = Rig::notesOf(two.run(6 * 6000 + 1), Event::on);
    for (size_t i = 1; i < alt.size(); ++i)
        EXPECT_NE(alt[i], alt[i - 1]);
}

TEST(Sequencer, LatchKeepsPlayingUntilSwitchedOff)
{
    Rig rig(48000.0, 120.0);
    rig.params.latch = true;
    rig.apply();
    rig.press(60);
    rig.press(64);
    rig.run(1000);
    rig.release(60);
    rig.release(64);
    EXPECT_TRUE(rig.seq.running);
    // The run goes from sample 1000 to 7000 and meets one step, at 6000, which still plays both
    // latched keys.
    EXPECT_EQ(Rig::notesOf(rig.run(6000), Event::on), (std::vector<int>{60, 64}));

    // A key pressed with no key held replaces the latched chord.
    rig.press(70);
    // The held list was empty when 70 came down, so it replaced the latched chord. Its own release
    // then leaves the latched note playing at 12000.
    rig.release(70);
    EXPECT_EQ(Rig::notesOf(rig.run(6000), Event::on), (std::vector<int>{70}));

    // Latch off with no key held and no playing host: the sequencer stops and its notes end.
    rig.run(1500); // inside the gate of the step at 12000
    ASSERT_TRUE(rig.engine->voices[0].held);
    rig.params.latch = false;
    rig.apply();
    EXPECT_FALSE(rig.seq.running);
    EXPECT_EQ(rig.seq.latchedCount, 0);
    EXPECT_FALSE(rig.engine->voices[0].held);
    EXPECT_TRUE(Rig::notesOf(rig.run(12000), Event::on).empty());
}

TEST(Sequencer, LatchOffFollowingAPlayingHostKeepsRunning)
{
    Rig rig(48000.0, 120.0);
    rig.params.latch = true;
    rig.apply();
    // Set before the press, so that the press does not restart the clock.
    rig.seq.hostPlaying = true;
    rig.seq.running = true;
    rig.press(60);
    rig.release(60);
    rig.run(100);
    rig.params.latch = false;
    rig.apply();
    // The host's transport decides whether the sequencer runs, so only the notes end here; the
    // steps keep counting.
    EXPECT_TRUE(rig.seq.running);
    EXPECT_EQ(rig.seq.soundingCount, 0);
}

TEST(Sequencer, SwitchingOnReleasesEveryVoiceAndOffReleasesItsNotes)
{
    Rig rig(48000.0, 120.0);
    rig.params.on = false;
    rig.apply();
    // Off: keys go straight to the engine and the sequencer only renders.
    rig.engine->noteOn(48, 1.0f);
    rig.engine->noteOn(52, 1.0f);
    rig.press(60); // key lists are not the way in while off, but must not play either
    // press() has just started the clock by its own rules, so it is stopped again to match a
    // sequencer that is switched off.
    rig.seq.running = false;
    EXPECT_TRUE(rig.run(12000).empty());
    EXPECT_TRUE(rig.engine->voices[0].held);

    rig.params.on = true;
    rig.apply();
    // Notes that were started directly on the engine have to be released at the switch, because
    // from here on keys go to the sequencer's lists and not to the engine.
    for (const velt::Voice& v : rig.engine->voices)
        EXPECT_FALSE(v.held);
    // The voice has either finished already (0) or is in its release (3).
    EXPECT_EQ(rig.engine->voices[0].envStage == 0 || rig.engine->voices[0].envStage == 3, true);
    // The 60 pressed while off must not be waiting in the list, or it would start to play by
    // itself.
    EXPECT_EQ(rig.seq.heldCount, 0);
    EXPECT_FALSE(rig.seq.running);

    rig.press(60);
    rig.run(1000);
    ASSERT_EQ(rig.seq.soundingCount, 1);
    rig.params.on = false;
    rig.apply();
    EXPECT_EQ(rig.seq.soundingCount, 0);
    EXPECT_FALSE(rig.seq.running);
    bool anyHeld = false;
    for (const velt::Voice& v : rig.engine->voices)
        anyHeld = anyHeld || v.held;
    EXPECT_FALSE(anyHeld);
    // The engine's serial count grows with each note start, so an unchanged count over two beats
    // means that nothing was played.
    const uint64_t serials = rig.engine->serialCount;
    rig.run(12000);
    EXPECT_EQ(rig.engine->serialCount, serials);
}

TEST(Sequencer, ReleasingTheLastKeyStopsAFreeRunningSequencer)
{
    Rig rig(48000.0, 120.0);
    rig.press(60);
    rig.run(1000);
    rig.release(60);
    EXPECT_FALSE(rig.seq.running);
    EXPECT_FALSE(rig.engine->voices[0].held);
    EXPECT_TRUE(rig.run(12000).empty());
    // The next first key starts again from step 0 at once.
    rig.press(62);
    const auto events = rig.run(10);
    ASSERT_EQ(events.size(), 1u);
    // Event times count from the creation of the rig, so this is the first sample of the run: the
    // new key plays at once and does not wait for the old grid.
    EXPECT_EQ(events[0].sample, rig.rendered - 10);
    EXPECT_EQ(rig.seq.stepPlaying, 0);
}

TEST(Sequencer, SlideGlidesIntoTheNextStepWithoutANewAttack)
{
    Rig rig(48000.0, 120.0);
    rig.params.step[0].slide = true;
    rig.params.step[1].pitch = 5;
    rig.params.steps = 2;
    rig.apply();
    rig.press(60);
    // Step 0 starts 60 and slides into step 1. Step 1 has no slide of its own, so it ends at 6000
    // + 3000 = 9000, and the two-step pattern starts again at 12000.
    const auto events = rig.run(12001);
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0].kind, Event::on);
    EXPECT_EQ(events[0].note, 60);
    EXPECT_EQ(events[1].kind, Event::slide); // no release at the gate time of step 0
    EXPECT_EQ(events[1].note, 65);
    EXPECT_EQ(events[1].sample, 6000);
    EXPECT_EQ(events[2].kind, Event::off);
    EXPECT_EQ(events[2].sample, 9000);
    EXPECT_EQ(events[3].kind, Event::on);
    EXPECT_EQ(events[3].sample, 12000);
    // The last note is step 0 of the second round, without the transposition of step 1.
    EXPECT_EQ(rig.engine->lastNote, 60.0);
}

TEST(Sequencer, SlideMovesChordNotesOuterFirst)
{
    Rig rig(48000.0, 120.0);
    rig.params.step[0].slide = true;
    rig.params.step[1].pitch = 4; // 60 64 -> 64 68: 64 must move before 60 lands on it
    rig.apply();
    rig.press(60);
    rig.press(64);
    const auto events = rig.run(6001);
    EXPECT_EQ(Rig::notesOf(events, Event::on), (std::vector<int>{60, 64}));
    // Listed by voice: voice 0 (60) went to 64 and voice 1 (64) to 68. Moving 60 first would have
    // sent voice 0 on to 68 and left voice 1 unmoved.
    EXPECT_EQ(Rig::notesOf(events, Event::slide), (std::vector<int>{64, 68}));
    EXPECT_EQ(rig.engine->voices[0].note, 64);
    EXPECT_EQ(rig.engine->voices[1].note, 68);
    int sounding = 0;
    for (const velt::Voice& v : rig.engine->voices)
        if (v.active && v.held)
            ++sounding;
    // Two voices in and two voices out: the slide must neither start extra voices nor lose one.
    EXPECT_EQ(sounding, 2);
}

TEST(Sequencer, MonoSlideMovesTheNoteStack)
{
    Rig rig(48000.0, 120.0, 1);
    rig.params.step[0].slide = true;
    rig.params.step[1].pitch = 7;
    rig.apply();
    rig.press(60);
    const auto events = rig.run(6001);
    EXPECT_EQ(Rig::notesOf(events, Event::slide), (std::vector<int>{67}));
    EXPECT_EQ(rig.engine->voices[0].note, 67);
    ASSERT_GE(rig.engine->noteCount, 1);
    // In mono mode the engine keeps a stack of keys that are down. The slide must replace 60 with
    // 67 there, as a 60 left behind would still count as a held key.
    EXPECT_EQ(rig.engine->noteStack[rig.engine->noteCount - 1], 67);
    for (int i = 0; i < rig.engine->noteCount; ++i)
        EXPECT_NE(rig.engine->noteStack[i], 60);
}

TEST(Sequencer, SlidThenOffStepReleasesAtTheOffStep)
{
    Rig rig(48000.0, 120.0);
    rig.params.step[0].slide = true;
    rig.params.step[1].on = false;
    rig.apply();
    rig.press(60);
    const auto events = rig.run(7000);
    // The slide holds the note past its gate time at 3000, and the empty step 1 ends it at 6000.
    // Nothing else may happen in the run.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, Event::off);
    EXPECT_EQ(events[1].sample, 6000);
    // No gate may stay pending, or it would later cut a note that it does not belong to.
    EXPECT_EQ(rig.seq.gateOffAt, velt::Sequencer::noGate);
}

// Renders `blocks` in single calls and counts the note starts the sequencer makes.
uint64_t startsAfterBlocks(Rig& rig, std::initializer_list<int> blocks)
{
    // The difference in serials counts note starts without placing them in time. Rig::run sees
    // slides change serials as well, so this count suits patterns without slides.
    const uint64_t before = rig.engine->serialCount;
    for (int n : blocks)
        rig.block(n);
    return rig.engine->serialCount - before;
}

TEST(Sequencer, RateChangeAfterAStepOnABlockBoundaryDoesNotReplayIt)
{
    // Step 2 of 1/16 falls exactly on the end of the first block (sample 12000, beat 0.5). At 1/8
    // beat 0.5 is a step too; it must not start again at the next block.
    Rig rig(48000.0, 120.0);
    rig.press(60);
    // The steps at 0, 6000 and 12000: one that falls exactly on the block's end is played by that
    // block and not by the next.
    EXPECT_EQ(startsAfterBlocks(rig, {12000}), 3u);
    rig.params.rate = 1;
    rig.apply();
    EXPECT_EQ(startsAfterBlocks(rig, {6000}), 0u);
    // The next 1/8 step, beat 1.0 at sample 24000, plays as usual.
    EXPECT_EQ(startsAfterBlocks(rig, {6000}), 1u);
    // From 24000 to 36000 there is one more 1/8 step, at the very end of the block.
    EXPECT_EQ(startsAfterBlocks(rig, {12000}), 1u);
}

TEST(Sequencer, SwingChangeAfterAStepOnABlockBoundaryDoesNotReplayIt)
{
    // Step 1 (odd) plays at the end of the first block; more swing would move it later, where the
    // new grid would find it again.
    Rig rig(48000.0, 120.0);
    rig.press(60);
    EXPECT_EQ(startsAfterBlocks(rig, {6000}), 2u);
    // Step 1 has already played at 6000, but a swing of 0.8 puts it at 7600, ahead of the clock
    // again. The sequencer has to remember that it was played.
    rig.params.swing = 0.8f;
    rig.apply();
    EXPECT_EQ(startsAfterBlocks(rig, {5999}), 0u);
    EXPECT_EQ(startsAfterBlocks(rig, {1}), 1u); // step 2 at sample 12000, swing leaves even steps
    // Swing and rate back and forth every block while steps land on block ends: no step number
    // plays twice and no two starts come closer than the shortest step.
    for (bool changeRate : {false, true})
    {
        Rig flip(48000.0, 120.0);
        flip.press(60);
        int64_t lastIndex = -1;
        // Far enough back for the first start to pass the spacing check.
        long lastStart = -100000;
        for (int block = 0; block < 32; ++block)
        {
            // Blocks of 3000 samples are half a 1/16 step, so unswung steps keep landing on block
            // ends, the spot where a replay would show.
            const uint64_t starts = startsAfterBlocks(flip, {3000});
            ASSERT_LE(starts, 1u) << block;
            if (starts == 1)
            {
                // Step numbers are compared only while the rate stays the same, since each rate
                // counts its own grid and a number may rightly go down after a change.
                if (!changeRate)
                {
                    // nextStep already points past the step just played, hence the minus 1.
                    EXPECT_GT(flip.seq.nextStep - 1, lastIndex) << block;
                    lastIndex = flip.seq.nextStep - 1;
                }
                // The time is taken at the end of the block that holds the start, so the spacing
                // is measured in whole blocks.
                EXPECT_GE(flip.rendered - lastStart, 3000) << block;
                lastStart = flip.rendered;
            }
            // Each block flips the setting, so the grid moves before every render.
            if (changeRate)
                flip.params.rate = (block % 2 == 0) ? 3 : 1;
            else
                flip.params.swing = (block % 2 == 0) ? 0.0f : 0.6f;
            flip.apply();
        }
    }
}

TEST(Sequencer, RateChangeInMidPatternContinuesOnTheNewGrid)
{
    Rig rig(48000.0, 120.0);
    rig.press(60);
    rig.block(7000); // steps 0 and 1 played; beat 0.2917
    rig.params.rate = 1;
    rig.apply();
    EXPECT_EQ(rig.seq.nextStep, 1); // 1/8: the first step at or after beat 0.2917 is beat 0.5
    EXPECT_NEAR(rig.seq.beatPos, 7000.0 / 24000.0, 1e-12);
    const auto events = rig.run(17001);
    // The run covers 7000 to 24000, and on the 1/8 grid that leaves the steps at beats 0.5 and
    // 1.0.
    EXPECT_EQ(Rig::timesOf(events, Event::on), (std::vector<long>{12000, 24000}));
    // The note begun at 6000 keeps the gate end it got under the old rate, 9000. The 1/8 step at
    // 12000 gets a gate of 6000 samples.
    EXPECT_EQ(Rig::timesOf(events, Event::off), (std::vector<long>{9000, 18000}));
}

TEST(Sequencer, BlockSizesDoNotChangeTheTiming)
{
    // The same pattern rendered in blocks of every awkward size starts the same notes at the same
    // total count as one rendered sample by sample.
    for (int blockSize : {1, 31, 32, 33, 500, 512, 2999, 3000, 6000, 8192})
    {
        Rig rig(48000.0, 133.0);
        rig.params.swing = 0.4f;
        rig.params.gate = 0.3f;
        rig.apply();
        rig.press(60);
        long done = 0;
        while (done < 96000)
        {
            // The last block is cut to what is left, so that each size renders exactly two
            // seconds.
            const int n = (int) std::min<long>(blockSize, 96000 - done);
            rig.block(n);
            done += n;
        }
        // 2 s at 133 bpm and 1/16: steps up to beat 4.433, i.e. steps 0..17.
        EXPECT_EQ(rig.engine->serialCount, 18u) << blockSize;
        // Swing moves the odd step 17 from beat 4.25 to about 4.283, which is still inside the two
        // seconds; step 18 at 4.5 is not.
        EXPECT_EQ(rig.seq.nextStep, 18) << blockSize;
    }
}

TEST(Sequencer, RunsAtAnyTempo)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // No usable tempo runs at 120.
    for (double bps : {nan, 0.0, -1.0, -inf, 1e-300})
    {
        Rig rig(48000.0, 120.0);
        // Written straight into the sequencer, as setBpm would not give these values for any usual
        // tempo. 1e-300 is positive and finite, but at that speed the second step would not come
        // in any usable time.
        rig.seq.beatsPerSample = bps;
        rig.press(60);
        const auto ons = Rig::timesOf(rig.run(12001), Event::on);
        EXPECT_EQ(ons, (std::vector<long>{0, 6000, 12000})) << bps;
        EXPECT_TRUE(std::isfinite(rig.seq.beatPos));
    }
    // Absurdly fast tempos play as fast as they can, stay finite and never stall.
    for (double bps : {inf, 1e300, 10.0, 0.9})
    {
        // At 10 beats per sample, 40 steps of 1/16 are due in every sample, and at infinity there
        // is no end to them, so the work done per sample has to be bounded.
        Rig rig(48000.0, 120.0);
        rig.seq.beatsPerSample = bps;
        rig.press(60);
        for (int b = 0; b < 5; ++b)
            rig.block(4800);
        EXPECT_TRUE(std::isfinite(rig.seq.beatPos)) << bps;
        // Five blocks of 4800 samples must hold over 1000 starts: the sequencer may fall behind
        // such a tempo but has to keep playing.
        EXPECT_GT(rig.engine->serialCount, 1000u) << bps;
        EXPECT_TRUE(murktest::allFinite(rig.left));
        // Back at a normal tempo the steps come at their usual spacing again (the first after up
        // to three quarters of a beat: steps due within half a sample were played early).
        rig.setBpm(120.0);
        const auto ons = Rig::timesOf(rig.run(36000), Event::on);
        ASSERT_GE(ons.size(), 3u) << bps;
        // The first interval may still be uneven after the change, so the second and third starts
        // are compared.
        EXPECT_EQ(ons[2] - ons[1], 6000) << bps;
    }
}

TEST(Sequencer, BrokenClockRestartsInsteadOfStalling)
{
    // 1e300 is finite, yet adding a sample's worth of beats does not change it, so a clock left
    // there would stand still.
    for (double pos : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300})
    {
        Rig rig(48000.0, 120.0);
        rig.press(60);
        rig.run(100);
        rig.seq.beatPos = pos;
        const auto ons = Rig::timesOf(rig.run(12001), Event::on);
        ASSERT_GE(ons.size(), 2u) << pos;
        // Only the spacing is checked, which leaves open at which sample the clock starts again.
        EXPECT_EQ(ons[1] - ons[0], 6000) << pos;
        EXPECT_TRUE(std::isfinite(rig.seq.beatPos));
    }
}

TEST(Sequencer, NonFiniteSwingAndGateAreHarmless)
{
    Rig rig(48000.0, 120.0);
    rig.params.swing = std::numeric_limits<float>::quiet_NaN();
    rig.params.gate = std::numeric_limits<float>::quiet_NaN();
    rig.apply();
    rig.press(60);
    const auto events = rig.run(12001);
    // A NaN swing counts as none and a NaN gate as half a step, so the times are those of the
    // plain pattern. NaN fails every comparison, so a simple clamp by comparison can let it
    // through.
    EXPECT_EQ(Rig::timesOf(events, Event::on), (std::vector<long>{0, 6000, 12000}));
    EXPECT_EQ(Rig::timesOf(events, Event::off), (std::vector<long>{3000, 9000}));
}

TEST(Sequencer, SetParamsClampsItsIndices)
{
    Rig rig(48000.0, 120.0);
    rig.params.steps = 40;
    rig.params.rate = -3;
    rig.params.arp = 9;
    rig.apply();
    // The pattern length is held to 1 to 16, and the rate and arpeggio indices to 0 to 5. A rate
    // outside that range would read past the table of step lengths, and a length of 0 would leave
    // nothing to wrap around.
    EXPECT_EQ(rig.seq.params.steps, 16);
    EXPECT_EQ(rig.seq.params.rate, 0);
    EXPECT_EQ(rig.seq.params.arp, 5);
    rig.params.steps = 0;
    rig.params.rate = 12;
    rig.params.arp = -1;
    rig.apply();
    EXPECT_EQ(rig.seq.params.steps, 1);
    EXPECT_EQ(rig.seq.params.rate, 5);
    EXPECT_EQ(rig.seq.params.arp, 0);
}

TEST(Sequencer, FirstStepFromFindsTheStepAtOrAfterABeat)
{
    velt::Sequencer seq;
    // Step 1 then starts at 1/4 + 1/12 = 1/3. Setting the field directly is enough, since
    // firstStepFrom reads the grid and needs no engine.
    seq.params.swing = 1.0f; // odd steps at j/4 + 1/12
    EXPECT_EQ(seq.firstStepFrom(0.0), 0);
    EXPECT_EQ(seq.firstStepFrom(0.25), 1);    // step 1 starts at 1/3
    EXPECT_EQ(seq.firstStepFrom(1.0 / 3.0), 1);
    // 0.34 lies just past step 1, so the next one is step 2 at 0.5.
    EXPECT_EQ(seq.firstStepFrom(0.34), 2);
    // A beat a rounding error short of a step still finds that step.
    EXPECT_EQ(seq.firstStepFrom(0.5 - 1e-12), 2);
    // Negative odd steps swing too: -1/4 + 1/12 = -1/6. In C++ -1 % 2 is -1 and not 1, so an odd
    // test that looks for 1 would miss this one.
    EXPECT_EQ(seq.firstStepFrom(-0.3), -1);   // pre-roll: step -1 starts at -1/6
    EXPECT_EQ(seq.firstStepFrom(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(Sequencer, RendersMonoAndStereoAndSoundsWithAModule)
{
    Rig rig(48000.0, 120.0);
    rig.useSaw();
    rig.press(57);
    std::vector<float> l(12000), r(12000), m(12000);
    rig.seq.process(*rig.engine, l.data(), r.data(), 12000);
    // The measured stretch stays inside the first gate, which closes at sample 3000, and leaves
    // out the first 100 samples.
    EXPECT_GT(murktest::rms(l, 100, 2900), 0.01);
    EXPECT_EQ(l, r);
    // A null right pointer asks for mono. The step at 12000 was played at the end of the stereo
    // block, so its note sounds from the start of this one.
    rig.seq.process(*rig.engine, m.data(), nullptr, 12000);
    EXPECT_GT(murktest::rms(m, 100, 2900), 0.01);
    EXPECT_TRUE(murktest::allFinite(m));
}
TEST(Sequencer, PlayingAllocatesNothing)
{
    Rig rig(48000.0, 120.0);
    rig.useSaw();
    rig.params.arp = 4;
    rig.params.step[2].slide = true;
    rig.params.swing = 0.3f;
    rig.apply();
    std::vector<float> l(4096), r(4096);
    // Opened after the rig and buffers are ready, so that key presses, parameter changes and
    // rendering are counted and the set-up is not.
    murktest::AllocationScope scope;
    for (int k : {60, 64, 67, 71})
        rig.press(k);
    for (int block = 0; block < 24; ++block)
    {
        // Changing the rate between blocks makes the sequencer find its place on a new grid while
        // the arpeggio, the slide and the swing are in play.
        rig.params.rate = block % 3 == 0 ? 3 : 4;
        rig.apply();
        rig.seq.process(*rig.engine, l.data(), r.data(), 4096);
    }
    EXPECT_EQ(scope.count(), 0u);
}
} // namespace

/*
 * Feeds the engine broken numbers, repeats a long script and counts allocations, to show that it
 * recovers, is deterministic and renders without touching the heap. The non-finite tests share one
 * pattern: start a busy rack, break a parameter or an engine field, check that the output stays
 * finite, then play a new note to show that no bad value remained inside. The determinism tests
 * compare two engines driven alike. The allocation test calls the engine directly, since the
 * harness's own buffers would be counted too.
 */
#include "support/AllocationCounter.h"
#include "support/EngineHarness.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using murktest::EngineHarness;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinite = std::numeric_limits<float>::infinity();

// A rack that keeps every modulator clock and an effect busy: Swing Arm (synced, Free) in Mod 1,
// Wobble Box (synced) in Mod 2, Four Step in Mod 3, all routed to sound knobs; Tin Chorus in FX 1
// and a synced Drip Delay in FX 2.
void busyRack(EngineHarness& h)
{
    murktest::useSawRack(h);
    h.setModule(6, 1);
    h.setKnob(6, 2, 6.0f / 11.0f); // 1/8
    h.setKnob(6, 3, 0.0f);         // Free
    h.setModule(7, 3);
    h.setKnob(7, 2, 5.0f / 11.0f);
    h.setModule(8, 4);
    h.setModule(9, 1);
    h.setModule(10, 2);
    h.setKnob(10, 1, 5.0f / 11.0f); // Drip Delay synced to 1/4
    // A route's target is numbered slot * 8 + knob + 1, so knob 7 of slot 0 is 8. Pitch is 97,
    // just after the last knob of slot 11.
    h.setRoute(0, 1, 1 + 7, 0.3f);  // Mod 1 -> Saw Pit Level
    h.setRoute(1, 2, 1 + 0, 0.5f);  // Mod 2 -> Saw Pit Shape
    h.setRoute(2, 3, 97, 0.1f);     // Mod 3 -> Pitch
}

bool playsAgain(EngineHarness& h)
{
    h.noteOn(57, 1.0f);
    const auto out = h.render(h.samples(0.2));
    h.noteOff(57);
    // The level is read from sample 2000 on, about 42 ms at 48 kHz, which leaves the attack out.
    // The key is released beforehand, so the helper leaves no held note behind.
    return murktest::allFinite(out.left) && murktest::allFinite(out.right) && murktest::rms(out.left, 2000) > 0.01;
}
} // namespace

TEST(NonFiniteGuard, SilencesTheRangeResetsAndPlaysAgain)
{
    EngineHarness h(48000.0);
    busyRack(h);
    h.snap();
    h.noteOn(57, 1.0f);
    // Whole steps plus seven samples: 2400 / 32 * 32 + 7 = 2407. The engine then stands inside a
    // step, and the 25 samples asked for below are exactly the rest of it.
    h.render(h.samples(0.05) / 32 * 32 + 7);
    // A voice goes bad in the middle of a step: the rest of that range is silence.
    h.engine().voices[0].envLevel = notANumber;
    std::vector<float> left(25), right(25);
    h.renderInto(left.data(), right.data(), 25);
    EXPECT_EQ(murktest::peak(left), 0.0);
    EXPECT_EQ(murktest::peak(right), 0.0);
    for (const velt::Voice& v : h.engine().voices)
        EXPECT_FALSE(v.active);
    EXPECT_TRUE(h.engine().snapPending);
    // The key has not been released, but its voice was dropped by the reset, so the output must
    // stay silent until a new note arrives.
    const auto after = h.render(h.samples(0.05));
    EXPECT_TRUE(murktest::allFinite(after.left));
    EXPECT_EQ(murktest::peak(after.left), 0.0);

    EXPECT_TRUE(playsAgain(h));
    EXPECT_TRUE(std::isfinite(h.engine().swingPhase[0]));
}

TEST(NonFiniteGuard, ResetArmsTheSnapSoTheRackIsTakenAtOnce)
{
    EngineHarness h(48000.0);
    busyRack(h);
    h.snap();
    h.noteOn(57, 1.0f);
    h.render(64);
    // The gain is broken in the engine's own field and not in params, so the next hand-over has a
    // finite value to bring back.
    h.engine().outputGain = infinite;
    std::vector<float> left(64), right(64);
    h.renderInto(left.data(), right.data(), 64);
    EXPECT_TRUE(murktest::allFinite(left));
    EXPECT_TRUE(h.engine().snapPending);
    h.setModule(4, 2); // a change while reset: snapped, no fade
    h.apply();
    // Taking the rack uses the snap up. If it stayed armed, later changes would jump as well.
    EXPECT_FALSE(h.engine().snapPending);
    EXPECT_EQ(h.engine().runningType[4], 2);
    EXPECT_EQ(h.engine().fade[4], 1.0);
}

TEST(NonFiniteGuard, ANonFiniteTempoDoesNotStickInTheSharedClocks)
{
    for (double bad : { (double) notANumber, (double) infinite, -(double) infinite })
    {
        EngineHarness h(48000.0);
        busyRack(h);
        h.snap();
        h.noteOn(57, 1.0f);
        h.params.bpm = bad;
        const auto during = h.render(h.samples(0.1));
        EXPECT_TRUE(murktest::allFinite(during.left)) << bad;
        h.params.bpm = 120.0;
        h.apply();
        EXPECT_TRUE(playsAgain(h)) << bad;
        const velt::Engine& e = h.engine();
        for (int m = 0; m < 3; ++m)
        {
            // A NaN fails both comparisons, so this range check rejects non-finite phases as well
            // as values outside 0 to 1.
            EXPECT_TRUE(e.swingPhase[m] >= 0.0 && e.swingPhase[m] < 1.0) << bad;
            EXPECT_TRUE(std::isfinite(e.wobbleValue[m])) << bad;
        }
        // The free Swing Arm moves again.
        const double phase = e.swingPhase[0];
        h.render(32 * 10);
        // A clock that froze at a finite value would pass the range check above, so its movement
        // is tested separately.
        EXPECT_NE(e.swingPhase[0], phase) << bad;
    }
}

TEST(NonFiniteGuard, NonFiniteKnobsDepthsAndGainsRecover)
{
    struct Case
    {
        const char* name;
        // The lambdas below capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*breakIt)(EngineHarness&);
    };
    const Case cases[] = {
        { "knob", [](EngineHarness& h) { h.params.knob[0][7] = notANumber; h.params.knob[6][1] = infinite; } },
        { "depth", [](EngineHarness& h) { h.params.route[0].depth = notANumber; h.params.route[2].depth = infinite; } },
        { "input gain", [](EngineHarness& h) { h.params.inputDb = notANumber; } },
        { "output gain", [](EngineHarness& h) { h.params.outputDb = infinite; } },
        { "envelope", [](EngineHarness& h) { h.params.ampA = notANumber; h.params.ampS = notANumber; h.params.ampR = -5.0f; } },
        { "glide", [](EngineHarness& h) { h.params.glideMs = infinite; } },
        { "velocity", [](EngineHarness& h) { h.noteOn(60, notANumber); } },
    };
    for (const Case& c : cases)
    {
        EngineHarness h(48000.0);
        busyRack(h);
        h.snap();
        // The copy must be taken before breakIt runs, because it is the only record of the finite
        // values restored later. In the velocity case params are never broken: the bad number
        // enters with the note.
        const velt::EngineParams good = h.params;
        h.noteOn(57, 1.0f);
        h.render(h.samples(0.02));
        c.breakIt(h);
        const auto during = h.render(h.samples(0.1));
        EXPECT_TRUE(murktest::allFinite(during.left)) << c.name;
        h.params = good;
        h.render(h.samples(0.1));
        EXPECT_TRUE(playsAgain(h)) << c.name;
        // A NaN survives every sum it enters, so a smoothed knob that once took one would not come
        // back by itself. The whole rack is searched, including knobs that were not broken.
        for (const auto& slot : h.engine().smoothKnob)
            for (float k : slot)
                EXPECT_TRUE(std::isfinite(k)) << c.name;
    }
}

namespace
{
// A script that touches every path: stealing, mono switch, swaps, routes, effects.
std::vector<float> script(double rate)
{
    EngineHarness h(rate);
    busyRack(h);
    h.setModule(10, 2);
    h.setModule(11, 3);
    h.setKnob(0, 4, 0.6f);
    // Six notes follow with room for three, so voices have to be stolen. Keys 50, 56 and 62 are
    // released along the way, which mixes held and releasing voices.
    h.params.voices = 3;
    h.snap();
    murktest::StereoBuffer all;
    for (int i = 0; i < 6; ++i)
    {
        h.noteOn(50 + 3 * i, 0.5f + 0.08f * (float) i);
        // The lengths, 700, 737, 774 and so on, are not multiples of 32, so rendering stops and
        // resumes in the middle of control steps.
        all.append(h.render(700 + 37 * i, 97));
        if (i % 2 == 1)
            h.noteOff(50 + 3 * (i - 1));
    }
    h.setModule(1, 5);
    h.setModule(4, 1);
    all.append(h.render(h.samples(0.1)));
    // Mode 2 is legato. It is switched on while the earlier notes are still sounding, and two
    // overlapping keys follow.
    h.params.mode = 2;
    h.noteOn(40);
    h.noteOn(43);
    all.append(h.render(h.samples(0.1)));
    std::vector<float> out = all.left;
    // Joining both channels into one vector lets a single comparison cover left and right.
    out.insert(out.end(), all.right.begin(), all.right.end());
    return out;
}
} // namespace

TEST(Determinism, TwoEnginesPreparedAlikeGiveBitIdenticalOutput)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        const auto a = script(rate);
        const auto b = script(rate);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(a == b) << rate;
        // Two silent outputs would be equal too, so the script must also be heard.
        EXPECT_GT(murktest::rms(a), 0.01);
    }
}

TEST(Determinism, PreparedEnginesShareGeneratorStatesAndNoteRandoms)
{
    EngineHarness a(48000.0), b(48000.0);
    murktest::useSawRack(a);
    a.render(32 * 50);
    a.engine().prepare(48000.0); // prepared again after use: back to the fixed seeds
    murktest::useSawRack(b);
    // Compared before any note is played, as a note may draw from the generators. From here on
    // both engines get the same calls in the same order.
    EXPECT_EQ(a.engine().slotRng.state, b.engine().slotRng.state);
    EXPECT_EQ(a.engine().noteRng.state, b.engine().noteRng.state);
    a.apply();
    b.apply();
    a.noteOn(60);
    b.noteOn(60);
    a.noteOn(64);
    b.noteOn(64);
    for (int v = 0; v < 2; ++v)
    {
        EXPECT_EQ(a.engine().voices[v].random, b.engine().voices[v].random);
        EXPECT_EQ(a.engine().voices[v].drift, b.engine().voices[v].drift);
        EXPECT_LE(std::fabs(a.engine().voices[v].drift), 0.03);
    }
}

TEST(Allocation, TheRenderPathAllocatesNothing)
{
    EngineHarness h(48000.0);
    busyRack(h);
    h.setModule(1, 4); // Wire Pit
    h.setModule(2, 5); // Hiss Box
    h.setModule(3, 1);
    h.setModule(5, 4); // Comb
    h.setModule(10, 2);
    h.setModule(11, 3);
    h.snap();
    // The second set of parameters and the buffers are made ahead of the counting scope, so that
    // copying them is not charged to the engine.
    velt::EngineParams swapped = h.params;
    swapped.type[0] = 2;
    swapped.type[4] = 3;
    swapped.type[3] = 2;
    swapped.type[9] = 3;
    swapped.filterRouting = 1;
    std::vector<float> left(4096), right(4096);
    velt::Engine& e = h.engine();

    murktest::AllocationScope scope;
    e.applyParams(h.params);
    // Twenty notes are more than the 16 voices, so the loop covers stealing as well as free
    // voices.
    for (int i = 0; i < 20; ++i)
    {
        e.noteOn(40 + i, 0.7f);
        e.render(left.data(), right.data(), 333);
        if (i % 3 == 0)
            e.noteOff(40 + i);
    }
    e.applyParams(swapped);
    e.render(left.data(), right.data(), 4096);
    e.sustain = true;
    e.noteOff(41);
    e.sustainOff();
    e.releaseAll();
    // Rendering with no right channel is a separate case and has to stay off the heap too.
    e.render(left.data(), nullptr, 4096);
    e.voices[0].envLevel = notANumber; // the guard's reset does not allocate either
    e.noteOn(60, 1.0f);
    e.render(left.data(), right.data(), 64);
    EXPECT_EQ(scope.count(), 0u);
}

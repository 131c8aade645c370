/*
 * Checks how routes add modulation to knobs, pitch and volume, in which order modulators are
 * evaluated, and how two filters combine. Most tests render the same saw note under slightly
 * different set-ups and compare levels or samples, so the expected results are ratios between runs
 * and not absolute values. Source and target numbers must match the engine's own numbering. Timing
 * matters to the modulator tests, which render single 32-sample steps to tell this step's value
 * from the last one's.
 */
#include "support/EngineHarness.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>

using murktest::EngineHarness;

namespace
{
constexpr int srcMod1 = 1, srcMod2 = 2, srcVelocity = 5, srcModWheel = 7;
constexpr int destPitch = 97, destVolume = 98;

// Slot and knob count from zero. Knob 0 of slot 7 gives 57, and knob 7 of slot 11 gives 96,
// directly below destPitch.
int destination(int slot, int knob) { return slot * 8 + knob + 1; }

// Renders a held note of a saw rack after the given set-up, skipping the first 50 ms.
murktest::StereoBuffer sawNote(double rate, float velocity, void (*setUp)(EngineHarness&), int note = 57)
{
    EngineHarness h(rate);
    murktest::useSawRack(h);
    // The set-up runs after the saw rack, so it can override its knobs, and before the snap, so
    // its changes count from the first sample. It is a plain function pointer and its lambdas
    // cannot capture.
    setUp(h);
    h.snap();
    h.noteOn(note, velocity);
    h.render(h.samples(0.05));
    return h.render(h.samples(0.2));
}

double sawRms(float velocity, void (*setUp)(EngineHarness&))
{
    return murktest::rms(sawNote(48000.0, velocity, setUp).left);
}
} // namespace

TEST(Routing, KnobIsClampedAfterEveryRouteHasAdded)
{
    const double full = sawRms(1.0f, [](EngineHarness&) {});
    const double half = sawRms(1.0f, [](EngineHarness& h) { h.setKnob(0, 7, 0.5f); });
    // At velocity 1 a route adds its whole depth: 0.5 + 0.8 + 0.8 = 2.1, which is clamped to 1 and
    // so matches the full level.
    const double clamped = sawRms(1.0f, [](EngineHarness& h) {
        h.setKnob(0, 7, 0.5f);
        h.setRoute(0, srcVelocity, destination(0, 7), 0.8f);
        h.setRoute(1, srcVelocity, destination(0, 7), 0.8f);
    });
    // The sum is 0.5 + 0.8 - 0.8 = 0.5. Clamping after each route would give 1.0 - 0.8 = 0.2
    // instead, which is the mistake this case catches. Routes 0 and 5 also show that unused routes
    // in between do no harm.
    const double cancelled = sawRms(1.0f, [](EngineHarness& h) {
        h.setKnob(0, 7, 0.5f);
        h.setRoute(0, srcVelocity, destination(0, 7), 0.8f);
        h.setRoute(5, srcVelocity, destination(0, 7), -0.8f);
    });
    EXPECT_NEAR(half / full, 0.5, 0.01);
    EXPECT_DOUBLE_EQ(clamped, full);
    EXPECT_NEAR(cancelled, half, 1e-4 * half);
}

TEST(Routing, VolumeRouteSilencesOrDoublesTheVoice)
{
    const double plain = sawRms(1.0f, [](EngineHarness& h) { h.setKnob(0, 7, 0.5f); });
    // The volume factor is one plus the sum of the routes: 1 - 1 = 0 here and 1 + 1 = 2 for a
    // single positive route. Two positive routes add up to 3 but are capped at 2.
    const double silent = sawRms(1.0f, [](EngineHarness& h) {
        h.setKnob(0, 7, 0.5f);
        h.setRoute(0, srcVelocity, destVolume, -1.0f);
    });
    const double doubled = sawRms(1.0f, [](EngineHarness& h) {
        h.setKnob(0, 7, 0.5f);
        h.setRoute(0, srcVelocity, destVolume, 1.0f);
    });
    const double capped = sawRms(1.0f, [](EngineHarness& h) {
        h.setKnob(0, 7, 0.5f);
        h.setRoute(0, srcVelocity, destVolume, 1.0f);
        h.setRoute(1, srcVelocity, destVolume, 1.0f);
    });
    EXPECT_EQ(silent, 0.0);
    EXPECT_NEAR(doubled / plain, 2.0, 1e-3);
    EXPECT_DOUBLE_EQ(capped, doubled);
}

TEST(Routing, PitchRouteMovesTheSourcesByTwelveSemitonesPerUnit)
{
    // Velocity 0.5 at depth 1 raises the pitch by 0.5 * 12 = 6 semitones, a factor of the square
    // root of 2, so 220 Hz becomes about 311 Hz.
    const auto out = sawNote(48000.0, 0.5f, [](EngineHarness& h) { h.setRoute(0, srcVelocity, destPitch, 1.0f); });
    EXPECT_NEAR(murktest::estimateFrequency(out.left, 48000.0, 50.0, 2000.0), 220.0 * std::sqrt(2.0), 1.0);
}

TEST(Routing, VelocityCurveFollowsTheSensitivity)
{
    const double loud = sawRms(1.0f, [](EngineHarness& h) { h.params.ampVel = 1.0f; });
    const double soft = sawRms(0.5f, [](EngineHarness& h) { h.params.ampVel = 1.0f; });
    const double flat = sawRms(0.25f, [](EngineHarness& h) { h.params.ampVel = 0.0f; });
    // At full sensitivity the level follows the square of the velocity: 0.5 * 0.5 = 0.25. At zero
    // sensitivity even velocity 0.25 plays at full level.
    EXPECT_NEAR(soft / loud, 0.25, 1e-3);
    EXPECT_NEAR(flat / loud, 1.0, 1e-3);
}

namespace
{
// Mod 1 and Mod 2 hold Four Steps whose steps are all +1 (Mod 1) and all -1 (Mod 2).
void twoConstantModulators(EngineHarness& h)
{
    // Without an attack the very first control step is audible, so silence in it must come from
    // the volume route and not from the envelope.
    h.params.ampA = 0.0f;
    h.setModule(6, 4);
    h.setModule(7, 4);
    // The first four knobs are the step values, with 1 standing for +1 and 0 for -1. Setting them
    // alike makes the output constant wherever the sequence is.
    for (int k = 0; k < 4; ++k)
    {
        h.setKnob(6, k, 1.0f);
        h.setKnob(7, k, 0.0f);
    }
}
} // namespace

TEST(Routing, AModulatorFeedingAModulatorUsesLastStepsValue)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    twoConstantModulators(h);
    // Mod 1 lifts Mod 2's first step to +1, and Mod 2 drives Volume.
    h.setRoute(0, srcMod1, destination(7, 0), 1.0f);
    h.setRoute(1, srcMod2, destVolume, 1.0f);
    h.snap();
    h.noteOn(57, 1.0f);
    // In this step Mod 2 is still -1, so the volume factor is 1 - 1 = 0. In the next one Mod 1's
    // +1 has reached Mod 2's knob, and the factor becomes 2.
    const auto first = h.render(32);
    const velt::Voice& v = h.engine().voices[0];
    EXPECT_EQ(v.modOut[0], 1.0);
    EXPECT_EQ(v.modOut[1], -1.0); // Mod 1 was still 0 for this step's routes into Mod 2
    EXPECT_EQ(murktest::peak(first.left), 0.0);
    const auto second = h.render(32);
    EXPECT_EQ(v.modOut[1], 1.0);
    EXPECT_GT(murktest::peak(second.left), 0.0);
    // The published values are indexed by the same source numbers as the routes, so 2 is Mod 2.
    EXPECT_FLOAT_EQ(h.engine().sourceValues[2].load(), 1.0f);
}

TEST(Routing, AModulatorFeedingASoundKnobUsesThisStepsValue)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    twoConstantModulators(h);
    // Modulators are evaluated before the volume, so Mod 1's +1 already gives 1 - 1 = 0 in the
    // first step. Using the previous step's value of 0 would let 32 samples through.
    h.setRoute(0, srcMod1, destVolume, -1.0f);
    h.snap();
    h.noteOn(57, 1.0f);
    const auto out = h.render(h.samples(0.05));
    EXPECT_EQ(murktest::peak(out.left), 0.0); // silent from the very first step
}

TEST(Routing, EffectKnobsTakeOnlyModWheelAndAftertouch)
{
    auto chorusMix = [](int source) {
        EngineHarness h(48000.0);
        murktest::useSawRack(h);
        h.setModule(9, 1);
        h.setKnob(9, 4, 0.0f); // Mix fully dry
        if (source != 0)
            h.setRoute(0, source, destination(9, 4), 1.0f);
        // The wheel is up in all three runs, so the only thing that differs between them is the
        // route.
        h.engine().modWheel = 1.0f;
        h.snap();
        h.noteOn(57, 1.0f);
        return h.render(h.samples(0.2));
    };
    const auto dry = chorusMix(0);
    const auto velocity = chorusMix(srcVelocity);
    const auto wheel = chorusMix(srcModWheel);
    // Velocity belongs to a single note, and its route to an effect knob must change nothing, down
    // to the last sample.
    EXPECT_EQ(velocity.left, dry.left);
    EXPECT_NE(wheel.left, dry.left);
}

namespace
{
// Routing 0 puts the filters in series and 1 in parallel. Type 0 leaves a filter slot blank, which
// in series passes the other filter's output unchanged.
murktest::StereoBuffer filtered(int filter1, int filter2, int routing)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.setModule(4, filter1);
    h.setModule(5, filter2);
    h.params.filterRouting = routing;
    h.snap();
    h.noteOn(45, 1.0f);
    return h.render(h.samples(0.1));
}
} // namespace

TEST(Routing, ParallelFiltersGiveTheMeanOfBothOutputs)
{
    const auto ladder = filtered(2, 0, 0);
    const auto valve = filtered(0, 1, 0);
    const auto both = filtered(2, 1, 1);
    ASSERT_GT(murktest::rms(ladder.left), 0.01);
    // The largest error over all samples is kept and not an average, so a single wrong sample is
    // enough to fail. The small allowance covers float rounding.
    double worst = 0.0;
    for (std::size_t i = 0; i < both.size(); ++i)
        worst = std::fmax(worst, std::fabs((double) both.left[i] - 0.5 * ((double) ladder.left[i] + valve.left[i])));
    EXPECT_LT(worst, 1e-5);
}

TEST(Routing, ParallelWithOneBlankFilterIsThatFilterAlone)
{
    // A blank filter must drop out of the mean. If it were counted as a dry path, the output would
    // be half filtered and half unfiltered.
    EXPECT_EQ(filtered(2, 0, 1).left, filtered(2, 0, 0).left);
    EXPECT_EQ(filtered(0, 2, 1).left, filtered(0, 2, 0).left);
}

namespace
{
// A saw through a Ladder with the given key tracking, the sources raised an octave by a Pitch
// route (velocity 1, depth 1) or played an octave higher.
std::vector<float> ladderNote(float key, bool byRoute)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.setModule(4, 2);
    h.setKnob(4, 0, 0.3f);
    h.setKnob(4, 3, key);
    if (byRoute)
        h.setRoute(0, srcVelocity, destPitch, 1.0f);
    h.snap();
    // Key 45 plus the route's 12 semitones sounds the same pitch as key 57, so the sources match
    // and any difference must come from the filter.
    h.noteOn(byRoute ? 45 : 57, 1.0f);
    return h.render(h.samples(0.1)).left;
}

double differenceRms(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> d(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        d[i] = a[i] - b[i];
    return murktest::rms(d);
}
} // namespace

TEST(Routing, FiltersFollowTheKeyWithoutThePitchRoutes)
{
    // Without key tracking both versions have the same cutoff and nearly cancel. With full
    // tracking the filter follows the played key, 45 or 57, and ignores the route, so the cutoffs
    // are an octave apart and the outputs differ clearly.
    const double fixedFilter = differenceRms(ladderNote(0.0f, true), ladderNote(0.0f, false));
    const double keyedFilter = differenceRms(ladderNote(1.0f, true), ladderNote(1.0f, false));
    const double level = murktest::rms(ladderNote(1.0f, false));
    EXPECT_LT(fixedFilter, 1e-4 * level);
    EXPECT_GT(keyedFilter, 0.05 * level);
}

/*
 * Renders a saw rack through the engine harness and checks what changes once per 32-sample step:
 * module fades, gain ramps, knob smoothing and refade flags, along with the voice envelope and
 * notes that start inside a step. A test sets up the rack and parameters, snaps the engine to
 * them, plays or changes something, then renders and reads engine state or output. The timing
 * tests run at three sample rates, so expected step counts are derived from the rate.
 */
#include "support/EngineHarness.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>

using murktest::EngineHarness;

namespace
{
class StepRates : public ::testing::TestWithParam<double>
{
};

// The fade's change per 32-sample step when a full fade lasts 5 ms. At 48 kHz this is 32 / 240 =
// 0.1333, so a fade needs 7.5 steps, rounded up to 8.
double swapIncrement(double rate) { return 32.0 / (rate * 0.005); }
} // namespace

TEST_P(StepRates, ModuleSwapFadesOutResetsAndFadesIn)
{
    const double rate = GetParam();
    EngineHarness h(rate);
    murktest::useSawRack(h);
    h.snap();
    h.noteOn(57, 1.0f);
    const auto steady = h.render(h.samples(0.1));
    // Measures the last 2048 samples, leaving out the start of the note.
    const double steadyRms = murktest::rms(steady.left, steady.size() - 2048);
    velt::Engine& e = h.engine();

    // Two-Cog replaces the Saw Pit.
    h.setModule(0, 3);
    h.setKnob(0, 6, 1.0f);
    h.apply();
    const double d = swapIncrement(rate);
    double expected = 1.0;
    int outSteps = 0;
    // Follows the engine's own subtraction step by step, so rounding builds up alike on both
    // sides. At 48 kHz seven steps leave 0.0667 and the eighth is clamped to 0. The old module has
    // to keep running until then, or the swap would be heard as a jump.
    while (expected > 0.0)
    {
        h.render(32);
        ++outSteps;
        expected -= d;
        if (!(expected > 0.0))
            expected = 0.0;
        EXPECT_NEAR(e.fade[0], expected, 1e-12) << outSteps;
        EXPECT_EQ(e.runningType[0], 1) << outSteps;
    }
    EXPECT_LE(outSteps, (int) std::ceil(1.0 / d) + 1); // 5 ms, give or take a rounding step
    EXPECT_EQ(e.fade[0], 0.0);
    // The next step swaps: the new module starts its fade-in at once.
    const auto swapStep = h.render(32);
    EXPECT_EQ(e.runningType[0], 3);
    EXPECT_EQ(e.fadeFrom[0], 0.0f);
    EXPECT_NEAR(e.fade[0], d, 1e-12);
    // The new module's level only rises from 0 to d within this step, so the output stays far
    // below the steady level.
    EXPECT_LT(murktest::rms(swapStep.left), 0.2 * steadyRms + 1e-3);
    // Starts at 1 because the swap step has already raised the fade once.
    int inSteps = 1;
    while (e.fade[0] < 1.0 && inSteps < 1000)
    {
        h.render(32);
        ++inSteps;
    }
    // At 96 kHz 1 / d is 15 and may come out a hair above; without the 1e-9 the ceiling could then
    // ask for 16 steps.
    EXPECT_GE(inSteps, (int) std::ceil(1.0 / d - 1e-9));
    EXPECT_LE(inSteps, (int) std::ceil(1.0 / d) + 1);
    const auto after = h.render(h.samples(0.05));
    EXPECT_GT(murktest::rms(after.left), 0.2 * steadyRms);
}

TEST_P(StepRates, SwapIntoAnEmptySlotStartsAtOnceAndToBlankLeavesSilence)
{
    const double rate = GetParam();
    EngineHarness h(rate);
    murktest::useSawRack(h);
    h.setModule(0, 0);
    h.snap();
    velt::Engine& e = h.engine();
    h.noteOn(57, 1.0f);
    h.render(64);
    h.setModule(0, 1);
    h.setKnob(0, 7, 1.0f);
    h.apply();
    h.render(32);
    EXPECT_EQ(e.runningType[0], 1);
    // Nothing was sounding, so there is no fade-out and the first step already ends one increment
    // up.
    EXPECT_NEAR(e.fade[0], std::fmin(1.0, swapIncrement(rate)), 1e-12);

    h.render(h.samples(0.05));
    h.setModule(0, 0);
    const auto out = h.render(h.samples(0.1));
    EXPECT_EQ(e.runningType[0], 0);
    // Skips the first 20 ms, well beyond the 5 ms fade-out.
    EXPECT_LT(murktest::peak(out.left, (std::size_t) h.samples(0.02)), 1e-3);
}

TEST_P(StepRates, NoteOnInsideAStepSoundsFromTheNextSample)
{
    EngineHarness h(GetParam());
    murktest::useSawRack(h);
    h.params.ampA = 0.0f; // full level on the first sample
    h.snap();
    float left[32] = {}, right[32] = {};
    h.renderInto(left, right, 32 + 10);
    ASSERT_EQ(h.engine().posInStep, 10);
    h.noteOn(69, 1.0f);
    float later[22] = {}, laterR[22] = {};
    h.renderInto(later, laterR, 22);
    const velt::Voice& v = h.engine().voices[0];
    // The voice fills just the rest of the step: it starts at 10 and 10 + 22 = 32.
    EXPECT_EQ(v.bufStart, 10);
    EXPECT_EQ(v.bufCount, 22);
    double energy = 0.0;
    for (float x : later)
        energy += std::fabs(x);
    EXPECT_GT(energy, 0.1);
    // Adding two samples lets either one be zero without failing the test.
    EXPECT_GT(std::fabs(later[0]) + std::fabs(later[1]), 0.0f);
}

TEST_P(StepRates, AttackReachesFullLevelAtTheAttackTime)
{
    const double rate = GetParam();
    EngineHarness h(rate);
    murktest::useSawRack(h);
    h.params.ampA = 10.0f;
    // With full sustain the decay stage has nowhere to fall, so the level can still be compared
    // with exactly 1 after the attack.
    h.params.ampS = 1.0f;
    h.snap();
    const int attack = (int) std::lround(0.010 * rate);
    h.render(32); // the coefficients are computed at the first step
    h.noteOn(60, 1.0f);
    float l[1], r[1];
    // Single samples pin down the stage change: at 48 kHz the attack is 480 samples, so the checks
    // fall after 478 and 482.
    for (int i = 0; i < attack - 2; ++i)
        h.renderInto(l, r, 1);
    EXPECT_EQ(h.engine().voices[0].envStage, 1);
    EXPECT_GT(h.engine().voices[0].envLevel, 0.95);
    for (int i = 0; i < 4; ++i)
        h.renderInto(l, r, 1);
    EXPECT_EQ(h.engine().voices[0].envStage, 2);
    EXPECT_EQ(h.engine().voices[0].envLevel, 1.0);
}

TEST_P(StepRates, ReleaseFallsFortyDecibelsOverTheReleaseTime)
{
    EngineHarness h(GetParam());
    murktest::useSawRack(h);
    h.params.ampS = 1.0f;
    h.params.ampR = 200.0f;
    h.snap();
    h.noteOn(60, 1.0f);
    h.render(h.samples(0.1));
    h.noteOff(60);
    // Read before any release sample is rendered, so the ratio covers the whole 200 ms.
    const double start = h.engine().voices[0].envLevel;
    h.render(h.samples(0.2));
    // exp(-4.6) is about 0.01, which is -40 dB.
    EXPECT_NEAR(h.engine().voices[0].envLevel / start, std::exp(-4.6), 0.002);
}

TEST_P(StepRates, SustainZeroEndsTheVoiceWhileTheKeyIsDown)
{
    EngineHarness h(GetParam());
    murktest::useSawRack(h);
    h.params.ampS = 0.0f;
    h.params.ampD = 50.0f;
    h.snap();
    h.noteOn(60, 1.0f);
    // Ten decay times, ample for the level to die away. No note-off is sent, so the voice has to
    // end by itself while the key still counts as held.
    h.render(h.samples(0.5));
    EXPECT_TRUE(h.engine().voices[0].held);
    EXPECT_FALSE(h.engine().voices[0].active);
}

TEST_P(StepRates, OutputAtMinusSixtyRampsLinearlyToSilenceIn20ms)
{
    const double rate = GetParam();
    EngineHarness h(rate);
    murktest::useSawRack(h);
    h.snap();
    h.noteOn(60, 1.0f);
    h.render(h.samples(0.1));
    h.params.outputDb = -60.0f;
    // The ramp is linear in gain, not in decibels: at 48 kHz 32 / 960 = 1/30 per step. It ends at
    // exactly 0, so -60 dB means off here rather than a gain of 0.001.
    const double k = 32.0 / (rate * 0.02);
    const int steps = (int) std::ceil(1.0 / k);
    for (int s = 1; s <= steps; ++s)
    {
        h.render(32);
        EXPECT_NEAR(h.engine().outputGain, std::fmax(0.0, 1.0 - k * s), 1e-9) << s;
    }
    EXPECT_EQ(h.engine().outputGain, 0.0);
    // What is left is the DC blocker settling, flushed to exact silence once it is tiny.
    const auto out = h.render(h.samples(0.6));
    EXPECT_LT(murktest::peak(out.left), 1e-3);
    EXPECT_EQ(murktest::peak(out.left, out.size() - 256), 0.0);
}

TEST_P(StepRates, InputGainRampReachesItsTargetIn20ms)
{
    const double rate = GetParam();
    EngineHarness h(rate);
    murktest::useSawRack(h);
    h.snap();
    h.params.inputDb = 12.0f;
    const double target = std::pow(10.0, 12.0 / 20.0);
    // At 44.1 kHz 882 / 32 = 27.56, so the ramp takes 28 steps and the last one is cut short at
    // the target.
    const int steps = (int) std::ceil(rate * 0.02 / 32.0);
    h.render(32 * (steps - 1));
    EXPECT_LT(h.engine().inputGain, target);
    EXPECT_GT(h.engine().inputGain, 1.0 + (target - 1.0) * 0.8);
    h.render(32);
    // Compared exactly: the ramp must land on the target, not merely come close to it.
    EXPECT_EQ(h.engine().inputGain, target);
}

// The rates cover uneven and even cases: 5 ms is 6.89 steps at 44.1 kHz, 7.5 at 48 kHz and 15 at
// 96 kHz.
INSTANTIATE_TEST_SUITE_P(Rates, StepRates, ::testing::Values(44100.0, 48000.0, 96000.0));

TEST(ControlStep, MonoOutputIsTheMeanOfBothChannels)
{
    // Two engines with the same setup and note, so one can be rendered in stereo and the other in
    // mono, which a null right channel selects.
    EngineHarness stereo(48000.0), mono(48000.0);
    for (EngineHarness* h : { &stereo, &mono })
    {
        murktest::useSawRack(*h);
        h->setKnob(0, 4, 1.0f); // seven unison copies: left and right differ
        h->snap();
        h->noteOn(50, 1.0f);
    }
    const std::size_t n = 4096;
    std::vector<float> l(n), r(n), m(n);
    stereo.renderInto(l.data(), r.data(), (int) n);
    mono.renderInto(m.data(), nullptr, (int) n);
    double difference = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        EXPECT_EQ(m[i], (l[i] + r[i]) * 0.5f) << i;
        difference += std::fabs(l[i] - r[i]);
    }
    // Guards the comparison above: with equal channels, a mono output that copied just one of them
    // would pass as well.
    EXPECT_GT(difference, 1.0);
}

TEST(ControlStep, KnobsFollowTheirTargetsWithA15msTimeConstant)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.snap();
    h.setKnob(0, 0, 1.0f);
    h.apply();
    const int steps = (int) std::lround(0.015 * 48000.0 / 32.0); // 22.5 -> 23 steps, about one time constant
    h.render(32 * steps);
    // Uses the 736 samples really rendered, not the nominal 720: 1 - exp(-736 / 720) is about
    // 0.640.
    const double expected = 1.0 - std::exp(-32.0 * steps / (48000.0 * 0.015));
    EXPECT_NEAR(h.engine().smoothKnob[0][0], expected, 1e-5);
}

TEST(ControlStep, RefadeRunsTheSlotThroughAFullSwap)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.setModule(9, 1);
    h.snap();
    velt::Engine& e = h.engine();
    e.refade[9] = true; // set after the hand-over, as the processor does after a state change
    std::vector<float> l(256), r(256);
    h.renderInto(l.data(), r.data(), 32);
    EXPECT_LT(e.fade[9], 1.0);
    // The fade-out takes 8 steps at 48 kHz and the ninth swaps, so these 8 after the first just
    // include it. The type is 1 before and after; it is the flag that starts the swap.
    h.renderInto(l.data(), r.data(), 32 * 8);
    EXPECT_FALSE(e.refade[9]);
    EXPECT_EQ(e.runningType[9], 1);
    // The swap step already gave the first increment, so 8 more are enough to reach full level.
    h.renderInto(l.data(), r.data(), 32 * 8);
    EXPECT_EQ(e.fade[9], 1.0);
}

TEST(ControlStep, RefadeOfAnUnchangedSlotIsDroppedAtTheHandOver)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.setModule(9, 2);
    h.snap();
    velt::Engine& e = h.engine();
    e.refade[9] = true;
    e.refade[10] = true;
    h.params.knob[10][0] = 0.25f; // slot 10 changed: it keeps its refade
    h.apply();
    // Slot 9 is handed over with the values it already had, so its pending refade is cancelled.
    EXPECT_FALSE(e.refade[9]);
    EXPECT_TRUE(e.refade[10]);
}

/*
 * Checks the modulators' curves against closed formulas at several sample rates. A small rig puts
 * one modulator in Mod 1 over a saw rack, and tests turn knobs first, then start a note, then
 * trace the value voice by voice at the end of each 32-sample control step. Because the note
 * begins on a step boundary, a trace index converts directly to a time, and the expected value is
 * computed for that exact time. The later tests look at state shared by all voices: free-running
 * phases, clocks behind empty slots, and the random values restored by a reset.
 */
#include "support/EngineHarness.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using murktest::EngineHarness;

namespace
{
// A modulator's slot number minus 6 is its index in modOut and in the engine's shared phases, so
// Mod 1 is read at index 0.
constexpr int mod1 = 6;

// The free-rate knob position for a rate in hertz (0.02 * 2000^x).
float rateKnob(double hz) { return (float) (std::log(hz / 0.02) / std::log(2000.0)); }

// A saw rack with one modulator in Mod 1; the note starts on a step boundary.
struct ModRig
{
    EngineHarness h;

    // The set-up is left unapplied here so that a test can still turn knobs and set the tempo
    // before it calls start().
    ModRig(double rate, int type) : h(rate)
    {
        murktest::useSawRack(h);
        h.setModule(mod1, type);
    }

    void start(int note = 60)
    {
        // The snap has to come before the note: otherwise the first control steps would run on
        // knobs still moving to their new values, and the exact formulas would not hold. No audio
        // is rendered here, so the next trace begins with the note's first step.
        h.snap();
        h.noteOn(note, 1.0f);
    }

    // Mod 1's value in voice `v` after each of the next `steps` control steps.
    std::vector<double> trace(int steps, int v = 0)
    {
        std::vector<double> out;
        float l[32], r[32];
        for (int s = 0; s < steps; ++s)
        {
            // Rendering exactly one step per pass keeps the engine on step boundaries. Each call
            // moves the engine on, so a second trace continues where the first one ended.
            h.renderInto(l, r, 32);
            out.push_back(h.engine().voices[v].modOut[0]);
        }
        return out;
    }

    // Index of the step that ends nearest to `seconds` after the note start.
    std::size_t stepAt(double seconds) const
    {
        // At 48 kHz, 0.1 s is 4800 / 32 = 150 steps, which gives index 149. The time must round to
        // at least one step, since zero steps would wrap the unsigned result.
        return (std::size_t) std::lround(seconds * h.rate() / 32.0) - 1;
    }

    // Tests compare against this time and not the one they asked for, because rounding moves it:
    // at 44.1 kHz, 0.1 s becomes 138 steps, which end at 0.10014 s.
    double stepTime(std::size_t index) const { return 32.0 * (double) (index + 1) / h.rate(); }
};

class ModRates : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P(ModRates, SwingArmSawAtOneHertzFallsFromPlusToMinusOneEachNote)
{
    ModRig rig(GetParam(), 1);
    rig.h.setKnob(mod1, 0, 0.5f); // Saw
    // One hertz lies at ln(50) / ln(2000), about 0.515 of the knob's travel.
    rig.h.setKnob(mod1, 1, rateKnob(1.0));
    rig.start();
    const auto t = rig.trace((int) std::ceil(1.2 * GetParam() / 32.0));
    for (double at : { 0.1, 0.25, 0.5, 0.9 })
    {
        // A falling saw of one cycle per second is 1 - 2t, so 0.5 near a quarter of a second and
        // -0.8 near 0.9 s.
        const std::size_t i = rig.stepAt(at);
        EXPECT_NEAR(t[i], 1.0 - 2.0 * rig.stepTime(i), 1e-4) << at;
    }
    // It wrapped after one second.
    EXPECT_GT(t[rig.stepAt(1.1)], 0.7);

    // The same key again restarts it at the top.
    rig.h.noteOff(60);
    // Nothing is rendered between the key-up and this key-down, so the next traced step is the
    // first of the restarted cycle.
    rig.h.noteOn(60, 1.0f);
    const auto again = rig.trace(1);
    EXPECT_NEAR(again[0], 1.0 - 2.0 * rig.stepTime(0), 1e-4);
}

TEST_P(ModRates, SwingArmSyncedToAQuarterAt120RunsAtTwoHertz)
{
    ModRig rig(GetParam(), 1);
    rig.h.setKnob(mod1, 0, 0.5f);         // Saw
    rig.h.setKnob(mod1, 2, 5.0f / 11.0f); // 1/4
    rig.h.params.bpm = 120.0;
    rig.start();
    const auto t = rig.trace((int) std::ceil(0.9 * GetParam() / 32.0));
    const std::size_t i = rig.stepAt(0.2);
    // A quarter at 120 bpm lasts 0.5 s. Near 0.2 s the phase is 0.4 and the saw stands at 0.2. The
    // tolerance is far tighter than for the free rate, where the frequency has passed through a
    // float knob.
    EXPECT_NEAR(t[i], 1.0 - 2.0 * std::fmod(2.0 * rig.stepTime(i), 1.0), 1e-9);
    int wraps = 0;
    // A falling saw rises only where it wraps, so counting rises counts cycles. The next wrap
    // would come at 1.0 s, after the trace has ended.
    for (std::size_t k = 1; k < t.size(); ++k)
        wraps += t[k] > t[k - 1] ? 1 : 0;
    EXPECT_EQ(wraps, 1); // 0.5 s per cycle: one wrap inside the first 0.9 s
}

TEST_P(ModRates, SwingArmFadeGrowsLinearlyOverTheFadeTime)
{
    ModRig rig(GetParam(), 1);
    rig.h.setKnob(mod1, 0, 0.75f);                            // Square: the output is +-gain
    // Fade time grows with the square of the knob up to 5000 ms, so the square root of the wanted
    // share gives the position, here about 0.447.
    rig.h.setKnob(mod1, 4, (float) std::sqrt(1000.0 / 5000.0)); // 1000 ms
    // At 0.1 Hz the square keeps its sign for five seconds, so no edge falls inside the 1.5 s
    // trace and the magnitude shows the fade alone.
    rig.h.setKnob(mod1, 1, rateKnob(0.1));
    rig.start();
    const auto t = rig.trace((int) std::ceil(1.5 * GetParam() / 32.0));
    for (double at : { 0.25, 0.5, 0.75 })
    {
        const std::size_t i = rig.stepAt(at);
        // With a fade of one second the gain equals the elapsed time in seconds, for instance 0.25
        // after a quarter of a second.
        EXPECT_NEAR(std::fabs(t[i]), rig.stepTime(i), 1e-4) << at;
    }
    EXPECT_NEAR(std::fabs(t[rig.stepAt(1.3)]), 1.0, 1e-12);
}

TEST_P(ModRates, SagEnvelopeWithMiddleCurveIsLinearAndReleasesFromWhereItIs)
{
    ModRig rig(GetParam(), 2);
    rig.h.setKnob(mod1, 0, 0.1f); // Attack 100 ms
    rig.h.setKnob(mod1, 3, 0.1f); // Release 100 ms
    rig.h.setKnob(mod1, 4, 0.5f); // Curve 0: straight lines
    rig.start();
    // The rise is cut off halfway through the 100 ms attack, so that the release has to start from
    // about 0.5 and not from the top.
    const auto rise = rig.trace((int) std::lround(0.05 * GetParam() / 32.0));
    const double attackSamples = 0.1 * GetParam();
    for (std::size_t i = 0; i < rise.size(); ++i)
        EXPECT_NEAR(rise[i], 32.0 * (double) (i + 1) / attackSamples, 1e-5) << i;
    const double reached = rise.back();
    rig.h.noteOff(60);
    const auto fall = rig.trace((int) std::lround(0.05 * GetParam() / 32.0));
    // The release takes its full 100 ms from whatever level it starts at. At 48 kHz it goes from
    // 0.5 to 0.25 in 75 steps. Attack and release are equally long here, which is why
    // attackSamples serves for both.
    for (std::size_t i = 0; i < fall.size(); ++i)
        EXPECT_NEAR(fall[i], reached * (1.0 - 32.0 * (double) (i + 1) / attackSamples), 1e-5) << i;
}

TEST_P(ModRates, SagEnvelopeCurveSagsUpAndBulgesDown)
{
    for (float curve : { 1.0f, 0.0f })
    {
        ModRig rig(GetParam(), 2);
        rig.h.setKnob(mod1, 0, 0.1f);
        rig.h.setKnob(mod1, 4, curve);
        rig.start();
        const auto rise = rig.trace((int) std::lround(0.05 * GetParam() / 32.0));
        // Halfway through the attack a straight line would be at 0.5, so the two bounds tell
        // clearly which way the curve bends.
        if (curve > 0.5f)
            EXPECT_LT(rise.back(), 0.2);
        else
            EXPECT_GT(rise.back(), 0.8);
    }
}

TEST_P(ModRates, FourStepAtAQuarterAnd120PlaysHalfSecondSteps)
{
    ModRig rig(GetParam(), 4);
    // This knob has a different scale from Swing Arm's sync knob: a quarter is 0.4 here and 5/11
    // there.
    rig.h.setKnob(mod1, 4, 0.4f); // 1/4
    rig.h.params.bpm = 120.0;
    rig.start();
    const auto t = rig.trace((int) std::ceil(2.4 * GetParam() / 32.0));
    // Defaults: +100%, 0%, +50%, -50%, then back to the first.
    const double expected[5] = { 1.0, 0.0, 0.5, -0.5, 1.0 };
    // Readings are taken mid-step, at 0.25 s, 0.75 s and so on up to 2.25 s, so rounding to a
    // control step cannot land in the neighbouring one.
    for (int s = 0; s < 5; ++s)
        EXPECT_NEAR(t[rig.stepAt(0.25 + 0.5 * s)], expected[s], 1e-12) << s;
}

TEST_P(ModRates, FourStepGlidesIntoEachStepButNotIntoTheFirst)
{
    ModRig rig(GetParam(), 4);
    rig.h.setKnob(mod1, 4, 0.4f); // 1/4: half a second per step
    rig.h.setKnob(mod1, 5, 0.5f); // glide over the first half of each step
    rig.h.params.bpm = 120.0;
    rig.start();
    const auto t = rig.trace((int) std::ceil(0.8 * GetParam() / 32.0));
    // The first step has nothing before it to glide from, so it stands at its full value from the
    // first control step.
    EXPECT_NEAR(t[0], 1.0, 1e-12);
    // A quarter into step 2 (half of its glide): halfway from +1 to 0.
    const std::size_t i = rig.stepAt(0.625);
    // The fraction of step 2 that has passed: near 0.625 s it is 0.125 / 0.5 = 0.25. Dividing by
    // the glide share of 0.5 puts the cosine at a quarter turn, where it is 0, and the value is 1
    // - 0.5 = 0.5.
    const double f = (rig.stepTime(i) - 0.5) / 0.5;
    EXPECT_NEAR(t[i], 1.0 + (0.0 - 1.0) * 0.5 * (1.0 - std::cos(M_PI * f / 0.5)), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Rates, ModRates, ::testing::Values(44100.0, 48000.0, 96000.0));

TEST(Modulators, WobbleBoxWithoutSpreadMovesEveryVoiceTheSameWay)
{
    for (float spread : { 0.0f, 1.0f })
    {
        ModRig rig(48000.0, 3);
        rig.h.setKnob(mod1, 0, 1.0f); // 40 Hz
        rig.h.setKnob(mod1, 1, 0.0f); // sample and hold
        rig.h.setKnob(mod1, 3, spread);
        rig.start(60);
        // The second voice starts seven steps late, so a wobble that restarted with the note would
        // differ between the two voices.
        rig.trace(7);
        rig.h.noteOn(64, 1.0f); // a second voice, started later
        float l[32], r[32];
        int same = 0, steps = 0, changes = 0;
        // Lies outside the modulator's range of -1 to 1, so the first step counts as a change.
        double previous = 2.0;
        for (int s = 0; s < 800; ++s)
        {
            rig.h.renderInto(l, r, 32);
            const velt::Voice* v = rig.h.engine().voices;
            same += v[0].modOut[0] == v[1].modOut[0] ? 1 : 0;
            changes += v[0].modOut[0] != previous ? 1 : 0;
            previous = v[0].modOut[0];
            ++steps;
        }
        // 800 steps are 0.53 s, in which a 40 Hz sample and hold draws about 21 values. Without
        // this check a modulator that stood still would pass as equal in both voices.
        EXPECT_GT(changes, 15);
        if (spread == 0.0f)
            EXPECT_EQ(same, steps);
        else
            EXPECT_LT(same, steps / 10);
    }
}

TEST(Modulators, SwingArmOnFreeSharesOnePhaseAcrossVoices)
{
    ModRig rig(48000.0, 1);
    rig.h.setKnob(mod1, 3, 0.0f); // Free
    rig.h.setKnob(mod1, 5, 0.7f); // the Phase knob has no effect on Free
    rig.start(60);
    rig.trace(50);
    rig.h.noteOn(67, 1.0f);
    const auto t0 = rig.trace(1, 0);
    const velt::Voice* v = rig.h.engine().voices;
    EXPECT_EQ(v[0].modOut[0], v[1].modOut[0]);
    // The voice's value is the plain sine of the engine's phase, with equality to the last bit. A
    // phase offset of 0.7 or a restart at the second note would both break it.
    EXPECT_EQ(t0[0], std::sin(2.0 * M_PI * rig.h.engine().swingPhase[0]));
}

TEST(Modulators, SharedClocksRunWhateverTheSlotHolds)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.setKnob(mod1, 1, rateKnob(1.5));
    h.snap();
    const velt::Engine& e = h.engine();
    const double before = e.swingPhase[0];
    h.render(32 * 10);
    // Mod 1 holds no module in this test, yet ten steps at 1.5 Hz must still add 10 * 1.5 * 32 /
    // 48000 = 0.01 of a cycle. The plain difference assumes that the phase does not wrap in
    // between.
    EXPECT_NEAR(e.swingPhase[0] - before, 10.0 * 1.5 * 32.0 / 48000.0, 1e-6);
}

TEST(Modulators, ResetRestartsTheSharedWobbleAtFixedValues)
{
    EngineHarness h(44100.0);
    // Running 100 steps first moves the shared wobble away from its starting point, so the values
    // below can only come from the reset.
    h.render(32 * 100);
    h.engine().reset();
    const velt::Engine& e = h.engine();
    const double previous[3] = { 0.6739172339439392, -0.12297254055738449, -0.11603572964668274 };
    const double current[3] = { 0.8587390184402466, 0.09174636006355286, -0.8343906402587891 };
    const uint32_t states[3] = { 0xEDEB2919u, 0x8BBE5848u, 0x1532AFEBu };
    for (int m = 0; m < 3; ++m)
    {
        EXPECT_EQ(e.wobbleShared[m].phase, 0.0);
        // The generator state is pinned along with the drawn values, so a different seed or an
        // extra draw shows up here.
        EXPECT_EQ(e.wobbleShared[m].rng.state, states[m]);
        EXPECT_EQ(e.wobbleShared[m].previous, previous[m]) << m;
        EXPECT_EQ(e.wobbleShared[m].current, current[m]) << m;
    }
}

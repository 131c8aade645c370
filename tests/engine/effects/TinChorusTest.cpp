/*
 * Renders known signals through the chorus with efxtest::run() and compares the output with values
 * worked out from the delay time, the warm-up and the tone filter. Impulses show where the delayed
 * copy lands, sines show its phase and gain, and bitwise comparison shows what mix, reset and cut
 * steps must leave unchanged. The cases share no state: each builds its own chorus and calls
 * prepare() before rendering, save the one that leaves it out on purpose.
 */
#include "engine/effects/TinChorus.h"

#include "EffectDriver.h"
#include "support/AllocationCounter.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>

using efxtest::Knobs;
using efxtest::Stereo;

namespace
{
constexpr double pi = 3.14159265358979323846;

Knobs chorusKnobs(float rate, float depth, float width, float tone, float mix)
{
    Knobs k;
    k.value[0] = rate;
    k.value[1] = depth;
    k.value[2] = width;
    k.value[3] = tone;
    k.value[4] = mix;
    return k;
}

// The low-pass coefficient at the Tone knob's top (20 kHz, capped at 0.45 of the rate).
double topToneCoef(double rate)
{
    // The cap takes effect at 44.1 kHz, where 0.45 of the rate is 19845 Hz and the result about
    // 0.941. At 48 kHz it would be 21600 Hz, so 20 kHz stands.
    return 1.0 - std::exp(-2.0 * pi * std::min(20000.0, 0.45 * rate) / rate);
}

// Phase delay of the chorus's one-pole low-pass (coefficient g) at angular frequency w.
double onePoleDelay(double g, double w)
{
    // For y += g * (x - y) the phase lag is the angle of 1 - (1 - g) * exp(-iw); dividing by w
    // turns radians into samples, so w must not be 0.
    return std::atan2((1.0 - g) * std::sin(w), 1.0 - (1.0 - g) * std::cos(w)) / w;
}

class TinChorusRates : public ::testing::TestWithParam<double>
{
};
} // namespace

// The lengths fit 0.04 * rate + 4: at 48 kHz, 1920 + 4 = 1924. silentRun starts at the full
// length, so an unplayed line already counts as silent.
TEST(TinChorus, LinesAreSizedForFortyMilliseconds)
{
    const struct
    {
        double rate;
        int length;
    } cases[] = { { 44100.0, 1768 }, { 48000.0, 1924 }, { 96000.0, 3844 } };
    for (const auto& c : cases)
    {
        velt::TinChorus chorus;
        chorus.prepare(c.rate);
        EXPECT_EQ(chorus.length, c.length);
        EXPECT_EQ((int) chorus.lineL.size(), c.length);
        EXPECT_EQ((int) chorus.lineR.size(), c.length);
        EXPECT_EQ(chorus.silentRun, c.length);
    }
}

TEST_P(TinChorusRates, MixZeroLeavesTheInputBitIdentical)
{
    const double rate = GetParam();
    velt::TinChorus chorus;
    chorus.prepare(rate);
    Stereo io(20000);
    io.left = efxtest::noise(io.size(), 0.8f, 11);
    io.right = efxtest::noise(io.size(), 0.8f, 12);
    const Stereo input = io;
    // 7000 is no multiple of 32, so this run ends with a step of 24 samples and the next one
    // starts a new step there, with its pieces cut at 13.
    efxtest::run(chorus, io, chorusKnobs(0.9f, 1.0f, 0.3f, 0.2f, 0.0f), 120.0, 0, 7000, 0, 0.25f, 0.75f);
    chorus.reset();
    efxtest::run(chorus, io, chorusKnobs(0.2f, 0.6f, 1.0f, 1.0f, 0.0f), 120.0, 7000, (size_t) -1, 13);
    EXPECT_TRUE(efxtest::bitIdentical(io.left, input.left));
    EXPECT_TRUE(efxtest::bitIdentical(io.right, input.right));
}

TEST_P(TinChorusRates, DepthZeroDelaysAnImpulseByExactlySevenMilliseconds)
{
    const double rate = GetParam();
    const double delay = 7.0 * rate / 1000.0;
    const size_t at = 4096; // well after the line has filled with silence
    for (float width : { 0.0f, 1.0f })
    {
        velt::TinChorus chorus;
        chorus.prepare(rate);
        Stereo io(at + 2000);
        io.left[at] = 1.0f;
        io.right[at] = 1.0f;
        efxtest::run(chorus, io, chorusKnobs(0.7f, 0.0f, width, 1.0f, 1.0f));

        // The cubic read touches the impulse two samples before a fractional delay, on time for a whole one.
        const double whole = std::round(delay);
        // At 44.1 kHz the delay is 308.7 samples, so the first output comes 308 - 1 = 307 samples
        // after the impulse. At 48 kHz it is exactly 336, where the cubic's neighbours have no
        // weight.
        const size_t first = at + (std::fabs(delay - whole) < 1e-9 ? (size_t) whole : (size_t) std::floor(delay) - 1);
        for (size_t i = 0; i < first; ++i)
            ASSERT_EQ(io.left[i], 0.0f) << "sample " << i;
        EXPECT_NE(io.left[first], 0.0f);
        EXPECT_TRUE(efxtest::bitIdentical(io.left, io.right)) << "Width must not matter at Depth 0";
        if (std::fabs(delay - whole) < 1e-9)
        {
            EXPECT_NEAR(io.left[first], topToneCoef(rate), 1e-6);
        }
    }

    // The same delay seen as the phase of a low tone, corrected for the low-pass.
    velt::TinChorus chorus;
    chorus.prepare(rate);
    const double hz = 50.0;
    Stereo io((size_t) (rate * 0.6));
    io.left = efxtest::sine(io.size(), hz, rate);
    io.right = io.left;
    const Stereo input = io;
    efxtest::run(chorus, io, chorusKnobs(0.3f, 0.0f, 0.5f, 1.0f, 1.0f));
    const double g = topToneCoef(rate);
    const double expected = delay + onePoleDelay(g, 2.0 * pi * hz / rate);
    // The window starts well after the warm-up and spans 20 whole periods. One period is 20 ms,
    // longer than the 7 ms delay, so the phase cannot be off by a whole turn.
    const size_t from = (size_t) (rate * 0.1), to = from + (size_t) (rate * 0.4);
    EXPECT_NEAR(efxtest::phaseDelay(input.left, io.left, hz, rate, from, to), expected, 0.01);
}

TEST_P(TinChorusRates, AfterAResetTheCopyFadesInBetweenElevenAndSixteenMilliseconds)
{
    const double rate = GetParam();
    // At Depth 0 the copy lags half a period of this tone, so the output is (1 - 2w) times the input
    // while the warm-up gain w rises.
    const double hz = 1000.0 / 14.0;
    velt::TinChorus chorus;
    chorus.prepare(rate);
    const size_t resetAt = 4800;
    Stereo io(resetAt + (size_t) (rate * 0.05));
    io.left = efxtest::sine(io.size(), hz, rate, 0.5f);
    io.right = io.left;
    const Stereo input = io;
    const Knobs knobs = chorusKnobs(0.5f, 0.0f, 0.8f, 1.0f, 1.0f);
    efxtest::run(chorus, io, knobs, 120.0, 0, resetAt);
    chorus.reset();
    efxtest::run(chorus, io, knobs, 120.0, resetAt, (size_t) -1, 7);

    const double ms = rate / 1000.0;
    for (size_t n = 0; resetAt + n < io.size(); ++n)
    {
        const float in = input.left[resetAt + n], out = io.left[resetAt + n];
        if ((double) n <= 11.0 * ms)
        {
            ASSERT_EQ(out, in) << "dry until 11 ms, sample " << n;
            continue;
        }
        // Near the zero crossings the ratio out / in would magnify tiny errors.
        if (std::fabs(in) < 0.3f)
            continue;
        // At 13.5 ms w is 0.5 and the input cancels against its inverted copy; from 16 ms on the
        // output is the inverted input.
        const double w = std::min(1.0, ((double) n - 11.0 * ms) / (5.0 * ms));
        ASSERT_NEAR(out / in, 1.0 - 2.0 * w, 0.03) << "sample " << n;
    }
}

TEST_P(TinChorusRates, TheDelayStaysBetweenSevenAndElevenMilliseconds)
{
    const double rate = GetParam();
    const double ms = rate / 1000.0;
    for (float rateKnob : { 0.0f, 0.6f, 1.0f })
    {
        velt::TinChorus chorus;
        chorus.prepare(rate);
        const size_t spacing = (size_t) (30.0 * ms);
        Stereo io(spacing * 60);
        // 2048 samples are 21 ms even at 96 kHz, past the 16 ms of warm-up. The loop bound leaves
        // a full spacing after the last impulse, so its echo is never cut off.
        for (size_t at = 2048; at + spacing < io.size(); at += spacing)
            io.left[at] = io.right[at] = 1.0f;
        const Stereo input = io;
        efxtest::run(chorus, io, chorusKnobs(rateKnob, 1.0f, 1.0f, 1.0f, 1.0f));
        for (size_t at = 2048; at + spacing < io.size(); at += spacing)
        {
            // Every echo lies inside the window (with the cubic's reach and the short filter tail).
            const size_t lo = at + (size_t) (7.0 * ms) - 2, hi = at + (size_t) (11.0 * ms) + 24;
            for (const auto* ch : { &io.left, &io.right })
            {
                const double inside = efxtest::energy(*ch, lo, hi);
                const double all = efxtest::energy(*ch, at, at + spacing);
                // Without an echo the ratio below would be 0 / 0. At Mix 1 the ratio also shows
                // that the dry impulse is gone, since it would count in `all` but lie before `lo`.
                EXPECT_GT(inside, 0.0);
                EXPECT_GT(inside / all, 1.0 - 1e-9) << "echo of the impulse at " << at;
            }
        }
    }
}

TEST_P(TinChorusRates, WidthMovesTheTwoSidesApart)
{
    const double rate = GetParam();
    auto render = [rate](float width) {
        velt::TinChorus chorus;
        chorus.prepare(rate);
        Stereo io((size_t) (rate * 0.5));
        io.left = efxtest::noise(io.size(), 0.5f, 3);
        io.right = io.left;
        efxtest::run(chorus, io, chorusKnobs(0.6f, 1.0f, width, 0.8f, 0.5f));
        return io;
    };
    const Stereo narrow = render(0.0f);
    EXPECT_TRUE(efxtest::bitIdentical(narrow.left, narrow.right));
    const Stereo wide = render(1.0f);
    std::vector<float> diff(wide.size());
    for (size_t i = 0; i < diff.size(); ++i)
        diff[i] = wide.left[i] - wide.right[i];
    EXPECT_GT(murktest::rms(diff), 0.05 * murktest::rms(wide.left));
}

TEST_P(TinChorusRates, ResetPlaysLikeAFreshlyPreparedChorus)
{
    const double rate = GetParam();
    const Knobs knobs = chorusKnobs(0.8f, 0.7f, 0.6f, 0.5f, 0.6f);
    Stereo program(6000);
    program.left = efxtest::noise(program.size(), 0.7f, 21);
    program.right = efxtest::noise(program.size(), 0.7f, 22);

    Stereo b, a;
    // The helper fills the fresh run first, so b is fresh and a is after the reset. The second run
    // is cut at 5, so the equality covers split steps too.
    efxtest::playFreshAndAfterReset<velt::TinChorus>(rate, program, knobs, knobs, 0.2, 5, b, a);
    EXPECT_TRUE(efxtest::bitIdentical(a.left, b.left));
    EXPECT_TRUE(efxtest::bitIdentical(a.right, b.right));
}

TEST_P(TinChorusRates, SilenceStaysSilentAndSoundAfterItIsChorused)
{
    const double rate = GetParam();
    velt::TinChorus chorus;
    chorus.prepare(rate);
    Stereo io(30000);
    for (size_t i = 0; i < 3000; ++i)
        io.left[i] = io.right[i] = 0.5f * (float) std::sin(0.05 * (double) i);
    // The silence lasts 22000 samples, more than five times the longest line of 3844.
    const size_t soundAgain = 25000;
    io.left[soundAgain] = io.right[soundAgain] = 1.0f;
    efxtest::run(chorus, io, chorusKnobs(0.5f, 0.0f, 0.5f, 1.0f, 1.0f));
    // Long after the tone, the line has emptied: the output is exactly silent.
    for (size_t i = 3000 + (size_t) (rate * 0.03); i < soundAgain; ++i)
        ASSERT_EQ(io.left[i], 0.0f) << i;
    // The range leaves out the dry impulse, so only its echo 7 ms later can reach this level. A
    // warm-up that began again with the impulse would still mute the copy at that moment.
    EXPECT_GT(murktest::peak(io.left, soundAgain + 1, io.size()), 0.5);
}

TEST(TinChorus, AnUnpreparedChorusPassesTheSignal)
{
    velt::TinChorus chorus;
    Stereo io(512);
    io.left = efxtest::noise(io.size(), 0.5f, 9);
    io.right = efxtest::noise(io.size(), 0.5f, 10);
    const Stereo input = io;
    efxtest::run(chorus, io, chorusKnobs(0.5f, 0.5f, 0.5f, 0.5f, 1.0f));
    chorus.reset();
    EXPECT_TRUE(efxtest::bitIdentical(io.left, input.left));
    EXPECT_TRUE(efxtest::bitIdentical(io.right, input.right));
}

TEST(TinChorus, KnobsOutsideTheRangeOrNaNStayFinite)
{
    velt::TinChorus chorus;
    chorus.prepare(48000.0);
    Stereo io(8000);
    io.left = efxtest::noise(io.size(), 0.5f, 4);
    io.right = io.left;
    // Rate and Tone are NaN, Depth and Mix lie above the range and Width below it. The peak limit
    // catches an unclamped Mix, which would scale the noise by 1e30.
    Knobs k = chorusKnobs(std::nanf(""), 7.0f, -3.0f, std::nanf(""), 1e30f);
    efxtest::run(chorus, io, k);
    EXPECT_TRUE(murktest::allFinite(io.left));
    EXPECT_TRUE(murktest::allFinite(io.right));
    EXPECT_LT(murktest::peak(io.left), 1.0);
}

TEST(TinChorus, VeryLowSampleRatesReadInsideTheLines)
{
    // Below about 550 Hz a 32-sample step is longer than the 40 ms line.
    for (double rate : { 100.0, 250.0, 400.0, 549.0 })
    {
        velt::TinChorus chorus;
        // At 100 Hz, 40 ms are only 4 samples, so the write position goes round the line more than
        // once within a step.
        chorus.prepare(rate);
        Stereo io(4000);
        for (size_t i = 0; i < io.size(); ++i)
            io.left[i] = io.right[i] = 0.5f;
        efxtest::run(chorus, io, chorusKnobs(1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
        EXPECT_TRUE(murktest::allFinite(io.left)) << rate;
        // A cubic read of a line holding 0 and 0.5 stays near that range.
        EXPECT_LT(murktest::peak(io.left), 0.75) << rate;
        EXPECT_LT(murktest::peak(io.right), 0.75) << rate;
    }
}

TEST(TinChorus, SetupProcessAndResetDoNotAllocate)
{
    velt::TinChorus chorus;
    chorus.prepare(96000.0);
    Stereo io(4096);
    io.left = efxtest::noise(io.size(), 0.5f, 4);
    io.right = io.left;
    // prepare() and the buffers come before the scope, so only rendering and reset() are counted.
    murktest::AllocationScope scope;
    efxtest::run(chorus, io, chorusKnobs(0.5f, 0.5f, 0.5f, 0.5f, 0.5f), 120.0, 0, (size_t) -1, 9);
    chorus.reset();
    efxtest::run(chorus, io, chorusKnobs(0.9f, 0.1f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(scope.count(), 0u);
}

// 44.1 kHz makes 7 ms a fractional delay and the other rates a whole one (336 and 672 samples), so
// both branches of the impulse test run.
INSTANTIATE_TEST_SUITE_P(Rates, TinChorusRates, ::testing::Values(44100.0, 48000.0, 96000.0));

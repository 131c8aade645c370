/*
 * Measures the DrippleCore echo from outside: where the repeats land, how loud and dark they
 * become, how the delay glides and how dry and wet blend. Knob values pass through efxtest::run,
 * which processes the buffer in place, while echoTimeMs is also called directly to check the tempo
 * arithmetic without audio. Impulses locate echoes to the sample, tones reveal pitch and phase,
 * and noise bursts show energy and brightness. A core needs prepare with a usable rate before it
 * produces echoes, and later run calls continue from its memory, which several tests use to change
 * a knob in mid-signal.
 */
#include "engine/effects/DripDelay.h"

#include "EffectDriver.h"
#include "engine/specs/ModuleSpecs.h"
#include "support/AllocationCounter.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using efxtest::Knobs;
using efxtest::Stereo;

namespace
{
// On a logarithmic scale from 20 ms to 2000 ms, the two end values in the echo test below, 500 ms
// is 25 times the start, so the knob stands at log(25) / log(100) = 0.69897.
constexpr float timeFor500ms = 0.6989700043360187f;

// Takes Sync as a choice from 0 to 11 and spreads it over the knob's 0 to 1: choice 5 becomes 5 /
// 11 = 0.4545. Choice 0 turns sync off and leaves the Time knob in charge.
Knobs dripKnobs(float time, int sync, float feedback, float tone, float wobble, float mix)
{
    Knobs k;
    k.value[0] = time;
    k.value[1] = (float) sync / 11.0f;
    k.value[2] = feedback;
    k.value[3] = tone;
    k.value[4] = wobble;
    k.value[5] = mix;
    return k;
}

double timeKnobMs(float knob)
{
    return velt::knobPhysical(velt::drippleSpec().knobs[0], knob);
}

// Returns the earliest of equal peaks, and from itself when the stretch is silent. The end is
// clipped to the buffer, but from must be a valid index.
size_t argMaxAbs(const std::vector<float>& x, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < to && i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best]))
            best = i;
    return best;
}

// Brightness of a stretch: energy of the first difference against the energy itself.
double brightness(const std::vector<float>& x, size_t from, size_t to)
{
    double d = 0.0, e = 0.0;
    // Starts one sample late so that x[i - 1] stays inside the stretch, even when from is 0.
    for (size_t i = from + 1; i < to; ++i)
    {
        const double dx = (double) x[i] - x[i - 1];
        d += dx * dx;
        e += (double) x[i] * x[i];
    }
    return d / e;
}

class DripDelayRates : public ::testing::TestWithParam<double>
{
};
} // namespace

// Two seconds at 48 kHz are 96000 samples; the remaining 232, a little under 5 ms, leave room for
// the modulated read point when the delay is at its longest.
TEST(DripDelay, MemoriesHoldTwoSecondsAndTheWobble)
{
    const struct
    {
        double rate;
        int length;
    } cases[] = { { 44100.0, 88414 }, { 48000.0, 96232 }, { 96000.0, 192460 } };
    for (const auto& c : cases)
    {
        qzfx::DrippleCore core;
        core.prepare(c.rate);
        EXPECT_EQ(core.length, c.length);
        EXPECT_EQ((int) core.memL.size(), c.length);
        EXPECT_EQ((int) core.memR.size(), c.length);
    }
}

// A synced time that exceeds 2000 ms is halved until it fits rather than cut to the limit, which
// keeps it in step with the beat. Four bars at 120 bpm are 16 * 500 = 8000 ms, then 4000, then
// 2000, and 2000 itself is allowed.
TEST(DripDelay, SyncedTimesFollowTheHostTempoAndFallBackByOctaves)
{
    const struct
    {
        int sync;
        double bpm;
        double ms;
    } cases[] = {
        { 5, 120.0, 500.0 },                  // 1/4
        { 1, 120.0, 2000.0 },                 // 4 bars: 8000 ms halved twice
        { 1, 60.0, 2000.0 },                  // 16000 ms halved three times
        { 3, 90.0, 1333.3333333333333 },      // 1 bar: 2666.7 ms halved once
        { 10, 133.0, 60000.0 / 3.0 / 133.0 }, // 1/8T
        { 8, 240.0, 31.25 },                  // 1/32
    };
    for (const auto& c : cases)
        EXPECT_NEAR(qzfx::DrippleCore::echoTimeMs(0.3f, (float) c.sync / 11.0f, c.bpm), c.ms, 1e-9)
            << "sync " << c.sync << " at " << c.bpm;
    // Sync off, or no usable tempo: the Time knob.
    for (double bpm : { 120.0, 0.0, -90.0, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_DOUBLE_EQ(qzfx::DrippleCore::echoTimeMs(0.3f, bpm == 120.0 ? 0.0f : 5.0f / 11.0f, bpm),
                         timeKnobMs(0.3f));
}

// Covers free and synced times at both ends of the range, with fractional delays in between. Left
// and right get impulses of opposite sign, and the peak search works on magnitude.
TEST_P(DripDelayRates, TheFirstEchoComesAtExactlyTheSetTime)
{
    const double rate = GetParam();
    const size_t at = 1000;
    const struct
    {
        Knobs knobs;
        double bpm;
        double ms;
    } cases[] = {
        { dripKnobs(0.0f, 0, 0.0f, 0.6f, 0.0f, 1.0f), 120.0, 20.0 },
        { dripKnobs(timeFor500ms, 0, 0.0f, 0.6f, 0.0f, 1.0f), 120.0, timeKnobMs(timeFor500ms) },
        { dripKnobs(0.37f, 0, 0.5f, 0.2f, 0.0f, 1.0f), 120.0, timeKnobMs(0.37f) },
        { dripKnobs(1.0f, 0, 0.0f, 0.6f, 0.0f, 1.0f), 120.0, 2000.0 },
        { dripKnobs(0.1f, 5, 0.0f, 0.6f, 0.0f, 1.0f), 120.0, 500.0 },   // 1/4 at 120
        { dripKnobs(0.1f, 7, 0.3f, 0.6f, 0.0f, 1.0f), 97.0, 60000.0 / 4.0 / 97.0 }, // 1/16 at 97
        { dripKnobs(0.1f, 1, 0.0f, 0.6f, 0.0f, 1.0f), 120.0, 2000.0 },  // 4 bars at 120
    };
    for (const auto& c : cases)
    {
        const double delay = c.ms * 0.001 * rate;
        qzfx::DrippleCore core;
        core.prepare(rate);
        // The buffer ends 600 samples after the first echo. In the cases with feedback the delay
        // is far longer than that, so a second echo cannot enter the peak search.
        Stereo io(at + (size_t) delay + 600);
        io.left[at] = 0.5f;
        io.right[at] = -0.5f;
        efxtest::run(core, io, c.knobs, c.bpm);
        const size_t peak = at + (size_t) std::llround(delay);
        EXPECT_EQ(argMaxAbs(io.left, at + 1, io.size()), peak) << c.ms << " ms";
        // Rounding to the nearest sample is right for fractional delays too, because the
        // interpolation gives the greatest weight to the closer neighbour.
        EXPECT_EQ(argMaxAbs(io.right, at + 1, io.size()), peak) << c.ms << " ms";
        // Nothing reaches the output before the echo's interpolation taps.
        EXPECT_EQ(murktest::peak(io.left, at + 1, peak - 2), 0.0);
        // Only a whole number of samples returns the stored value unchanged; in between,
        // interpolation spreads the impulse over several samples. The clip curve x * (27 + x * x)
        // / (27 + 9 * x * x) turns 0.5 into 0.5 * 27.25 / 29.25 = 0.4658.
        if (std::fabs(delay - std::round(delay)) < 1e-6)
        {
            EXPECT_NEAR(io.left[peak], 0.5 * (27.0 + 0.25) / (27.0 + 9.0 * 0.25), 1e-6); // the clipped impulse
        }
    }

    // The same delay seen as the phase of a low tone through the dry-free output.
    qzfx::DrippleCore core;
    core.prepare(rate);
    const float knob = 0.41f;
    const double delay = timeKnobMs(knob) * 0.001 * rate;
    Stereo io((size_t) (rate * 1.0));
    // The level is kept at 0.02 so that the clip curve is practically straight and adds no
    // distortion to the phase reading.
    io.left = efxtest::sine(io.size(), 60.0, rate, 0.02f);
    io.right = io.left;
    const Stereo input = io;
    efxtest::run(core, io, dripKnobs(knob, 0, 0.0f, 0.6f, 0.0f, 1.0f));
    const double measured = efxtest::phaseDelay(input.left, io.left, 60.0, rate, (size_t) (rate * 0.4), io.size());
    // Phase cannot tell delays apart that differ by whole periods, 800 samples at 48 kHz, so the
    // remainder takes those out and leaves the true error, which must be within a hundredth of a
    // sample.
    EXPECT_NEAR(std::remainder(measured - delay, rate / 60.0), 0.0, 0.01);
}

// Each window spans the burst and 20 ms of smearing, about 24 ms in all, well short of the 150 ms
// between echoes, so no window catches its neighbour.
TEST_P(DripDelayRates, LaterEchoesAreQuieterAndDarker)
{
    const double rate = GetParam();
    // 150 ms is a whole number of samples at every rate tested, so the first echo is not interpolated.
    const float knob = (float) velt::knobNormalised(velt::drippleSpec().knobs[0], 150.0);
    const size_t delay = (size_t) std::llround(timeKnobMs(knob) * 0.001 * rate);
    const size_t burst = (size_t) (0.004 * rate);
    qzfx::DrippleCore core;
    core.prepare(rate);
    Stereo io(delay * 7);
    const auto n = efxtest::noise(burst, 0.2f, 77);
    std::copy(n.begin(), n.end(), io.left.begin());
    std::copy(n.begin(), n.end(), io.right.begin());
    efxtest::run(core, io, dripKnobs(knob, 0, 0.9f, 0.35f, 0.0f, 1.0f));

    // The huge start values let the first echo pass both comparisons; from the second on, every
    // repeat must lose energy and at least 5 percent of its brightness.
    double lastEnergy = 1e30, lastBright = 1e30;
    for (int echo = 1; echo <= 5; ++echo)
    {
        const size_t from = (size_t) echo * delay - 4, to = (size_t) echo * delay + burst + (size_t) (0.02 * rate);
        const double e = efxtest::energy(io.left, from, to);
        const double b = brightness(io.left, from, to);
        EXPECT_LT(e, lastEnergy) << "echo " << echo;
        EXPECT_LT(b, lastBright * (echo == 1 ? 1.0 : 0.95)) << "echo " << echo;
        EXPECT_GT(e, 0.0);
        lastEnergy = e;
        lastBright = b;
    }
    // The first echo is the burst itself, at full bandwidth.
    EXPECT_NEAR(brightness(io.left, delay, delay + burst), brightness(n, 0, burst), 0.05 * brightness(n, 0, burst));
}

// Drives the loop with noise six times full scale at full feedback. Mix is full as well, so the
// loud dry input is absent and the peak limits apply to the echoes alone. A cubic read halfway
// between samples with weights of -1/16, 9/16, 9/16 and -1/16 can reach at most 20/16 = 1.25 from
// clipped samples.
TEST_P(DripDelayRates, TheLoopStaysBoundedAtFullFeedbackAndLoudInput)
{
    const double rate = GetParam();
    qzfx::DrippleCore core;
    core.prepare(rate);
    const size_t n = (size_t) (rate * 3.0);
    Stereo io(n);
    io.left = efxtest::noise(n, 6.0f, 5);
    io.right = efxtest::noise(n, 6.0f, 6);
    for (size_t i = n / 2; i < n; ++i)
        io.left[i] = io.right[i] = 0.0f;
    efxtest::run(core, io, dripKnobs(0.05f, 0, 1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(murktest::allFinite(io.left));
    EXPECT_TRUE(murktest::allFinite(io.right));
    // The memories hold clipped samples; the cubic read overshoots them by at most a quarter.
    EXPECT_LE(murktest::peak(io.left), 1.25);
    EXPECT_LE(murktest::peak(io.right), 1.25);
    // After the input stops the repeats die away.
    const size_t tail = n - (size_t) (rate * 0.2);
    EXPECT_LT(murktest::rms(io.left, tail, n), 0.5 * murktest::rms(io.left, n / 2, n / 2 + (size_t) (rate * 0.2)));
}

// A wrong delay here would put the read point outside the memory, so the tempos include both
// infinities, NaN and numbers near the limits of double.
TEST_P(DripDelayRates, ExtremeHostTemposKeepTheReadPointInsideTheLine)
{
    const double rate = GetParam();
    const double inf = std::numeric_limits<double>::infinity();
    // Dividing 60000 by the smallest denormal overflows to infinity, which no number of halvings
    // brings below 2000, so that tempo tests more than the octave fallback does.
    const double tempos[] = { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e9, 1e300,
                              1e-9, 1e-300, std::numeric_limits<double>::denorm_min(), 999.0, 20.0 };
    for (double bpm : tempos)
    {
        for (int sync : { 1, 8, 11 })
        {
            const double ms = qzfx::DrippleCore::echoTimeMs(0.5f, (float) sync / 11.0f, bpm);
            // Written so that NaN fails too, since both comparisons are false for it.
            EXPECT_TRUE(ms >= 0.0 && ms <= 2000.0) << bpm << " bpm, sync " << sync << ": " << ms;

            qzfx::DrippleCore core;
            core.prepare(rate);
            Stereo io((size_t) (rate * 0.3));
            io.left = efxtest::noise(io.size(), 2.0f, 1 + (uint32_t) sync);
            io.right = efxtest::noise(io.size(), 2.0f, 2 + (uint32_t) sync);
            const Knobs knobs = dripKnobs(0.5f, sync, 1.0f, 1.0f, 1.0f, 1.0f);
            efxtest::run(core, io, knobs, bpm, 0, io.size() / 2, 11);
            // Returns to an ordinary tempo in the middle of the signal, so the read point also has
            // to travel from the extreme delay to a normal one within bounds.
            efxtest::run(core, io, knobs, 120.0, io.size() / 2);
            EXPECT_TRUE(murktest::allFinite(io.left)) << bpm;
            EXPECT_LE(murktest::peak(io.left), 1.25) << bpm;
            EXPECT_LE(murktest::peak(io.right), 1.25) << bpm;
        }
    }

    // A tempo so fast that the synced time is next to nothing: the echo comes three samples late,
    // from what was just written, never from the far end of the memory.
    for (double bpm : { 1e9, inf })
    {
        qzfx::DrippleCore core;
        core.prepare(rate);
        Stereo io(4000);
        io.left[2000] = io.right[2000] = 0.5f;
        efxtest::run(core, io, dripKnobs(0.5f, 11, 0.0f, 1.0f, 0.0f, 1.0f), bpm);
        EXPECT_EQ(argMaxAbs(io.left, 2001, io.size()), 2003u) << bpm;
        // With no feedback and no wobble the impulse is heard once; anything later would be a
        // second read of the same sample or old memory.
        EXPECT_EQ(murktest::peak(io.left, 2004, io.size()), 0.0) << bpm;
    }
}

// The read point advances by 1 - 0.5 = 0.5 samples per sample while the delay grows, which turns
// 1000 Hz into 500 Hz. Going from 100 to 1000 ms at that pace takes about 1.8 s, so the
// measurement 0.3 s after the change lies well inside the glide and the last 0.1 s of the 4 s
// buffer lies after it.
TEST_P(DripDelayRates, TurningTimeGlidesTheRepeatsLikeTape)
{
    const double rate = GetParam();
    qzfx::DrippleCore core;
    core.prepare(rate);
    const size_t change = (size_t) (rate * 0.5);
    Stereo io((size_t) (rate * 4.0));
    io.left = efxtest::sine(io.size(), 1000.0, rate, 0.1f);
    io.right = io.left;
    const float t100 = (float) velt::knobNormalised(velt::drippleSpec().knobs[0], 100.0);
    const float t1000 = (float) velt::knobNormalised(velt::drippleSpec().knobs[0], 1000.0);
    efxtest::run(core, io, dripKnobs(t100, 0, 0.0f, 1.0f, 0.0f, 1.0f), 120.0, 0, change);
    efxtest::run(core, io, dripKnobs(t1000, 0, 0.0f, 1.0f, 0.0f, 1.0f), 120.0, change);
    const size_t w = (size_t) (rate * 0.1);
    // Before the change: the tone. While the delay grows by half a sample per sample: half the pitch.
    EXPECT_NEAR(murktest::estimateFrequency(io.left, rate, 100.0, 3000.0, change - w, change), 1000.0, 5.0);
    const size_t gliding = change + (size_t) (rate * 0.3);
    EXPECT_NEAR(murktest::estimateFrequency(io.left, rate, 100.0, 3000.0, gliding, gliding + w), 500.0, 5.0);
    // Settled on the new time: the tone again.
    EXPECT_NEAR(murktest::estimateFrequency(io.left, rate, 100.0, 3000.0, io.size() - w, io.size()), 1000.0, 5.0);
}

// Both sides receive the same tone, so any difference between the outputs must come from their
// read points. Without wobble these have to agree to the last bit.
TEST_P(DripDelayRates, WobbleMovesTheTwoSidesApartAndZeroWobbleHoldsStill)
{
    const double rate = GetParam();
    auto render = [rate](float wobble) {
        qzfx::DrippleCore core;
        core.prepare(rate);
        Stereo io((size_t) (rate * 1.5));
        io.left = efxtest::sine(io.size(), 800.0, rate, 0.1f);
        io.right = io.left;
        efxtest::run(core, io, dripKnobs(0.2f, 0, 0.0f, 1.0f, wobble, 1.0f));
        return io;
    };
    const Stereo still = render(0.0f);
    EXPECT_TRUE(efxtest::bitIdentical(still.left, still.right));
    const Stereo wobbly = render(1.0f);
    std::vector<float> diff(wobbly.size());
    for (size_t i = 0; i < diff.size(); ++i)
        diff[i] = wobbly.left[i] - wobbly.right[i];
    // Only the second half is measured, long after the first echoes have arrived, so the start of
    // the sound plays no part.
    EXPECT_GT(murktest::rms(diff, wobbly.size() / 2), 0.02);
}

// Feedback and wobble stay active to keep the repeats busy behind a closed mix; a wet gain that is
// merely small, or a dry gain slightly off one, would change bits.
TEST_P(DripDelayRates, MixZeroLeavesTheInputBitIdentical)
{
    const double rate = GetParam();
    qzfx::DrippleCore core;
    core.prepare(rate);
    Stereo io((size_t) (rate * 0.5));
    io.left = efxtest::noise(io.size(), 0.9f, 3);
    io.right = efxtest::noise(io.size(), 0.9f, 4);
    const Stereo input = io;
    efxtest::run(core, io, dripKnobs(0.1f, 0, 0.9f, 0.5f, 0.7f, 0.0f), 120.0, 0, (size_t) -1, 9, 0.2f, 0.9f);
    EXPECT_TRUE(efxtest::bitIdentical(io.left, input.left));
    EXPECT_TRUE(efxtest::bitIdentical(io.right, input.right));
}

// Wobble is zero, so the two sides have no moving read points and the render after the wipe can be
// compared with the fresh one sample by sample over its full length. High feedback keeps a long
// tail in which old content would be heard.
TEST_P(DripDelayRates, ResetAndTheSilenceWipePlayLikeAFreshlyPreparedCore)
{
    const double rate = GetParam();
    const Knobs knobs = dripKnobs(0.3f, 0, 0.85f, 0.7f, 0.0f, 0.6f);
    Stereo program((size_t) (rate * 0.8));
    program.left = efxtest::noise(program.size(), 0.6f, 8);
    program.right = efxtest::sine(program.size(), 440.0, rate);
    for (size_t i = program.size() / 4; i < program.size(); ++i)
        program.left[i] = program.right[i] = 0.0f;

    // Reset after loud playing: the old memory must not be heard.
    Stereo expected, afterReset;
    efxtest::playFreshAndAfterReset<qzfx::DrippleCore>(rate, program, knobs, knobs, 2.5, 17, expected, afterReset);
    EXPECT_TRUE(efxtest::bitIdentical(afterReset.left, expected.left));
    EXPECT_TRUE(efxtest::bitIdentical(afterReset.right, expected.right));

    // A long silence wipes the memory: what follows sounds like a fresh start.
    qzfx::DrippleCore quiet;
    quiet.prepare(rate);
    efxtest::playThenFallSilent(quiet, rate, knobs, 0.5, 20.0);
    // The comparison after it is only meaningful if the silence really led to a wiped memory.
    EXPECT_TRUE(quiet.clean);
    Stereo afterWipe = program;
    efxtest::run(quiet, afterWipe, knobs);
    // The write position differs from the fresh core's, which moves the read fraction by rounding only.
    EXPECT_LT(efxtest::maxDifference(afterWipe.left, expected.left), 1e-5);
    EXPECT_LT(efxtest::maxDifference(afterWipe.right, expected.right), 1e-5);
}

// NaN belongs in this list because a check such as rate <= 0 is false for it and would let it
// through. Mix is full, so unchanged output means that the core did not process at all.
TEST(DripDelay, AnUnpreparedCorePassesTheSignal)
{
    for (double rate : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN() })
    {
        qzfx::DrippleCore core;
        core.prepare(rate);
        Stereo io(256);
        io.left = efxtest::noise(io.size(), 0.5f, 9);
        io.right = io.left;
        const Stereo input = io;
        efxtest::run(core, io, dripKnobs(0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f));
        EXPECT_TRUE(efxtest::bitIdentical(io.left, input.left));
    }
}

TEST(DripDelay, SetupProcessAndResetDoNotAllocate)
{
    qzfx::DrippleCore core;
    core.prepare(96000.0);
    Stereo io(8192);
    io.left = efxtest::noise(io.size(), 0.5f, 4);
    io.right = io.left;
    // Starts counting after prepare has sized the memories. The two runs use a synced and then a
    // free time, so both ways of finding the delay, the change between them and reset must do
    // without the heap.
    murktest::AllocationScope scope;
    efxtest::run(core, io, dripKnobs(0.2f, 3, 0.5f, 0.5f, 0.5f, 0.5f), 133.0, 0, (size_t) -1, 9);
    core.reset();
    efxtest::run(core, io, dripKnobs(0.9f, 0, 0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(scope.count(), 0u);
}

// Each DripDelayRates test runs at these three rates, which is why their lengths and positions are
// derived from the rate instead of being fixed.
INSTANTIATE_TEST_SUITE_P(Rates, DripDelayRates, ::testing::Values(44100.0, 48000.0, 96000.0));

TEST(DripDelay, MixBlendsWithEqualPowerAndRampsOverOneStep)
{
    const double rate = 48000.0;
    const double halfPower = std::cos(3.14159265358979323846 / 4.0);
    {
        qzfx::DrippleCore core;
        core.prepare(rate);
        Stereo io(6000);
        io.left[100] = io.right[100] = 0.5f;
        efxtest::run(core, io, dripKnobs(0.0f, 0, 0.0f, 0.6f, 0.0f, 0.5f)); // 20 ms: 960 samples
        // Sample 100 holds the dry impulse alone, 0.5 * 0.7071 = 0.3536. The echo 960 samples
        // later has passed the clip curve as well and comes to 0.7071 * 0.4658 = 0.3294.
        EXPECT_NEAR(io.left[100], 0.5 * halfPower, 1e-6);
        EXPECT_NEAR(io.left[100 + 960], halfPower * 0.5 * (27.0 + 0.25) / (27.0 + 9.0 * 0.25), 1e-6);
    }
    // Mix jumps from 0 to 1 at a step boundary: the dry gain glides across that step and reaches its new
    // value on the step's last sample (the repeats are still far away).
    qzfx::DrippleCore core;
    core.prepare(rate);
    Stereo io(128);
    std::fill(io.left.begin(), io.left.end(), 0.5f);
    io.right = io.left;
    efxtest::run(core, io, dripKnobs(1.0f, 0, 0.0f, 0.6f, 0.0f, 0.0f), 120.0, 0, 64);
    // Starts at sample 64, a multiple of the 32-sample step, so the new Mix takes effect with a
    // whole step ahead of it.
    efxtest::run(core, io, dripKnobs(1.0f, 0, 0.0f, 0.6f, 0.0f, 1.0f), 120.0, 64, 128, 10);
    for (int j = 0; j < 64; ++j)
        ASSERT_EQ(io.left[(size_t) j], 0.5f);
    for (int j = 0; j < 32; ++j)
    {
        // Counting from j + 1 puts the end of the ramp on the last sample of the step: the first
        // one is already down to 31/32 of the dry level, 0.484, the sixteenth is at half, and the
        // last is at zero.
        const double s = (j + 1) / 32.0;
        const double dry = 1.0 + s * (std::cos(3.14159265358979323846 / 2.0) - 1.0);
        EXPECT_NEAR(io.left[64 + (size_t) j], 0.5 * dry, 1e-7) << j;
    }
    // Sample 100 lies in the following step, which ended its ramp at 95, so the dry gain must have
    // stayed down. The tolerance covers a cosine of pi / 2 that does not come out as exactly zero.
    EXPECT_NEAR(io.left[100], 0.0, 1e-7);
}

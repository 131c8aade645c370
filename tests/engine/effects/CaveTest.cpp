/*
 * Renders noise bursts, single impulses and tones through CaveCore and measures what comes out:
 * decay time, treble loss, arrival times, level and bit equality with the input. A test builds a
 * core, calls prepare with the sample rate, and lets efxtest::run turn four knob values into
 * settings and process the Stereo buffer in place, so a copy of the input is kept wherever the two
 * are compared. Successive run calls on one core carry its memories on. Tests that read the core's
 * own fields check sizes and start phases, which sound alone would not reveal.
 */
#include "engine/effects/Cave.h"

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
// The slot order must match the knob order of the module spec: decayKnobSeconds reads knobs[1] of
// that spec for the value stored here in value[1].
Knobs caveKnobs(float size, float decay, float damping, float mix)
{
    Knobs k;
    k.value[0] = size;
    k.value[1] = decay;
    k.value[2] = damping;
    k.value[3] = mix;
    return k;
}

// The spec gives milliseconds, so the division yields the seconds that rt60 also returns and the
// two can be compared directly.
double decayKnobSeconds(float knob)
{
    return velt::knobPhysical(velt::cavepuddingSpec().knobs[1], knob) / 1000.0;
}

// Reverberation time from the Schroeder integral of the output energy, fitted between -5 and -35 dB.
double rt60(const Stereo& out, size_t from, double rate)
{
    const size_t n = out.size();
    std::vector<double> tail(n - from + 1, 0.0);
    // The test happens before the decrement, so the body runs from n - 1 down to from and also
    // ends properly when from is 0, where an unsigned i >= 0 would never fail. The extra last
    // entry stays zero and starts the sum.
    for (size_t i = n; i-- > from;)
        tail[i - from] = tail[i - from + 1] + (double) out.left[i] * out.left[i] + (double) out.right[i] * out.right[i];
    const double total = tail[0];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (size_t i = 0; i + 1 < tail.size(); ++i)
    {
        const double db = 10.0 * std::log10(tail[i] / total);
        // The first 5 dB are left out because early echoes shape them, and the part below -35 dB
        // because cutting the recording off bends the curve down there. Trailing silence gives
        // minus infinity and is dropped here too.
        if (db > -5.0 || db < -35.0)
            continue;
        const double t = (double) i / rate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++count;
    }
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx); // dB per second
    return -60.0 / slope;
}

// Compares with exact zero, so even the faintest leading interpolation tap counts as an arrival.
// Returns the size when nothing arrives, which the callers' upper limits then reject.
size_t firstNonZero(const std::vector<float>& x, size_t from)
{
    for (size_t i = from; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return i;
    return x.size();
}

class CaveRates : public ::testing::TestWithParam<double>
{
};
} // namespace

// Lengths are whole samples that grow with the rate: the longest line is 4519 samples at 48 kHz,
// about 94.1 ms, and 9033 at 96 kHz for the same time. All lines get the same longest length,
// whatever delay they are read at.
TEST(Cave, MemoriesAreSizedForTheLongestLineAndTheDiffusers)
{
    const struct
    {
        double rate;
        int line;
        int diffusers[4];
    } cases[] = { { 44100.0, 4152, { 210, 158, 234, 138 } },
                  { 48000.0, 4519, { 229, 172, 255, 150 } },
                  { 96000.0, 9033, { 458, 345, 510, 300 } } };
    for (const auto& c : cases)
    {
        qzfx::CaveCore cave;
        cave.prepare(c.rate);
        EXPECT_EQ(cave.lineLength, c.line);
        for (const auto& line : cave.lines)
            EXPECT_EQ((int) line.size(), c.line);
        for (int d = 0; d < 4; ++d)
        {
            EXPECT_EQ(cave.diffuserLength[d], c.diffusers[d]);
            EXPECT_EQ((int) cave.diffusers[d].size(), c.diffusers[d]);
        }
        // Eighths are exact in binary, so the start phases 0, 0.125 up to 0.875 can be compared
        // without a tolerance.
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(cave.lfoPhase[j], j / 8.0);
    }
}

// The trim is relative to 48 kHz, where 8 kHz lies at 2 pi * 8000 / 48000 = pi / 3 radians per
// sample; the same angle serves as the reference in the second check.
TEST(Cave, InterpolationTrimIsOneAtFortyEightKilohertz)
{
    qzfx::CaveCore cave;
    cave.prepare(48000.0);
    EXPECT_EQ(cave.interpTrim, 1.0);
    EXPECT_NEAR(qzfx::CaveCore::interpolatorPower(2.0 * 3.14159265358979323846 * 8000.0 / 48000.0),
                qzfx::CaveCore::interpolatorPower(3.14159265358979323846 / 3.0), 1e-15);
    // The interpolator loses more at 8 kHz the lower the rate, so the trim rises as the rate falls.
    cave.prepare(44100.0);
    EXPECT_GT(cave.interpTrim, 1.0);
    cave.prepare(96000.0);
    EXPECT_LT(cave.interpTrim, 1.0);
    EXPECT_GT(cave.interpTrim, 0.5);
}

// Bit equality demands a dry gain of exactly one and a wet gain of exactly zero, since any
// rounding in the blend would change some samples.
TEST_P(CaveRates, MixZeroLeavesTheInputBitIdentical)
{
    const double rate = GetParam();
    qzfx::CaveCore cave;
    cave.prepare(rate);
    Stereo io((size_t) (rate * 0.5));
    io.left = efxtest::noise(io.size(), 0.9f, 31);
    io.right = efxtest::noise(io.size(), 0.9f, 32);
    const Stereo input = io;
    efxtest::run(cave, io, caveKnobs(0.3f, 0.9f, 0.2f, 0.0f), 120.0, 0, io.size() / 2, 0, 0.1f, 0.6f);
    // Continues on the same core from the middle with very different Size, Decay and Damping, so
    // the reverb is already full and its settings move while it must stay inaudible.
    efxtest::run(cave, io, caveKnobs(1.0f, 0.1f, 1.0f, 0.0f), 120.0, io.size() / 2, (size_t) -1, 19);
    EXPECT_TRUE(efxtest::bitIdentical(io.left, input.left));
    EXPECT_TRUE(efxtest::bitIdentical(io.right, input.right));
}

// Runs both ends of Size because the loop gains have to make up for the line lengths: shorter
// lines are passed more often per second and need less loss on each pass for the same decay time.
TEST_P(CaveRates, ReverbTimeFollowsTheDecayKnob)
{
    const double rate = GetParam();
    for (float size : { 0.0f, 1.0f })
    {
        for (float knob : { 0.25f, 0.5f, 0.7f })
        {
            const double seconds = decayKnobSeconds(knob);
            qzfx::CaveCore cave;
            cave.prepare(rate);
            // The fit ends at -35 dB, reached after 35 / 60 = 0.58 of the decay time. Recording
            // 0.75 of it, down to about -45 dB, leaves room so the cut-off end hardly bends the
            // fitted part.
            Stereo io((size_t) (rate * (0.1 + seconds * 0.75)));
            const size_t at = 64;
            // A dull burst: the interpolated reads lose a little treble on every pass, which is not what
            // the decay gains are about.
            auto burst = efxtest::noise((size_t) (rate * 0.01), 0.5f, 3);
            double smooth = 0.0;
            // A one-pole lowpass whose state carries over from sample to sample; at 48 kHz each
            // step moves 6000 / 48000 = 0.125 of the way to the input.
            for (float& x : burst)
                x = (float) (smooth += (x - smooth) * (6000.0 / rate));
            for (size_t i = 0; i < burst.size(); ++i)
            {
                io.left[at + i] = burst[i];
                io.right[at + i] = -burst[i];
            }
            efxtest::run(cave, io, caveKnobs(size, knob, 0.0f, 1.0f));
            EXPECT_TRUE(murktest::allFinite(io.left));
            // Measuring starts 50 ms after the burst has ended, so the fit sees the decay and not
            // the build-up.
            const double measured = rt60(io, at + burst.size() + (size_t) (rate * 0.05), rate);
            EXPECT_NEAR(measured, seconds, 0.05 * seconds) << "Decay knob " << knob << ", Size " << size;
        }
    }
}

TEST_P(CaveRates, DampingMakesTheTrebleDieFirst)
{
    const double rate = GetParam();
    // Returns a ratio of two treble shares from the same render, so the colour of the burst and
    // any loss common to both moments cancel out and what remains is how much darker the tail
    // became.
    auto lateDarkening = [rate](float damping) {
        qzfx::CaveCore cave;
        cave.prepare(rate);
        Stereo io((size_t) (rate * 1.2));
        const auto burst = efxtest::noise((size_t) (rate * 0.01), 0.5f, 8);
        std::copy(burst.begin(), burst.end(), io.left.begin());
        std::copy(burst.begin(), burst.end(), io.right.begin());
        efxtest::run(cave, io, caveKnobs(0.6f, 0.6f, damping, 1.0f));
        // Treble share (first-difference energy over energy) late in the tail against early on.
        auto treble = [&](size_t from, size_t to) {
            double d = 0, e = 0;
            // Reads the sample before i, so from must be at least 1.
            for (size_t i = from; i < to; ++i)
            {
                const double dx = (double) io.left[i] - io.left[i - 1];
                d += dx * dx;
                e += (double) io.left[i] * io.left[i];
            }
            return d / e;
        };
        const size_t w = (size_t) (rate * 0.1);
        return treble(io.size() - w, io.size()) / treble((size_t) (rate * 0.1), (size_t) (rate * 0.1) + w);
    };
    const double none = lateDarkening(0.0f), full = lateDarkening(1.0f);
    EXPECT_LT(full, 0.5 * none);
}

// Smallest Size and longest Decay together put the loop gains closest to one, where a small excess
// per pass would build up fastest.
TEST_P(CaveRates, StaysBoundedAtTheLongestDecayAndSmallestSize)
{
    const double rate = GetParam();
    qzfx::CaveCore cave;
    cave.prepare(rate);
    const size_t loud = (size_t) (rate * 8.0), n = loud + (size_t) (rate * 2.0);
    Stereo io(n);
    const auto l = efxtest::noise(loud, 1.0f, 41), r = efxtest::noise(loud, 1.0f, 42);
    std::copy(l.begin(), l.end(), io.left.begin());
    std::copy(r.begin(), r.end(), io.right.begin());
    efxtest::run(cave, io, caveKnobs(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_TRUE(murktest::allFinite(io.left));
    EXPECT_TRUE(murktest::allFinite(io.right));
    const size_t s = (size_t) rate;
    // Under steady input the level settles instead of growing ...
    for (const auto* ch : { &io.left, &io.right })
    {
        // Compares the seventh with the eighth second of noise; the 3 percent allow for the random
        // level of the noise itself.
        EXPECT_LT(murktest::rms(*ch, loud - s, loud), 1.03 * murktest::rms(*ch, loud - 2 * s, loud - s));
        EXPECT_LT(murktest::peak(*ch), 20.0);
        // ... and once the input stops it only falls.
        double previous = murktest::rms(*ch, loud, loud + s / 2);
        // Walks the two silent seconds in half-second windows, each against the one before, so a
        // tail that swells again anywhere fails even if it ends quieter.
        for (size_t from = loud + s / 2; from + s / 2 <= n; from += s / 2)
        {
            const double now = murktest::rms(*ch, from, from + s / 2);
            EXPECT_LT(now, previous);
            previous = now;
        }
    }
}

TEST_P(CaveRates, SizeSetsTheFirstArrivalAndEachInputStartsOnItsOwnSide)
{
    const double rate = GetParam();
    for (float size : { 0.0f, 0.5f, 1.0f })
    {
        qzfx::CaveCore cave;
        cave.prepare(rate);
        Stereo io((size_t) (rate * 0.3));
        const size_t at = 100;
        io.left[at] = 1.0f;
        efxtest::run(cave, io, caveKnobs(size, 0.5f, 0.0f, 1.0f));
        const double scale = 0.8 * size + 0.2;
        const double ms = rate / 1000.0;
        // The left input reaches the left output through line 0, the shortest even line ...
        const double line0 = 41.3 * scale * ms, line1 = 47.9 * scale * ms, wobble = 0.35 * ms;
        // Starts one sample after the impulse, so a trace of dry signal on the impulse itself
        // cannot pass for the arrival.
        const size_t leftFirst = firstNonZero(io.left, at + 1);
        EXPECT_GE((double) (leftFirst - at), line0 - wobble - 3.0) << size;
        EXPECT_LE((double) (leftFirst - at), line0 + wobble + 1.0) << size;
        // ... and the right output only after the mixing has carried it into an odd line.
        const size_t rightFirst = firstNonZero(io.right, at);
        // Two lines are passed on this way, so the allowances for modulation and interpolation
        // count twice.
        EXPECT_GE((double) (rightFirst - at), line0 + line1 - 2.0 * wobble - 6.0) << size;
        EXPECT_LT(rightFirst, io.size()) << size;
    }
}

// The program falls silent after a fifth of its length, so most of the comparison runs over the
// bare tail, where leftovers from earlier playing would show.
TEST_P(CaveRates, ResetAndTheSilenceWipePlayLikeAFreshlyPreparedCore)
{
    const double rate = GetParam();
    const Knobs knobs = caveKnobs(0.7f, 0.35f, 0.4f, 0.5f);
    Stereo program((size_t) (rate * 0.6));
    program.left = efxtest::noise(program.size(), 0.6f, 18);
    program.right = efxtest::sine(program.size(), 330.0, rate);
    for (size_t i = program.size() / 5; i < program.size(); ++i)
        program.left[i] = program.right[i] = 0.0f;

    Stereo expected, afterReset;
    efxtest::playFreshAndAfterReset<qzfx::CaveCore>(rate, program, knobs, caveKnobs(0.2f, 0.9f, 0.0f, 1.0f), 1.5, 21,
                                                    expected, afterReset);
    EXPECT_TRUE(efxtest::bitIdentical(afterReset.left, expected.left));
    EXPECT_TRUE(efxtest::bitIdentical(afterReset.right, expected.right));

    qzfx::CaveCore quiet;
    quiet.prepare(rate);
    efxtest::playThenFallSilent(quiet, rate, knobs, 0.3, 8.0);
    // Confirms that the wipe really took place; without it the comparison below would test
    // something else.
    EXPECT_TRUE(quiet.clean);
    Stereo afterWipe = program;
    efxtest::run(quiet, afterWipe, knobs);
    // Positions and line phases differ from the fresh core's; the tail must not carry anything old.
    EXPECT_GT(murktest::rms(afterWipe.left), 0.0);
    const size_t preDelay = (size_t) (41.3 * (0.8 * 0.7 + 0.2) * rate / 1000.0 - 0.35 * rate / 1000.0 - 3.0);
    for (size_t i = 0; i < preDelay; ++i)
        ASSERT_EQ(afterWipe.left[i], expected.left[i]) << i;
}

// Mix is full, so a working core would take the dry signal away. Identical output therefore shows
// that a rate which is zero, negative or infinite leaves the core idle.
TEST(Cave, AnUnpreparedCorePassesTheSignal)
{
    for (double rate : { 0.0, -48000.0, std::numeric_limits<double>::infinity() })
    {
        qzfx::CaveCore cave;
        cave.prepare(rate);
        Stereo io(256);
        io.left = efxtest::noise(io.size(), 0.5f, 9);
        io.right = io.left;
        const Stereo input = io;
        efxtest::run(cave, io, caveKnobs(0.5f, 0.5f, 0.5f, 1.0f));
        EXPECT_TRUE(efxtest::bitIdentical(io.left, input.left));
    }
}

// Hands CaveSettings straight to the core, which bypasses the knob mapping and its limited range.
TEST(Cave, SettingsOutsideTheirRangeStillDecay)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const qzfx::CaveSettings odd[] = { { -1.0, 0.0, 2.0, 1.0 },
                                       { 3.0, -5.0, -1.0, 1.0 },
                                       { nan, nan, nan, nan },
                                       { 0.0, std::numeric_limits<double>::infinity(), 0.0, 1.0 } };
    for (const auto& settings : odd)
    {
        qzfx::CaveCore cave;
        cave.prepare(48000.0);
        Stereo io(48000 * 4);
        const auto burst = efxtest::noise(4800, 1.0f, 5);
        std::copy(burst.begin(), burst.end(), io.left.begin());
        std::copy(burst.begin(), burst.end(), io.right.begin());
        // beginStep must come before processRange for each stretch of 32 samples; the 192000
        // samples divide evenly, so no short step is left over.
        for (size_t pos = 0; pos < io.size(); pos += 32)
        {
            cave.beginStep(settings, 32);
            cave.processRange(io.left.data() + pos, io.right.data() + pos, 0, 32, 1.0f, 1.0f);
        }
        EXPECT_TRUE(murktest::allFinite(io.left));
        // The last 100 ms against the 100 ms right after the burst; the tiny addition lets two
        // silent stretches pass.
        EXPECT_LT(murktest::rms(io.left, io.size() - 4800, io.size()), murktest::rms(io.left, 4800, 9600) + 1e-9);
    }
}

TEST(Cave, SetupProcessAndResetDoNotAllocate)
{
    qzfx::CaveCore cave;
    cave.prepare(96000.0);
    Stereo io(8192);
    io.left = efxtest::noise(io.size(), 0.5f, 4);
    io.right = io.left;
    // Opened only after prepare and the test signals, which do allocate, so the count covers
    // processing, changing settings and reset.
    murktest::AllocationScope scope;
    efxtest::run(cave, io, caveKnobs(0.2f, 0.5f, 0.5f, 0.5f), 120.0, 0, (size_t) -1, 9);
    cave.reset();
    efxtest::run(cave, io, caveKnobs(0.9f, 0.8f, 0.1f, 0.5f));
    EXPECT_EQ(scope.count(), 0u);
}

// Runs every CaveRates test once per rate; the plain TEST cases choose their own.
INSTANTIATE_TEST_SUITE_P(Rates, CaveRates, ::testing::Values(44100.0, 48000.0, 96000.0));

TEST(Cave, MixHalfKeepsTheDryAtHalfPowerBeforeTheReverbArrives)
{
    qzfx::CaveCore cave;
    cave.prepare(48000.0);
    Stereo io(2048);
    io.left = efxtest::noise(io.size(), 0.5f, 13);
    io.right = efxtest::noise(io.size(), 0.5f, 14);
    const Stereo input = io;
    efxtest::run(cave, io, caveKnobs(1.0f, 0.5f, 0.4f, 0.5f));
    const double halfPower = std::cos(3.14159265358979323846 / 4.0);
    // 41.3 ms are 1982 samples at 48 kHz, and modulation can bring the arrival forward by about
    // 17, so 1900 stays clear of the reverb.
    for (size_t i = 0; i < 1900; ++i) // the shortest line at Size 1 is 41.3 ms long
    {
        ASSERT_NEAR(io.left[i], halfPower * input.left[i], 1e-6) << i;
        ASSERT_NEAR(io.right[i], halfPower * input.right[i], 1e-6) << i;
    }
    EXPECT_GT(murktest::rms(io.left, 2000, io.size()), 0.0);
}

/*
 * Feeds synthetic signals to the comb filter's static readers and to process(), and judges the
 * result by level, spectrum, pitch and the state left behind. runComb() supplies the delay lines,
 * renders one channel in place block by block and checks the guards; cases about stereo, fades or
 * reset call process() themselves. The filter does not own its lines: the caller passes the same
 * two, with their length, to each process() and reset() call, because the filter's writePos only
 * has meaning for those lines.
 */
#include "engine/filters/CombFilter.h"

#include "FilterTestSignals.h"
#include "support/AllocationCounter.h"
#include "support/Measure.h"

#include <gtest/gtest.h>
#include <cmath>
#include <complex>
#include <limits>

using namespace filtertest;

namespace
{
// Tune 0.5 is no shift, and 0.25 to either side is an octave. Feedback 0.5 is none, with negative
// feedback below it and positive above. Key 0 pins the note to middle C and 1 follows it fully.
struct CombKnobs
{
    float tune = 0.5f, feedback = 0.8f, damping = 0.3f, key = 1.0f, mix = 1.0f;
    void fill(float* k) const { fillKnobs(k, { tune, feedback, damping, key, mix }); }
};

// The two delay lines of one voice and slot, as the engine sizes them, fenced by NaN guard samples:
// a read outside a line brings a NaN into the output, a write outside one overwrites a guard.
struct GuardedLines
{
    static constexpr int guard = 256;
    // Must be declared before memory: members are initialised in order of declaration, and the
    // buffer size is computed from this one.
    int length;
    std::vector<float> memory;

    // The layout is guard, left, guard, right, guard. At 48 kHz a line has 2400 + 8 = 2408
    // samples, so left starts at 256 and right at 2920. The whole block starts as NaN, so the
    // lines must be zeroed or the first reads would return NaN.
    explicit GuardedLines(double rate)
        : length((int) std::ceil(rate / 20.0) + 8),
          memory((std::size_t) (3 * guard + 2 * length), std::numeric_limits<float>::quiet_NaN())
    {
        std::fill(left(), left() + length, 0.0f);
        std::fill(right(), right() + length, 0.0f);
    }
    float* left() { return memory.data() + guard; }
    float* right() { return memory.data() + 2 * guard + length; }
    // Detects writes only. A stray read shows as NaN in the output, so a test must also check that
    // the output is finite.
    bool guardsIntact() const
    {
        for (std::size_t i = 0; i < memory.size(); ++i)
        {
            const bool inLeft = i >= (std::size_t) guard && i < (std::size_t) (guard + length);
            const bool inRight = i >= (std::size_t) (2 * guard + length) && i < (std::size_t) (2 * guard + 2 * length);
            if (!inLeft && !inRight && !std::isnan(memory[i]))
                return false;
        }
        return true;
    }
};

// The lines are new and silent on each call, so a comb passed as `state` should be fresh too;
// passing one lets the caller read its fields afterwards.
std::vector<float> runComb(std::vector<float> x, const CombKnobs& knobs, double rate, double pitch,
                           velt::CombFilter* state = nullptr)
{
    velt::CombFilter local;
    velt::CombFilter& comb = state ? *state : local;
    GuardedLines lines(rate);
    float k[8];
    knobs.fill(k);
    renderBlocks(x, [&](float* l, float* r, int n) {
        // The last four arguments are the fade gains at the start and end of the block, whether to
        // write the wet signal alone, and the number of channels.
        comb.process(k, pitch, rate, l, r, n, lines.left(), lines.right(), lines.length, 1.0f, 1.0f, true, 1);
    });
    EXPECT_TRUE(lines.guardsIntact());
    return x;
}

// Output level in dB of a sine at `hz` (after the gain control has settled).
double combGainDb(const CombKnobs& k, double rate, double pitch, double hz)
{
    const int n = (int) rate / 2;
    const std::vector<float> y = runComb(sine(hz, rate, n, 0.1), k, rate, pitch);
    // 0.05 is half the sine's amplitude of 0.1, the magnitude that counts as 0 dB here.
    return murktest::toDb(murktest::toneMagnitude(y, rate, hz, (std::size_t) n / 2) / 0.05);
}

double bandPower(const std::vector<double>& p, double binHz, double hz)
{
    // Summing five bins catches a tone that falls between two: at 2.93 Hz per bin, 300 Hz lies at
    // 102.4 and gives bins 100 to 104. hz must stay two bins away from either end of the spectrum.
    const std::size_t centre = (std::size_t) std::lround(hz / binHz);
    double s = 0.0;
    for (std::size_t b = centre - 2; b <= centre + 2; ++b)
        s += p[b];
    return s;
}
} // namespace

TEST(CombFilter, HermiteReadWrapsWithATrueModulo)
{
    std::vector<float> line(16);
    for (int i = 0; i < 16; ++i)
        line[(std::size_t) i] = (float) (i * i % 7) - 3.0f;
    EXPECT_DOUBLE_EQ(velt::CombFilter::hermite(line.data(), 16, 5.0), line[5]);
    // 15.75 makes the read cross the end of the line. The shifts below give positions such as 0.25
    // - 16 = -15.75, which a plain fmod would leave negative.
    for (double p : { 0.25, 3.5, 15.75, 7.125 })
    {
        const double v = velt::CombFilter::hermite(line.data(), 16, p);
        EXPECT_DOUBLE_EQ(velt::CombFilter::hermite(line.data(), 16, p - 16.0), v);
        EXPECT_DOUBLE_EQ(velt::CombFilter::hermite(line.data(), 16, p - 48.0), v);
        EXPECT_DOUBLE_EQ(velt::CombFilter::hermite(line.data(), 16, p + 32.0), v);
    }
    // A straight line is read back exactly.
    std::vector<float> ramp(64);
    for (int i = 0; i < 64; ++i)
        ramp[(std::size_t) i] = (float) i * 0.5f;
    EXPECT_NEAR(velt::CombFilter::hermite(ramp.data(), 64, 20.3), 10.15, 1e-12);
    EXPECT_TRUE(std::isfinite(velt::CombFilter::hermite(line.data(), 16, std::numeric_limits<double>::quiet_NaN())));
}

TEST(CombFilter, ReadAheadEqualsPerSampleReads)
{
    const std::vector<float> line = noise(100);
    // From 0 the reads start near -20, and from 97 they run from about 77 to 104, so both cross
    // the seam of the line within the block; from 50 they stay clear of it.
    for (int writePos : { 0, 3, 50, 97, 99 })
    {
        const velt::LinearRamp delay = velt::LinearRamp::between(20.25, 23.75, 32);
        double out[32];
        velt::CombFilter::readAhead(line.data(), 100, writePos, delay, 1, 32, out);
        for (int j = 1; j <= 32; ++j)
            EXPECT_DOUBLE_EQ(out[j - 1], velt::CombFilter::hermite(line.data(), 100, writePos + j - 1 - delay.at(j)))
                << writePos << " " << j;
    }
}

TEST(CombFilter, PeakAtThePlayedPitch)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double pitch : { 45.0, 69.0, 81.0 })
        {
            CombKnobs k;
            k.feedback = 0.95f;
            const double hz = 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0);
            // Unity gain at the peak (the gain control then has nothing to correct).
            EXPECT_NEAR(combGainDb(k, rate, pitch, hz), 0.0, 0.5) << rate << " " << pitch;
            // The peak of the frequency response, from the impulse response, lies on the note.
            const std::vector<float> h = runComb(impulse(1 << 15), k, rate, pitch);
            // The response is summed directly at 121 points half a cent apart. At 880 Hz and 44.1
            // kHz a period is 50.1 samples, so a loop one sample too long would move the peak by
            // about 34 cents; the 2 cents allowed are about 0.06 samples.
            double bestCents = 0.0, best = 0.0;
            for (double c = -30.0; c <= 30.0; c += 0.5)
            {
                const double w = 2.0 * pi * hz * std::pow(2.0, c / 1200.0) / rate;
                const std::complex<double> turn = std::polar(1.0, -w);
                std::complex<double> phasor = 1.0, sum = 0.0;
                for (float v : h)
                {
                    sum += (double) v * phasor;
                    phasor *= turn;
                }
                if (std::norm(sum) > best)
                    best = std::norm(sum), bestCents = c;
            }
            EXPECT_LE(std::abs(bestCents), 2.0) << rate << " " << pitch;
        }
}

TEST(CombFilter, RingsAtThePitchWithKeyTrackingAndTune)
{
    const double rate = 48000.0;
    struct Case { float tune, key; double pitch, hz; };
    const Case cases[] = {
        { 0.5f, 1.0f, 69.0, 440.0 },
        { 0.5f, 1.0f, 57.0, 220.0 },
        { 0.5f, 0.0f, 69.0, 261.6255653005986 },    // Key 0: middle C whatever is played
        { 0.5f, 0.0f, 40.0, 261.6255653005986 },
        { 0.75f, 1.0f, 69.0, 880.0 },               // Tune +12
        { 0.25f, 0.5f, 72.0, 261.6255653005986 },   // half tracking up an octave, Tune -12 back down... half
    };
    for (const Case& c : cases)
    {
        CombKnobs k;
        k.tune = c.tune;
        k.key = c.key;
        k.feedback = 0.99f;
        k.damping = 0.0f;
        const std::vector<float> y = runComb(impulse(24000, 0.5f), k, rate, c.pitch);
        // The row with Tune 0.25 gets its pitch here and not from the table: 60 + 0.5 * 12 - 12 is
        // note 54, about 185 Hz.
        const double expected = c.tune == 0.25f ? 261.6255653005986 * std::pow(2.0, (6.0 - 12.0) / 12.0) : c.hz;
        const double f = murktest::estimateFrequency(y, rate, 60.0, 2000.0, 4800, 4800 + 8192);
        EXPECT_LT(std::abs(murktest::cents(f, expected)), 5.0) << c.pitch << " " << c.key << " -> " << f;
    }
}

TEST(CombFilter, NegativeFeedbackRingsOnOddHarmonicsOnly)
{
    const double rate = 48000.0;
    const double hz = 300.0;
    const double pitch = 60.0 + 12.0 * std::log2(hz / 261.6255653005986);
    CombKnobs k;
    k.damping = 0.0f;
    const int order = 14;
    const double binHz = rate / (double) (1 << order);
    auto spectrum = [&](float feedback) {
        k.feedback = feedback;
        const std::vector<float> y = runComb(noise(8192 + (1 << order), 0.3), k, rate, pitch);
        return murktest::powerSpectrum(y, 8192, order);
    };
    // Negative feedback inverts the signal on each trip, so it repeats after two. For 300 Hz at 48
    // kHz the loop is therefore 80 samples and not 160, which puts the peaks at 300, 900 and 1500
    // Hz.
    const std::vector<double> neg = spectrum(0.05f);
    // toDb() works on amplitudes, so its result is halved for a power ratio; 15 dB is a ratio of
    // about 32.
    for (int h = 1; h <= 5; h += 2)
        EXPECT_GT(murktest::toDb(bandPower(neg, binHz, h * hz) / bandPower(neg, binHz, (h + 1) * hz)) / 2.0, 15.0) << h;
    // Positive feedback rings on every harmonic.
    const std::vector<double> pos = spectrum(0.95f);
    for (int h = 1; h <= 4; ++h)
        EXPECT_GT(murktest::toDb(bandPower(pos, binHz, h * hz) / bandPower(pos, binHz, (h + 0.5) * hz)) / 2.0, 15.0) << h;
}

TEST(CombFilter, ZeroFeedbackIsTransparent)
{
    const double rate = 44100.0;
    const std::vector<float> x = saw(200.0, rate, 4410, 0.5);
    CombKnobs k;
    k.feedback = 0.5f;
    velt::CombFilter comb;
    const std::vector<float> y = runComb(x, k, rate, 60.0, &comb);
    EXPECT_DOUBLE_EQ(comb.inGain, 1.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], x[i], 1e-6);
}

TEST(CombFilter, ReadsStayInsideTheLineAtExtremes)
{
    // The lowest pitch and every extreme of the knobs (including values outside 0..1): the delay is
    // clamped into the line and every index is taken modulo it, so no guard sample is ever touched.
    const float ends[] = { -0.5f, 0.0f, 1.0f, 1.5f };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double pitch : { 0.0, 127.0 })
            for (float tune : ends)
                for (float feedback : ends)
                    for (float damping : { 0.0f, 1.0f })
                        for (float key : { 0.0f, 1.0f })
                        {
                            CombKnobs k { tune, feedback, damping, key, 1.0f };
                            velt::CombFilter comb;
                            // The noise is four times as long as 50 ms, so the write position
                            // wraps. Note 0 has a period of 5394 samples at 44.1 kHz against a
                            // line of 2213, so the upper clamp has to act; note 127 with Tune up
                            // reaches the lower one.
                            const std::vector<float> y = runComb(noise(4 * (int) std::ceil(rate / 20.0)), k, rate, pitch, &comb);
                            ASSERT_TRUE(murktest::allFinite(y)) << rate << " " << pitch << " " << tune << " " << feedback;
                            const int length = (int) std::ceil(rate / 20.0) + 8;
                            ASSERT_LE(comb.delayPrev, length - 3.0);
                            ASSERT_GE(comb.delayPrev, 3.0);
                        }
}

TEST(CombFilter, SweepsAcrossTheWholeRangeStayInside)
{
    // Tune and pitch swept together over the whole range every few steps, both directions.
    const double rate = 44100.0;
    GuardedLines lines(rate);
    velt::CombFilter comb;
    std::vector<float> l = noise(44100), r = noise(44100, 0.5, 77u);
    float k[8];
    int step = 0;
    renderBlocks(l, r, [&](float* a, float* b, int n) {
        // s runs from 0 to 1 and back over 80 blocks. Tune follows s while the pitch follows 1 -
        // s, and Feedback jumps between its two ends on each block.
        const double phase = std::fmod(step++ / 40.0, 2.0);
        const float s = (float) (phase < 1.0 ? phase : 2.0 - phase);
        CombKnobs { s, step % 2 ? 1.0f : 0.0f, 0.0f, 1.0f, 1.0f }.fill(k);
        comb.process(k, 127.0 * (1.0 - s), rate, a, b, n, lines.left(), lines.right(), lines.length, 1.0f, 1.0f, false, 2);
    });
    EXPECT_TRUE(murktest::allFinite(l));
    EXPECT_TRUE(murktest::allFinite(r));
    EXPECT_TRUE(lines.guardsIntact());
}

TEST(CombFilter, DelayNeverBelowThreeSamples)
{
    velt::CombFilter comb;
    CombKnobs k;
    k.tune = 1.0f;
    // Full negative feedback halves the loop. Note 127 is only about 3.5 samples long at 44.1 kHz,
    // so with Tune at the top the wanted delay is far below 3.
    k.feedback = 0.0f;
    runComb(noise(256), k, 44100.0, 127.0, &comb);
    EXPECT_GE(comb.delay, 3.0);
}

TEST(CombFilter, FullFeedbackCannotRunAway)
{
    const double rate = 48000.0;
    CombKnobs k;
    k.feedback = 1.0f;
    k.damping = 0.0f;
    // Note 45 is 110 Hz, the saw's own pitch, so its harmonics meet the loop in step and build up
    // on each trip.
    const std::vector<float> y = runComb(saw(110.0, rate, 48000, 1.0), k, rate, 45.0);
    ASSERT_TRUE(murktest::allFinite(y));
    EXPECT_LT(murktest::peak(y), 3.0 * 4.0 + 1e-3); // the loop limit times the largest gain correction
}

TEST(CombFilter, FadeGainsWetOnlyAndChannels)
{
    const double rate = 48000.0;
    const std::vector<float> x = saw(330.0, rate, 32, 0.6);
    float k[8];
    CombKnobs{}.fill(k);
    {
        GuardedLines lines(rate);
        velt::CombFilter comb;
        std::vector<float> l = x, r = x;
        comb.process(k, 60.0, rate, l.data(), r.data(), 32, lines.left(), lines.right(), lines.length, 0.0f, 0.0f, false, 2);
        EXPECT_EQ(l, x);
        EXPECT_EQ(r, x);
    }
    GuardedLines wetLines(rate), fadeLines(rate), stereoLines(rate);
    velt::CombFilter wetComb, fadeComb, stereo;
    std::vector<float> wet = x, faded = x, unused(32, 0.0f);
    // The wet-only output ignores its fade gains of 0 and serves as the reference. In the faded
    // block, sample j lies j / 32 of the way from dry to wet, so sample 16 is halfway.
    wetComb.process(k, 60.0, rate, wet.data(), unused.data(), 32, wetLines.left(), wetLines.right(), wetLines.length, 0.0f, 0.0f, true, 1);
    fadeComb.process(k, 60.0, rate, faded.data(), unused.data(), 32, fadeLines.left(), fadeLines.right(), fadeLines.length, 0.0f, 1.0f, false, 1);
    EXPECT_EQ(faded[0], x[0]);
    for (int j = 1; j < 32; ++j)
        EXPECT_NEAR(faded[(std::size_t) j], x[(std::size_t) j] + (j / 32.0) * (wet[(std::size_t) j] - x[(std::size_t) j]), 1e-6);
    // Mono: the right buffer is untouched, both lines hold the same loop signal, the damping state is copied.
    EXPECT_EQ(unused, std::vector<float>(32, 0.0f));
    // With the right side kept equal in mono, a later switch to two channels finds it in the same
    // state as the left.
    EXPECT_TRUE(std::equal(wetLines.left(), wetLines.left() + wetLines.length, wetLines.right()));
    EXPECT_EQ(wetComb.damp[1], wetComb.damp[0]);
    std::vector<float> l = x, r = x;
    stereo.process(k, 60.0, rate, l.data(), r.data(), 32, stereoLines.left(), stereoLines.right(), stereoLines.length, 1.0f, 1.0f, true, 2);
    EXPECT_EQ(l, r);
    EXPECT_EQ(stereo.writePos, 32);
}

TEST(CombFilter, ResetClearsStateAndLines)
{
    GuardedLines lines(48000.0);
    velt::CombFilter comb;
    std::vector<float> l = noise(64), r = noise(64);
    float k[8];
    CombKnobs{}.fill(k);
    comb.process(k, 60.0, 48000.0, l.data(), r.data(), 32, lines.left(), lines.right(), lines.length, 1.0f, 1.0f, false, 2);
    comb.reset(lines.left(), lines.right(), lines.length);
    EXPECT_EQ(comb.writePos, 0);
    // A real delay is at least 3, so -1 can mark that there is no previous block.
    EXPECT_EQ(comb.delayPrev, -1.0);
    EXPECT_EQ(comb.agc, -1.0);
    EXPECT_TRUE(std::all_of(lines.left(), lines.left() + lines.length, [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(lines.right(), lines.right() + lines.length, [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(lines.guardsIntact());
}

TEST(CombFilter, ProcessDoesNotAllocate)
{
    GuardedLines lines(48000.0);
    velt::CombFilter comb;
    float k[8];
    CombKnobs kn;
    std::vector<float> l = noise(32), r = noise(32, 0.5, 13u);
    murktest::AllocationScope scope;
    for (int i = 0; i < 200; ++i)
    {
        kn.tune = 0.005f * (float) i;
        // fill() and process() both run inside the scope, so neither may allocate. The channel
        // count alternates between 1 and 2, which takes in the mono and the stereo path.
        kn.fill(k);
        comb.process(k, 60.0, 48000.0, l.data(), r.data(), 32, lines.left(), lines.right(), lines.length, 1.0f, 1.0f,
                     false, 1 + i % 2);
    }
    EXPECT_EQ(scope.count(), 0u);
}

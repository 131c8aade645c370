/*
 * Renders velt::TwoCog in control steps of up to 32 samples and measures the result: pitch, level,
 * sideband strength, fold-back and heap use. CogKnobs builds the knob positions, renderCog feeds
 * them to an oscillator, and the samples go on to the measuring helpers. The oscillator carries
 * its state from step to step, so a test that needs a defined start makes a new one. Some tests
 * also read or set that state directly to see what the limiter and the ramps did. The first test
 * checks the tables in velt::SprockleSine instead.
 */
#include "engine/sources/TwoCog.h"
#include "engine/tables/SprockleSine.h"

#include "support/AllocationCounter.h"
#include "support/Measure.h"
#include "SourceTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using sourcetest::noteHz;
using sourcetest::renderSteps;

namespace
{
// Knob slots: 0 ratio, 1 index, 2 feedback, 3 decay, 4 octave, 5 fine, 6 Level. The setters return
// the object itself, so they can be chained on a temporary.
struct CogKnobs
{
    float v[8] = { 1.0f / 15.0f, 0.3f, 0.0f, 1.0f, 0.5f, 0.5f, 0.8f, 0.0f };
    CogKnobs& ratio(int index) { v[0] = (float) index / 15.0f; return *this; }
    CogKnobs& index(float x) { v[1] = x; return *this; }
    CogKnobs& feedback(float x) { v[2] = x; return *this; }
    // Inverse of a logarithmic knob: 10 ms gives 0, 10 s gives 1, and 300 ms gives log10(30) / 3,
    // about 0.49.
    CogKnobs& decayMs(double ms) { v[3] = (float) (std::log10(ms / 10.0) / 3.0); return *this; }
};

sourcetest::Stereo renderCog(velt::TwoCog& cog, const CogKnobs& k, double note, double rate, int samples)
{
    // Both fade gains stay at 1, so no crossfade disturbs the measurements.
    return renderSteps(samples, [&](float* l, float* r, int n) {
        EXPECT_FALSE(cog.render(k.v, note, rate, l, r, n, 1.0f, 1.0f));
    });
}

// Energy of harmonics 2..20 of f0 against the fundamental, in one window.
double brightness(const std::vector<float>& x, double rate, double f0, size_t from, size_t length)
{
    const double fundamental = murktest::toneMagnitude(x, rate, f0, from, from + length);
    double upper = 0.0;
    // Harmonics near or above Nyquist are left out. At 48 kHz, note 94 (1864.7 Hz) stops after h =
    // 11, because the twelfth would lie above 21600 Hz.
    for (int h = 2; h <= 20 && h * f0 < 0.45 * rate; ++h)
    {
        const double m = murktest::toneMagnitude(x, rate, h * f0, from, from + length);
        upper += m * m;
    }
    return std::sqrt(upper) / fundamental;
}
} // namespace

TEST(SprockleSineTable, SineAndFeedbackLimit)
{
    const auto& t = velt::SprockleSine::get();
    // 4096 steps make one cycle: the peak sits a quarter of the way in, at 1024, and entry 4096
    // closes the cycle at zero again.
    EXPECT_EQ(t.sine[0], 0.0f);
    EXPECT_NEAR(t.sine[1024], 1.0f, 1e-7);
    EXPECT_NEAR(t.sine[4096], 0.0f, 1e-6);
    // Each entry solves u - tanh(u) = target; the limit falls as the target grows.
    for (int j : { 0, 100, 255, 400, 511 })
    {
        // Targets rise logarithmically from 1e-4 at j = 0 to 10 at j = 511. The table stores 1 /
        // cosh(u), so acosh of the reciprocal recovers u. The tolerance is absolute up to a target
        // of 1 and relative above it.
        const double target = 1e-4 * std::pow(1e5, j / 511.0);
        const double u = std::acosh(1.0 / t.fbLimit[j]);
        EXPECT_NEAR(u - std::tanh(u), target, 1e-6 * std::max(1.0, target)) << j;
    }
    for (int j = 1; j < 512; ++j)
        EXPECT_LT(t.fbLimit[j], t.fbLimit[j - 1]);
}

TEST(TwoCog, IndexZeroIsAPureSineWhateverRatioAndFeedback)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int ratio : { 0, 6, 15 })
        {
            velt::TwoCog cog;
            const auto out = renderCog(cog, CogKnobs().ratio(ratio).index(0.0f).feedback(0.7f), 57.0, rate, 20000);
            EXPECT_EQ(out.left, out.right);
            EXPECT_NEAR(murktest::cents(murktest::estimateFrequency(out.left, rate, 100, 1000, 2048, 8192), 220.0), 0.0, 0.5);
            // The window is 0.17 s at any rate, about 37 cycles of 220 Hz. At 96 kHz it ends at
            // sample 18368, still inside the 20000 rendered.
            EXPECT_LT(brightness(out.left, rate, 220.0, 2048, (size_t) (rate * 0.17)), 1e-5) << rate << " " << ratio;
            // A full sine has the mean square of a plain saw, 1/3, times Level squared.
            EXPECT_NEAR(murktest::rms(out.left, 2048, 20000), 0.8 / std::sqrt(3.0), 1e-3);
        }
}

TEST(TwoCog, AliasLimitKeepsFoldBackOutOfTheAudibleBand)
{
    // A note that is not a divisor of the rate, so every fold-back lands between its harmonics.
    struct Case
    {
        double rate;
        double note;
        int ratio;
        float feedback;
    };
    for (const Case c : { Case { 48000.0, 94.0, 1, 0.0f }, Case { 44100.0, 90.0, 1, 0.0f },
                          Case { 96000.0, 100.0, 4, 0.0f }, Case { 48000.0, 94.0, 1, 1.0f },
                          Case { 48000.0, 82.0, 4, 0.5f }, Case { 22050.0, 82.0, 1, 0.0f } })
    {
        velt::TwoCog cog;
        const auto out = renderCog(cog, CogKnobs().ratio(c.ratio).index(1.0f).feedback(c.feedback), c.note, c.rate, 20000);
        const int order = 14;
        const auto spectrum = sourcetest::lowLeakSpectrum(out.left, 2048, order);
        // Sidebands on multiples of f0 are wanted and do not count as stray. The guard of 6 bins
        // is about 17.6 Hz at 48 kHz and leaves room for the window's main lobe. At 22050 Hz the
        // spectrum ends at 11025 Hz, before the 16 kHz cap is reached.
        const double stray = sourcetest::strayRatio(spectrum, c.rate, order, noteHz(c.note), 16000.0, 6);
        // The ratio is one of energies, so its root is taken to get an amplitude for toDb.
        EXPECT_LT(murktest::toDb(std::sqrt(stray)), -65.0) << c.rate << " " << c.note << " " << c.feedback;
        // Still bright: the limited index leaves strong sidebands.
        EXPECT_GT(brightness(out.left, c.rate, noteHz(c.note), 2048, 8192), 0.3) << c.rate << " " << c.note << " " << c.feedback;
    }
}

TEST(TwoCog, HighNoteWithHighRatioFallsBackToASine)
{
    velt::TwoCog cog;
    const double rate = 48000.0;
    const auto out = renderCog(cog, CogKnobs().ratio(15).index(1.0f), 100.0, rate, 16384);
    const int order = 13;
    const auto spectrum = sourcetest::lowLeakSpectrum(out.left, 2048, order);
    // Only the fundamental remains: nothing away from it anywhere below Nyquist.
    double stray = 0.0, total = 0.0;
    const double f0 = noteHz(100.0), binHz = rate / (1 << order);
    for (size_t i = 1; i < spectrum.size(); ++i)
    {
        total += spectrum[i];
        // Stricter than strayRatio: harmonics of f0 (2637 Hz) count as stray here too, so a single
        // surviving sideband fails the test.
        if (std::abs(i * binHz - f0) > 6 * binHz)
            stray += spectrum[i];
    }
    EXPECT_LT(murktest::toDb(std::sqrt(stray / total)), -90.0);
}

TEST(TwoCog, BrightnessDiesAwayOverTheDecayTime)
{
    const double rate = 48000.0, f0 = 220.0, decayMs = 300.0;
    velt::TwoCog cog;
    const auto out = renderCog(cog, CogKnobs().index(0.8f).decayMs(decayMs), 57.0, rate, 48000);
    const size_t window = 2048;
    const double start = brightness(out.left, rate, f0, 0, window);
    // Sample 14400. The index falls 0.2 dB per ms, so it drops by about 8.5 dB within one window
    // of 43 ms; the bounds below are loose for that reason.
    const size_t atDecay = (size_t) (decayMs * 0.001 * rate);
    const double atT = brightness(out.left, rate, f0, atDecay, window);
    EXPECT_GT(start, 0.5);
    // The index has fallen by 60 dB: the sidebands are some 60 dB down as well.
    EXPECT_LT(murktest::toDb(atT), -45.0);
    // Half way, the index is about 30 dB down: clearly between the two.
    const double half = brightness(out.left, rate, f0, atDecay / 2, window);
    EXPECT_LT(half, start * 0.2);
    EXPECT_GT(half, atT * 5.0);
}

TEST(TwoCog, DecayFullyUpHoldsTheIndex)
{
    const double rate = 44100.0, f0 = 220.0;
    velt::TwoCog cog;
    // The decay knob keeps its default of 1. If that meant a 10 s decay, the index would lose some
    // 17 dB between the two windows; the 0.1 dB bound shows that the top position holds instead.
    const auto out = renderCog(cog, CogKnobs().index(0.6f).feedback(0.3f), 57.0, rate, 3 * 44100);
    const double early = brightness(out.left, rate, f0, 0, 4096);
    const double late = brightness(out.left, rate, f0, out.left.size() - 4096, 4096);
    EXPECT_NEAR(murktest::toDb(late / early), 0.0, 0.1);
}

TEST(TwoCog, FeedbackShrinksTheIndexLimit)
{
    // Where the plain limit binds, feedback lowers it: the sidebands get weaker.
    const double rate = 48000.0, note = 94.0;
    velt::TwoCog plain, fed;
    const auto a = renderCog(plain, CogKnobs().index(1.0f), note, rate, 8192);
    const auto b = renderCog(fed, CogKnobs().index(1.0f).feedback(0.5f), note, rate, 8192);
    EXPECT_LT(plain.lastFeedback, 1e-12);
    EXPECT_GT(fed.lastFeedback, 0.0);
    // Feedback must cost at least its own share of the index: with a feedback of 0.2, the index
    // may be at most 0.8 of the plain one. Both index knobs are fully up so that the limit, not
    // the knob, decides.
    EXPECT_LT(fed.lastIndex, plain.lastIndex * (1.0 - fed.lastFeedback) + 1e-9);
    EXPECT_GT(murktest::rms(b.left), 0.1);
    EXPECT_TRUE(murktest::allFinite(a.left) && murktest::allFinite(b.left));
}

TEST(TwoCog, OctaveAndFineMoveThePitch)
{
    const double rate = 48000.0;
    // The octave knob spans six octaves centred on 0.5: 4/6 is one octave up and 0 is three down,
    // 220 / 8 = 27.5 Hz. Fine at 1 adds a semitone.
    for (const auto& [octave, fine, expected] : { std::tuple { 0.5f, 0.5f, 220.0 }, std::tuple { 4.0f / 6.0f, 0.5f, 440.0 },
                                                 std::tuple { 0.0f, 0.5f, 27.5 }, std::tuple { 0.5f, 1.0f, 220.0 * std::pow(2.0, 1.0 / 12.0) } })
    {
        CogKnobs k;
        k.index(0.0f);
        k.v[4] = octave;
        k.v[5] = fine;
        velt::TwoCog cog;
        const auto out = renderCog(cog, k, 57.0, rate, 16384);
        EXPECT_NEAR(murktest::cents(murktest::estimateFrequency(out.left, rate, 20, 1000, 2048, 16384), expected), 0.0, 1.0);
    }
}

TEST(TwoCog, RampsAndCrossfade)
{
    velt::TwoCog cog;
    CogKnobs k;
    k.index(0.0f);
    float l[32] = {}, r[32] = {};
    cog.render(k.v, 60.0, 48000.0, l, r, 32, 0.0f, 1.0f);
    EXPECT_EQ(l[0], 0.0f); // the crossfade starts at fadeFrom
    EXPECT_NEAR(cog.power, 0.64 / 3.0, 1e-7);
    // A Level change is spread over the next step and reached on its last sample.
    k.v[6] = 0.4f;
    float l2[32] = {}, r2[32] = {};
    // Copied before the next step, so both oscillators continue from the same phase and their
    // samples can be compared one by one.
    velt::TwoCog ref = cog;
    cog.render(k.v, 60.0, 48000.0, l2, r2, 32, 1.0f, 1.0f);
    CogKnobs full = k;
    full.v[6] = 1.0f;
    // Without this the reference would ramp from 0.8 to 1 itself and could not serve as the wave
    // at full Level.
    ref.lastLevel = 1.0f;
    float l3[32] = {}, r3[32] = {};
    ref.render(full.v, 60.0, 48000.0, l3, r3, 32, 1.0f, 1.0f);
    EXPECT_NEAR(l2[31], 0.4f * l3[31], 1e-6);
    // The ramp moves before the first sample: 0.8 - 0.4 / 32 = 0.7875 there, and exactly 0.4 on
    // the 32nd.
    EXPECT_NEAR(l2[0], (0.8f + (0.4f - 0.8f) / 32.0f) * l3[0], 1e-6);
}

TEST(TwoCog, RenderDoesNotAllocate)
{
    // Fetched before counting starts, so anything the first access allocates is not charged to
    // render.
    velt::SprockleSine::get();
    velt::TwoCog cog;
    CogKnobs k;
    k.index(0.9f).feedback(0.4f).decayMs(100.0);
    float l[32] = {}, r[32] = {};
    murktest::AllocationScope scope;
    for (int i = 0; i < 100; ++i)
        cog.render(k.v, 48.0 + i * 0.1, 48000.0, l, r, 32, 1.0f, 1.0f);
    EXPECT_EQ(scope.count(), 0u);
}

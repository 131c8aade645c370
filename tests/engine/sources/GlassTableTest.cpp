/*
 * Checks a wavetable oscillator and the shared tables it reads. The tables hold 8 sets of 8 waves,
 * each stored at 10 band-limit levels with fewer and fewer harmonics and scaled to equal
 * K-weighted power; they are compared with Fourier sums, known formulas and an independently
 * computed loudness. The oscillator tests set normalised knobs, render in short steps and examine
 * the audio or the fields left in the voice. Phase, last level and last position persist in a
 * voice between calls, so the order of renders matters. The last test requires grouped rendering
 * to match single voices exactly.
 */
#include "engine/sources/GlassTable.h"
#include "engine/tables/MothTables.h"

#include "support/AllocationCounter.h"
#include "support/LanePaths.h"
#include "support/Measure.h"
#include "SourceTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>

using sourcetest::noteHz;

namespace
{
constexpr double pi = 3.141592653589793;

// Builds the normalised knob array from musical units. The setters return the same object, so they
// can be chained; a temporary's array stays valid only until the end of the full expression that
// uses it.
struct GlassKnobs
{
    // Table, Position, Warp, Amount, Octave, Fine, Unison, Level.
    float v[8] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.8f };
    GlassKnobs& table(int f) { v[0] = (float) f / 7.0f; return *this; }
    GlassKnobs& position(float x) { v[1] = x; return *this; }
    GlassKnobs& wave(int w) { v[1] = (float) w / 7.0f; return *this; }
    GlassKnobs& warp(int m, float amount) { v[2] = (float) m * 0.5f; v[3] = amount; return *this; }
    // Octaves -3 to 3 map onto 0 to 1, so octave 0 is 0.5 and octave 1 is 4/6.
    GlassKnobs& octave(int o) { v[4] = (float) (o + 3) / 6.0f; return *this; }
    // One to seven copies map onto 0 to 1; seven copies give 6/6.
    GlassKnobs& unison(int n) { v[6] = (float) (n - 1) / 6.0f; return *this; }
    GlassKnobs& level(float x) { v[7] = x; return *this; }
};

sourcetest::Stereo renderGlass(velt::GlassTable& g, const GlassKnobs& k, double note, double rate, int samples)
{
    // The voice is passed by reference and keeps its phase and crossfade state, so a second call
    // continues the sound rather than restarting it.
    return sourcetest::renderSteps(samples, [&](float* l, float* r, int n) { g.render(k.v, note, rate, l, r, n, 1.0f, 1.0f); });
}

// Harmonic amplitudes (cos, sin) 1..count of one stored cycle (size a power of two).
void harmonicsOf(const float* t, int size, int count, std::vector<double>& a, std::vector<double>& b)
{
    // Finds the FFT order as the base-2 logarithm of the size; 2048 gives 11.
    int order = 0;
    while ((1 << order) < size)
        ++order;
    juce::dsp::FFT fft(order);
    std::vector<juce::dsp::Complex<float>> in((size_t) size), out((size_t) size);
    for (int i = 0; i < size; ++i)
        in[(size_t) i] = { t[i], 0.0f };
    fft.perform(in.data(), out.data(), false);
    a.assign((size_t) count + 1, 0.0);
    b.assign((size_t) count + 1, 0.0);
    for (int n = 1; n <= count; ++n)
    {
        // Bin n of the forward transform is size/2 times (a - ib), hence the factor 2/size and the
        // minus sign on the sine part. A unit sine over 8 points has bin 1 at -4i, which gives b =
        // 1. This scaling holds below size/2, so count must stay under that.
        a[(size_t) n] = 2.0 * (double) out[(size_t) n].real() / size;
        b[(size_t) n] = -2.0 * (double) out[(size_t) n].imag() / size;
    }
}

// K-weighted power of harmonic n of a 220 Hz tone, from the standard filters designed at 48 kHz.
double kWeightAt220(int n)
{
    sourcetest::Biquad shelf {}, hp {};
    sourcetest::kWeighting(48000.0, shelf, hp);
    const double w = 2.0 * pi * 220.0 * n / 48000.0;
    auto power = [w](const sourcetest::Biquad& q) {
        // Here z stands for the one-sample delay exp(-jw), so the polynomials take rising powers
        // of it. The squared magnitude is the filter's power gain.
        const std::complex<double> z = std::polar(1.0, -w);
        const auto h = (q.b0 + q.b1 * z + q.b2 * z * z) / (1.0 + q.a1 * z + q.a2 * z * z);
        return std::norm(h);
    };
    // The two filters run in series, so their power gains multiply.
    return power(shelf) * power(hp);
}
} // namespace

TEST(MothTables, LayoutGuardsAndHalfSine)
{
    const auto t0 = std::chrono::steady_clock::now();
    const auto& t = velt::MothTables::get();
    std::printf("wavetables ready after %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    // Each level takes its size plus one guard sample. The sizes are 8192 twice, then 4096, 2048,
    // 1024 and 512, then 256 four times; the second offset is therefore 8193 and the third 16386.
    // The last level ends at 24841 + 257 = 25098, which is the stride from wave to wave.
    const int offsets[10] = { 0, 8193, 16386, 20483, 22532, 23557, 24070, 24327, 24584, 24841 };
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(t.levelOffset[k], offsets[k]);
    EXPECT_EQ(t.waveStride, 25098);
    // 64 waves, then two floats for the side-by-side reads, which load four neighbours from the last index.
    EXPECT_EQ(t.samples.size(), (size_t) 1606272 + 2);
    for (int f = 0; f < 8; ++f)
        for (int w = 0; w < 8; ++w)
            for (int k = 0; k < 10; ++k)
            {
                const float* tab = t.table(f, w, k);
                // The guard repeats the first sample, so interpolation from the last index wraps
                // round the cycle without a special case.
                ASSERT_EQ(tab[t.levelSize[k]], tab[0]);
            }
    // 1024 intervals need 1025 points, which puts the peak exactly on index 512.
    ASSERT_EQ(t.halfSine.size(), (size_t) 1025);
    EXPECT_EQ(t.halfSine[0], 0.0f);
    EXPECT_EQ(t.halfSine[512], 1.0f);
    EXPECT_NEAR(t.halfSine[1024], 0.0f, 1e-7);
}

TEST(MothTables, BuildTimeIsModest)
{
    const auto t0 = std::chrono::steady_clock::now();
    // A separate instance times a real build even when the shared tables already exist. Comparing
    // it with them also shows that the build gives identical samples each time.
    velt::MothTables fresh;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("wavetables built in %.1f ms\n", ms);
    EXPECT_LT(ms, 2000.0);
    EXPECT_EQ(fresh.samples, velt::MothTables::get().samples);
}

TEST(MothTables, KnownWaves)
{
    const auto& t = velt::MothTables::get();
    std::vector<double> a, b;
    // Glass wave 0 is a pure sine at every level; level 9 of any wave is one sinusoid.
    for (int k = 0; k < 10; ++k)
    {
        const float* tab = t.table(0, 0, k);
        const int n = t.levelSize[k];
        double peakAmp = 0.0;
        // The peak is measured because the loudness scaling sets it. The level sizes are multiples
        // of four, so the crest falls exactly on a stored sample.
        for (int i = 0; i < n; ++i)
            peakAmp = std::max(peakAmp, (double) std::abs(tab[i]));
        for (int i = 0; i < n; i += 7)
            ASSERT_NEAR(tab[i], peakAmp * std::sin(2.0 * pi * i / n), 2e-5 * peakAmp) << k;
    }
    for (int f = 0; f < 8; ++f)
    {
        const float* tab = t.table(f, 5, 9);
        harmonicsOf(tab, 256, 3, a, b);
        const double amp = std::hypot(a[1], b[1]);
        // A minimum amplitude keeps the relative test below from passing on a silent table.
        EXPECT_GT(amp, 0.1);
        EXPECT_LT(std::hypot(a[2], b[2]) + std::hypot(a[3], b[3]), 1e-5 * amp) << f;
    }
    // Organ wave 0: a sine plus half its third harmonic.
    harmonicsOf(t.table(4, 0, 3), 2048, 5, a, b);
    EXPECT_NEAR(b[3] / b[1], 0.5, 1e-5);
    EXPECT_LT(std::abs(b[2]) + std::abs(b[4]) + std::abs(a[1]), 1e-5);
    // Saw wave 7 is a square (odd harmonics 1/n); Pulse wave 0 a square in cosine phase.
    harmonicsOf(t.table(3, 7, 3), 2048, 6, a, b);
    EXPECT_NEAR(b[3] / b[1], 1.0 / 3.0, 1e-5);
    EXPECT_NEAR(b[5] / b[1], 1.0 / 5.0, 1e-5);
    EXPECT_LT(std::abs(b[2]) + std::abs(b[4]) + std::abs(b[6]), 1e-5);
    harmonicsOf(t.table(2, 0, 3), 2048, 3, a, b);
    // A square in cosine phase runs cos x - cos 3x / 3 + ..., so its third harmonic has the
    // opposite sign. This is the pulse formula below with a width of 0.5.
    EXPECT_NEAR(a[3] / a[1], -1.0 / 3.0, 1e-5);
    // Pulse wave 7 is a 5% pulse: harmonic n goes as sin(0.05 n pi) / n.
    harmonicsOf(t.table(2, 7, 3), 2048, 10, a, b);
    // For harmonic 10 the sine term is sin(0.5 pi) = 1, so the expected ratio is 1 / (10 *
    // 0.1564), about 0.639.
    for (int n : { 2, 5, 10 })
        EXPECT_NEAR(a[(size_t) n] / a[1], std::sin(0.05 * n * pi) / (n * std::sin(0.05 * pi)), 1e-4) << n;
    // The analysed Bell wave 7 reproduces its formula (band-limited to 512 harmonics, no DC).
    {
        const float* tab = t.table(6, 7, 0);
        velt::MothTables::spectrum(6, 1.0, a, b);
        // The stored wave is the formula times one gain that brings its weighted power to the
        // reference. The tolerance is scaled by the same gain, so it stays relative.
        const double g = std::sqrt(velt::MothTables::referencePower() / velt::MothTables::weightedPower(a, b));
        for (int i = 0; i < 8192; i += 13)
        {
            const double x = (double) i / 8192.0;
            const double v = 0.6 * std::sin(4.0 * pi * x + 4.7 * std::sin(14.0 * pi * x)) + 0.4 * std::sin(2.0 * pi * x);
            ASSERT_NEAR(tab[i], g * v, 1e-4 * g) << i;
        }
    }
}

TEST(MothTables, TablesMatchTheHarmonicSumsInDoublePrecision)
{
    const auto& t = velt::MothTables::get();
    const double reference = velt::MothTables::referencePower();
    std::vector<double> a, b;
    for (int f : { 1, 3, 5, 6, 7 })
        for (int w : { 2, 7 })
        {
            velt::MothTables::spectrum(f, w / 7.0, a, b);
            // The gain comes from the full spectrum and is shared by the levels of a wave.
            // Dropping harmonics at a higher level therefore leaves the remaining ones at the same
            // strength, which keeps a change of level inaudible in the low harmonics.
            const double g = std::sqrt(reference / velt::MothTables::weightedPower(a, b));
            for (int k : { 0, 4, 9 })
            {
                // Each level halves the harmonic count: level 0 has 512, level 4 has 32 and level
                // 9 has one. The second bound keeps the sum below half the table size.
                const int n = t.levelSize[k], top = std::min(512 >> k, n / 2 - 1);
                const float* tab = t.table(f, w, k);
                for (int i = 0; i < n; i += n / 32)
                {
                    double v = 0.0;
                    for (int h = 1; h <= top; ++h)
                        v += a[(size_t) h] * std::cos(2.0 * pi * h * i / n) + b[(size_t) h] * std::sin(2.0 * pi * h * i / n);
                    ASSERT_NEAR(tab[i], g * v, 1e-6) << f << " " << w << " " << k << " " << i;
                }
            }
        }
}

TEST(MothTables, Level0HoldsAllHarmonicsAndHigherLevelsFewer)
{
    const auto& t = velt::MothTables::get();
    std::vector<double> a, b;
    harmonicsOf(t.table(3, 0, 0), 8192, 512, a, b);
    EXPECT_NEAR(b[512] * 512.0, b[1], 1e-4 * b[1]); // the saw's 1/n reaches harmonic 512
    harmonicsOf(t.table(3, 0, 4), 1024, 40, a, b);
    EXPECT_NEAR(b[32] * 32.0, b[1], 1e-4 * b[1]);
    // Level 4 ends at harmonic 512 >> 4 = 32, so harmonic 33 must be absent.
    EXPECT_LT(std::abs(b[33]), 1e-6 * b[1]);
}

TEST(MothTables, EveryWaveHasTheWeightedPowerOfTheReferenceSaw)
{
    const auto& t = velt::MothTables::get();
    // The reference is summed here from the saw's own series, with amplitude 2 / (pi n) and power
    // half its square, so it does not depend on the tables' constants. Ninety harmonics of 220 Hz
    // reach 19.8 kHz.
    double reference = 0.0;
    for (int n = 1; n <= 90; ++n)
        reference += 0.5 * std::pow(2.0 / (pi * n), 2) * kWeightAt220(n);
    std::vector<double> a, b;
    for (int f = 0; f < 8; ++f)
        for (int w = 0; w < 8; ++w)
        {
            // Level 2 holds 128 harmonics, enough for the 90 that are summed.
            harmonicsOf(t.table(f, w, 2), 4096, 90, a, b);
            double power = 0.0;
            for (int n = 1; n <= 90; ++n)
                power += 0.5 * (a[(size_t) n] * a[(size_t) n] + b[(size_t) n] * b[(size_t) n]) * kWeightAt220(n);
            EXPECT_NEAR(10.0 * std::log10(power / reference), 0.0, 0.01) << f << " " << w;
        }
}

TEST(GlassTable, EveryWaveSoundsEquallyLoud)
{
    const double rate = 48000.0;
    double lo = 1e9, hi = -1e9;
    for (int f = 0; f < 8; ++f)
        for (int w = 0; w < 8; ++w)
        {
            velt::GlassTable g;
            // Note 57 is 220 Hz, the pitch at which the tables are balanced. At other pitches the
            // weighting would favour some waves over others.
            const auto out = renderGlass(g, GlassKnobs().table(f).wave(w).level(1.0f), 57.0, rate, 9600);
            const double db = 10.0 * std::log10(sourcetest::kWeightedPower(out.left, rate, 2400));
            lo = std::min(lo, db);
            hi = std::max(hi, db);
        }
    EXPECT_LT(hi - lo, 0.25);
}

TEST(GlassTable, BandLimitLevelFollowsThePitch)
{
    struct Case
    {
        double rate, hz;
        int unison, warp;
        float amount;
        int level;
    };
    // The level is the first whose top harmonic stays within max(rate - 16000, rate / 2). At 48
    // kHz that is 32 kHz: 512 * 62.4 = 31949 fits level 0, while 512 * 62.6 = 32051 needs level 1.
    // Full mirror counts as twice the pitch and full sync as eight times, so 440 Hz moves from
    // level 3 to 4 and 6. At 125 Hz a lone copy would just fit level 1 with 256 harmonics, but the
    // sharpest of three detuned copies pushes it to level 2.
    for (const Case c : { Case { 48000.0, 62.4, 1, 0, 0.0f, 0 }, Case { 48000.0, 62.6, 1, 0, 0.0f, 1 },
                          Case { 48000.0, 440.0, 1, 0, 0.0f, 3 }, Case { 48000.0, 440.0, 1, 1, 1.0f, 4 },
                          Case { 48000.0, 440.0, 1, 2, 1.0f, 6 }, Case { 48000.0, 440.0, 1, 0, 1.0f, 4 },
                          Case { 48000.0, 125.0, 3, 0, 0.0f, 2 }, Case { 44100.0, 110.0, 1, 0, 0.0f, 2 },
                          Case { 96000.0, 156.0, 1, 0, 0.0f, 0 }, Case { 22050.0, 30.0, 1, 0, 0.0f, 1 },
                          Case { 48000.0, 20000.0, 1, 0, 0.0f, 9 } })
    {
        velt::GlassTable g;
        const double note = 69.0 + 12.0 * std::log2(c.hz / 440.0);
        renderGlass(g, GlassKnobs().table(3).unison(c.unison).warp(c.warp, c.amount), note, c.rate, 64);
        EXPECT_EQ(g.lastMip, c.level) << c.rate << " " << c.hz << " " << c.warp;
    }
}

TEST(GlassTable, NoFoldBackBelow16kHzWhateverThePitch)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double note : { 33.0, 50.0, 61.0, 75.0, 87.0, 98.0 })
        {
            velt::GlassTable g;
            const auto out = renderGlass(g, GlassKnobs().table(3), note, rate, 20000);
            // The 16384-sample window starting at 1024 ends at 17408, inside the 20000 rendered.
            const int order = 14;
            const auto p = sourcetest::lowLeakSpectrum(out.left, 1024, order);
            const double f0 = noteHz(note);
            // What is left below 16 kHz is the faint images of the linear table read.
            EXPECT_LT(murktest::toDb(std::sqrt(sourcetest::strayRatio(p, rate, order, f0, 16000.0, 6))), -65.0)
                << rate << " " << note;
            // ... and the chosen level keeps every harmonic up to half the limit (at most 16 kHz checked),
            // the highest of them at its saw strength.
            const double keepHz = std::min(0.5 * std::max(rate - 16000.0, 0.5 * rate), 16000.0);
            const int top = (int) std::floor(keepHz / f0);
            const double ratio = murktest::toneMagnitude(out.left, rate, top * f0, 1024, 20000)
                                 / murktest::toneMagnitude(out.left, rate, f0, 1024, 20000);
            // A saw's harmonic n has 1/n of the fundamental's strength, so the ratio times n
            // should be 1.
            EXPECT_NEAR(ratio * top, 1.0, 0.05) << rate << " " << note;
        }
}

TEST(GlassTable, PositionCrossfadesNeighbouringWaves)
{
    const double rate = 48000.0;
    for (int w : { 0, 3, 6 })
    {
        velt::GlassTable a, b, mid;
        const auto oa = renderGlass(a, GlassKnobs().table(1).wave(w), 60.0, rate, 4800);
        const auto ob = renderGlass(b, GlassKnobs().table(1).wave(w + 1), 60.0, rate, 4800);
        // A quarter of the way from wave w to the next must give weights of 0.75 and 0.25.
        const auto om = renderGlass(mid, GlassKnobs().table(1).position(((float) w + 0.25f) / 7.0f), 60.0, rate, 4800);
        for (size_t i = 0; i < om.left.size(); ++i)
            ASSERT_NEAR(om.left[i], 0.75f * oa.left[i] + 0.25f * ob.left[i], 2e-5) << w << " " << i;
    }
    // Exactly at a wave, and at 1, one wave is read alone.
    velt::GlassTable last, seven;
    const auto o1 = renderGlass(last, GlassKnobs().table(5).position(1.0f), 60.0, rate, 960);
    const auto o7 = renderGlass(seven, GlassKnobs().table(5).wave(7), 60.0, rate, 960);
    EXPECT_EQ(o1.left, o7.left);
}

TEST(GlassTable, PositionMoveRampsAcrossOneStep)
{
    const double rate = 48000.0;
    velt::GlassTable moving, a, b;
    float l[32] = {}, r[32] = {}, la[32] = {}, ra[32] = {}, lb[32] = {}, rb[32] = {};
    GlassKnobs k0 = GlassKnobs().table(4).wave(2), k1 = GlassKnobs().table(4).wave(3);
    // The first step gives the moving voice a previous position to ramp from, and brings the two
    // fixed voices to the same phase.
    moving.render(k0.v, 60.0, rate, l, r, 32, 1.0f, 1.0f);
    a.render(k0.v, 60.0, rate, la, ra, 32, 1.0f, 1.0f);
    b.render(k1.v, 60.0, rate, lb, rb, 32, 1.0f, 1.0f);
    // Clearing the buffers leaves only the second step in the comparison.
    std::fill(l, l + 32, 0.0f);
    std::fill(la, la + 32, 0.0f);
    std::fill(lb, lb + 32, 0.0f);
    moving.render(k1.v, 60.0, rate, l, r, 32, 1.0f, 1.0f);
    a.render(k0.v, 60.0, rate, la, ra, 32, 1.0f, 1.0f);
    b.render(k1.v, 60.0, rate, lb, rb, 32, 1.0f, 1.0f);
    for (int j = 0; j < 32; ++j)
    {
        // The position ramp has already moved 1/32 on the first sample and arrives on the last, so
        // the next step starts with the new wave alone.
        const float e = (float) (j + 1) / 32.0f;
        EXPECT_NEAR(l[j], (1.0f - e) * la[j] + e * lb[j], 2e-5) << j;
    }
}

TEST(GlassTable, OctaveIsAppliedOnce)
{
    const double rate = 48000.0;
    for (int octave : { -2, 0, 1, 3 })
    {
        velt::GlassTable g;
        const auto out = renderGlass(g, GlassKnobs().octave(octave), 45.0, rate, 9600);
        const double expected = 110.0 * std::pow(2.0, octave);
        // Note 45 is 110 Hz, so octave 3 must sound at 880 Hz. The search range spans a single
        // octave around the expected pitch, which keeps the estimate from settling on a multiple
        // of it.
        EXPECT_NEAR(murktest::cents(murktest::estimateFrequency(out.left, rate, expected * 0.7, expected * 1.4, 960, 9600), expected),
                    0.0, 1.0)
            << octave;
    }
}

TEST(GlassTable, UnisonSpreadsInStereo)
{
    const double rate = 48000.0;
    float l[32] = {}, r[32] = {};
    velt::GlassTable one;
    // The return value tells whether the channels differ; a single copy reports false and writes
    // equal samples to both.
    EXPECT_FALSE(one.render(GlassKnobs().table(3).v, 60.0, rate, l, r, 32, 1.0f, 1.0f));
    for (int j = 0; j < 32; ++j)
        EXPECT_EQ(l[j], r[j]);
    velt::GlassTable seven;
    // Phases are counted in cycles. Different starting points keep the outer copies from beginning
    // in step.
    seven.phase[0] = 0.1;
    seven.phase[6] = 0.7;
    EXPECT_TRUE(seven.render(GlassKnobs().table(3).unison(7).v, 60.0, rate, l, r, 32, 1.0f, 1.0f));
    // The outermost copies sit 12 cents below and above the note, ratios of about 0.9931 and
    // 1.0070.
    EXPECT_NEAR(seven.ratio[0], std::pow(2.0, -12.0 / 1200.0), 1e-12);
    EXPECT_NEAR(seven.ratio[6], std::pow(2.0, 12.0 / 1200.0), 1e-12);
    EXPECT_GT(seven.gainL[0], seven.gainR[0]);
    EXPECT_LT(seven.gainL[6], seven.gainR[6]);
    double power = 0.0;
    for (int k = 0; k < 7; ++k)
        power += (double) seven.gainL[k] * seven.gainL[k] + (double) seven.gainR[k] * seven.gainR[k];
    // The summed power of the pan gains is 2, as for one copy at unit gain in both channels, so
    // adding copies does not raise the average power.
    EXPECT_NEAR(power, 2.0, 1e-6);
}

TEST(GlassTable, UnisonCopiesFollowTheSingleCopyRules)
{
    // A stack of copies equals the sum of single copies at the same phases and frequencies,
    // weighted by their pan gains, through position and level crossfades and every warp.
    const double rate = 48000.0;
    struct Warp
    {
        int mode;
        float amount;
    };
    for (const Warp warp : { Warp { 0, 0.0f }, Warp { 0, 0.7f }, Warp { 1, 0.6f }, Warp { 2, 0.3f }, Warp { 2, 1.0f } })
        for (int n : { 2, 5, 7 })
        {
            velt::GlassTable stack;
            for (int k = 0; k < n; ++k)
                stack.phase[k] = 0.13 * k + 0.05;
            std::vector<velt::GlassTable> singles((size_t) n);
            // Step 0 sets the starting point. Step 1 moves the position and the pitch together: in
            // the unwarped case, note 60 uses level 3 and note 75 level 4, so both crossfades
            // overlap. Step 2 holds still and shows that they have ended.
            const float positions[3] = { 0.2f, 0.33f, 0.33f };
            const double notes[3] = { 60.0, 75.0, 75.0 };
            for (int step = 0; step < 3; ++step)
            {
                const GlassKnobs k = GlassKnobs().table(7).position(positions[step]).warp(warp.mode, warp.amount).unison(n);
                float l[32] = {}, r[32] = {};
                // The stack must render first, because its detune ratios and pan gains are read
                // below.
                stack.render(k.v, notes[step], rate, l, r, 32, 1.0f, 1.0f);
                float sumL[32] = {}, sumR[32] = {};
                for (int c = 0; c < n; ++c)
                {
                    auto& single = singles[(size_t) c];
                    // Phases are seeded once; from then on each single voice has to advance in
                    // step with its copy in the stack by itself.
                    if (step == 0)
                        single.phase[0] = 0.13 * c + 0.05;
                    const GlassKnobs one = GlassKnobs().table(7).position(positions[step]).warp(warp.mode, warp.amount);
                    float sl[32] = {}, sr[32] = {};
                    // The detune is moved into the note as 12 * log2(ratio) semitones, so the
                    // single voice runs at the copy's frequency.
                    single.render(one.v, notes[step] + 12.0 * std::log2(stack.ratio[c]), rate, sl, sr, 32, 1.0f, 1.0f);
                    for (int j = 0; j < 32; ++j)
                    {
                        sumL[j] += stack.gainL[c] * sl[j];
                        sumR[j] += stack.gainR[c] * sr[j];
                    }
                }
                for (int j = 0; j < 32; ++j)
                {
                    ASSERT_NEAR(l[j], sumL[j], 5e-5) << warp.mode << " " << warp.amount << " n " << n << " step " << step << " j " << j;
                    ASSERT_NEAR(r[j], sumR[j], 5e-5);
                }
            }
        }
}

TEST(GlassTable, AmountZeroReadsThePlainWaveInEveryMode)
{
    const double rate = 48000.0;
    velt::GlassTable bend, mirror, sync;
    const auto a = renderGlass(bend, GlassKnobs().table(6).wave(4).warp(0, 0.0f), 60.0, rate, 960);
    const auto b = renderGlass(mirror, GlassKnobs().table(6).wave(4).warp(1, 0.0f), 60.0, rate, 960);
    const auto c = renderGlass(sync, GlassKnobs().table(6).wave(4).warp(2, 0.0f), 60.0, rate, 960);
    // At Amount 0 the three modes must take the same plain read, so the samples are compared
    // exactly, and the warp's gain correction must be exactly 1.
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.left, c.left);
    EXPECT_EQ(mirror.lastWarpGain, 1.0f);
    EXPECT_EQ(sync.lastWarpGain, 1.0f);
}

TEST(GlassTable, WarpsBendTheCycle)
{
    const double rate = 48000.0;
    // Mirror at Amount 1 plays each cycle forward and back: every cycle is symmetric in time.
    velt::GlassTable mirror;
    const double note = 69.0 + 12.0 * std::log2(120.0 / 440.0); // 400 samples per cycle
    const auto m = renderGlass(mirror, GlassKnobs().table(3).warp(1, 1.0f), note, rate, 800);
    // The second cycle covers samples 400 to 799 and turns at 600, so sample 401 pairs with 799
    // and 402 with 798.
    for (int i = 1; i < 200; ++i)
        ASSERT_NEAR(m.left[(size_t) (400 + i)], m.left[(size_t) (800 - i)], 2e-3) << i;
    // Silence would be symmetric too; this rules it out.
    EXPECT_GT(murktest::rms(m.left), 0.1);
    // Sync at Amount 1 reads the cycle eight times per period: harmonic 8 dominates.
    velt::GlassTable sync;
    const auto s = renderGlass(sync, GlassKnobs().table(0).warp(2, 1.0f), 45.0, rate, 9600);
    // Table 0 at position 0 is a pure sine, so strength at 880 Hz can only come from reading the
    // cycle eight times per 110 Hz period.
    const double h8 = murktest::toneMagnitude(s.left, rate, 880.0, 960, 9600);
    const double h1 = murktest::toneMagnitude(s.left, rate, 110.0, 960, 9600);
    EXPECT_GT(h8, 3.0 * h1);
    // Bend keeps the period.
    velt::GlassTable bend;
    const auto bnd = renderGlass(bend, GlassKnobs().table(3).warp(0, 1.0f), 45.0, rate, 9600);
    EXPECT_NEAR(murktest::cents(murktest::estimateFrequency(bnd.left, rate, 80, 150, 960, 9600), 110.0), 0.0, 1.0);
}

TEST(GlassTable, LevelChangeCrossfadesOverOneStep)
{
    const double rate = 48000.0;
    velt::GlassTable g;
    float l[32] = {}, r[32] = {};
    GlassKnobs k = GlassKnobs().table(3);
    g.render(k.v, 69.0, rate, l, r, 32, 1.0f, 1.0f);
    // At 440 Hz, 64 harmonics reach 28.2 kHz and fit the 32 kHz limit. At 523 Hz they would reach
    // 33.5 kHz, which forces the next level.
    EXPECT_EQ(g.lastMip, 3);
    const float before = l[31];
    std::fill(l, l + 32, 0.0f);
    g.render(k.v, 72.0, rate, l, r, 32, 1.0f, 1.0f); // 523 Hz: level 4
    EXPECT_EQ(g.lastMip, 4);
    EXPECT_LT(std::abs(l[0] - before), 0.1f); // continuous, no jump in the wave
    EXPECT_TRUE(std::isfinite(l[31]));
}

TEST(GlassTable, CrossfadeAndCountZero)
{
    velt::GlassTable g;
    float l[32] = {}, r[32] = {};
    GlassKnobs k = GlassKnobs().table(3);
    // The saw crosses zero at phase 0, so starting at 0.3 makes the silent first sample evidence
    // of the fade and not of the wave.
    g.phase[0] = 0.3;
    g.render(k.v, 60.0, 48000.0, l, r, 32, 0.0f, 1.0f);
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_NE(l[31], 0.0f);
    float z[1] = { 0.5f };
    const double phase = g.phase[0];
    // With a count of 0 no sample is written and the phase stays put, yet the new settings are
    // taken over, so the next step ramps from the level 0.3.
    g.render(k.level(0.3f).v, 60.0, 48000.0, z, z, 0, 1.0f, 1.0f);
    EXPECT_EQ(z[0], 0.5f);
    EXPECT_EQ(g.phase[0], phase);
    EXPECT_EQ(g.lastLevel, 0.3f);
}

TEST(GlassTable, RenderDoesNotAllocate)
{
    // The shared tables are fetched before counting starts, so that building them is not charged
    // to the render.
    velt::MothTables::get();
    velt::GlassTable g;
    float l[32] = {}, r[32] = {};
    murktest::AllocationScope scope;
    for (int i = 0; i < 300; ++i)
    {
        // The cycle lengths 8, 13, 3, 5 and 7 share no factors, so 300 calls bring together each
        // pair of settings.
        GlassKnobs k = GlassKnobs().table(i % 8).position((float) (i % 13) / 12.0f).warp(i % 3, (float) (i % 5) / 4.0f).unison(1 + i % 7);
        g.render(k.v, 30.0 + i * 0.3, 48000.0, l, r, 32, 1.0f, 1.0f);
    }
    EXPECT_EQ(scope.count(), 0u);
}

// Voices side by side in the lanes of every instruction set give each voice what it gets on its own:
// one to seven copies, every warp (and Amount 0), positions still at a wave or moving between two,
// notes that change the band-limit level, and fades.
TEST(GlassTable, GroupMatchesVoiceByVoiceOnEveryPath)
{
    murktest::onEveryLanePath([](velt::LanePath) {
        // The counts mix small groups, odd remainders and sixteen, the capacity of the stereo
        // array below.
        for (const int voices : { 2, 3, 5, 9, 16 })
        {
            std::vector<velt::GlassTable> alone((size_t) voices), grouped((size_t) voices);
            for (int call = 0; call < 20; ++call)
            {
                std::vector<GlassKnobs> knobs((size_t) voices);
                std::vector<double> pitch;
                for (int v = 0; v < voices; ++v)
                {
                    // The copy count differs between neighbouring voices and changes at call 10,
                    // so voices with unequal amounts of work share a group while their stacks also
                    // grow or shrink.
                    const int copies = 1 + (v * 3 + call / 10) % 7;
                    const int mode = ((voices == 16 ? 0 : v) + call / 5) % 3; // sixteen voices: one warp
                    const float amount = v % 4 == 0 ? 0.0f : 0.15f * (float) ((v + call) % 7);
                    // Each third voice rests exactly on wave 3, where one wave is read; the others
                    // move by 0.05 per call and crossfade two.
                    const float position = v % 3 == 0 ? 3.0f / 7.0f : 0.05f * (float) ((call + 2 * v) % 20);
                    knobs[(size_t) v] = GlassKnobs().table(v % 8).position(position).warp(mode, amount).unison(copies);
                    // On each sixth call the pitch jumps by 14 semitones, enough to force a change
                    // of band-limit level; otherwise it creeps up by 0.3.
                    pitch.push_back(30.0 + 4.0 * v + (call % 6 == 5 ? 14.0 : 0.3 * call));
                }
                // The buffers start at 0.1 and not at zero, so the two ways of rendering must also
                // treat existing content alike.
                std::vector<std::vector<float>> la((size_t) voices, std::vector<float>(32, 0.1f)), ra = la;
                auto lg = la, rg = ra;
                // Call 3 fades in from silence and call 4 fades down to half.
                const float from = call == 3 ? 0.0f : 1.0f, to = call == 4 ? 0.5f : 1.0f;
                std::vector<velt::GlassTable*> tables;
                std::vector<const float*> knobPtr;
                std::vector<float*> left, right;
                std::vector<char> stereoAlone;
                for (int v = 0; v < voices; ++v)
                {
                    stereoAlone.push_back(alone[(size_t) v].render(knobs[(size_t) v].v, pitch[(size_t) v], 48000.0,
                                                                   la[(size_t) v].data(), ra[(size_t) v].data(), 32,
                                                                   from, to));
                    // The outer vectors keep their size while these pointers are in use, so the
                    // addresses stay valid.
                    tables.push_back(&grouped[(size_t) v]);
                    knobPtr.push_back(knobs[(size_t) v].v);
                    left.push_back(lg[(size_t) v].data());
                    right.push_back(rg[(size_t) v].data());
                }
                bool stereo[16];
                velt::GlassTable::renderGroup(tables.data(), knobPtr.data(), pitch.data(), 48000.0, left.data(),
                                              right.data(), stereo, voices, 32, from, to);
                for (int v = 0; v < voices; ++v)
                {
                    // Samples are compared exactly, without a tolerance, so a grouped voice may
                    // not differ even by rounding.
                    ASSERT_EQ(lg[(size_t) v], la[(size_t) v]) << voices << " voices, voice " << v << ", call " << call;
                    ASSERT_EQ(rg[(size_t) v], ra[(size_t) v]) << voices << " voices, voice " << v << ", call " << call;
                    ASSERT_EQ(stereo[v], stereoAlone[(size_t) v] != 0);
                    // The stored state is compared byte for byte as well, since a difference there
                    // might be heard only in a later call.
                    ASSERT_TRUE(murktest::sameBytes(grouped[(size_t) v], alone[(size_t) v])) << "voice " << v;
                }
            }
        }
    });
}

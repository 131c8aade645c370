#include "engine/sources/SawPit.h"

#include "support/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Knob positions of the module, normalised; defaults are those of a fresh slot.
struct Knobs
{
    float v[8] = {0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.55f, 0.0f, 1.0f};
    Knobs& shape(float x) { v[0] = x; return *this; }
    Knobs& width(float x) { v[1] = x; return *this; }
    Knobs& octave(float x) { v[2] = x; return *this; }
    Knobs& fine(float x) { v[3] = x; return *this; }
    Knobs& unison(int copies) { v[4] = (float) (copies - 1) / 6.0f; return *this; }
    Knobs& detune(float x) { v[5] = x; return *this; }
    Knobs& sub(float x) { v[6] = x; return *this; }
    Knobs& level(float x) { v[7] = x; return *this; }
};

struct Rendered
{
    std::vector<float> left, right;
    bool stereo = false;
};

// Renders `samples` in 32-sample control steps, as the voice step calls the module.
Rendered render(velt::SawPit& osc, const Knobs& k, double pitch, double rate, std::size_t samples)
{
    Rendered r;
    r.left.assign(samples, 0.0f);
    r.right.assign(samples, 0.0f);
    for (std::size_t pos = 0; pos < samples; pos += 32)
    {
        const int n = (int) std::min<std::size_t>(32, samples - pos);
        r.stereo = osc.render(k.v, pitch, rate, r.left.data() + pos, r.right.data() + pos, n, 1.0f, 1.0f);
    }
    return r;
}

double noteOfHz(double hz) { return 69.0 + 12.0 * std::log2(hz / 440.0); }

// Share of the spectrum's power (in dB) that lies off the harmonics of f0 below `limitHz`.
// f0 must fall on an exact FFT bin so each harmonic's Hann leakage stays within one bin.
double offHarmonicDb(const std::vector<float>& x, double rate, int order, int f0Bin, double limitHz)
{
    const std::vector<double> spec = murktest::powerSpectrum(x, x.size() - ((std::size_t) 1 << order), order);
    const double binHz = rate / (double) (1 << order);
    double total = 0.0, off = 0.0;
    for (std::size_t b = 1; b < spec.size(); ++b)
    {
        total += spec[b];
        const int nearest = (int) std::lround((double) b / f0Bin) * f0Bin;
        if (std::abs((int) b - nearest) > 1 && (double) b * binHz < limitHz)
            off += spec[b];
    }
    return 10.0 * std::log10(off / total);
}

TEST(SawPit, EveryShapeIsAsLoudAsASaw)
{
    const double rate = 48000.0;
    for (float shape : {0.0f, 0.2f, 0.5f, 0.75f, 1.0f})
        for (float width : {0.5f, 0.1f, 0.9f})
        {
            velt::SawPit osc;
            const Rendered r = render(osc, Knobs().shape(shape).width(width), noteOfHz(110.0), rate, 48000);
            const double level = murktest::rms(r.left, 4800);
            EXPECT_NEAR(murktest::toDb(level / 0.5773502691896258), 0.0, 0.25)
                << "shape " << shape << " width " << width;
            EXPECT_TRUE(murktest::allFinite(r.left));
        }
}

TEST(SawPit, ShapesHaveTheirHarmonics)
{
    const double rate = 48000.0, f0 = 187.5; // 32 bins of a 8192-point spectrum
    auto harmonics = [&](float shape, float width) {
        velt::SawPit osc;
        const Rendered r = render(osc, Knobs().shape(shape).width(width), noteOfHz(f0), rate, 16384);
        std::vector<double> h;
        for (int k = 1; k <= 3; ++k)
            h.push_back(murktest::toneMagnitude(r.left, rate, f0 * k, 8192));
        return h;
    };
    const auto saw = harmonics(0.0f, 0.5f);
    EXPECT_NEAR(saw[1] / saw[0], 0.5, 0.02);
    EXPECT_NEAR(saw[2] / saw[0], 1.0 / 3.0, 0.02);
    const auto square = harmonics(0.5f, 0.5f); // width 50%: odd harmonics only
    EXPECT_LT(square[1] / square[0], 0.01);
    EXPECT_NEAR(square[2] / square[0], 1.0 / 3.0, 0.02);
    const auto triangle = harmonics(1.0f, 0.5f);
    EXPECT_LT(triangle[1] / triangle[0], 0.01);
    EXPECT_NEAR(triangle[2] / triangle[0], 1.0 / 9.0, 0.01);
    // A 25% pulse (knob (0.25 - 0.05) / 0.9) loses its fourth harmonic and keeps the second.
    const auto pulse = harmonics(0.5f, (0.25f - 0.05f) / 0.9f);
    EXPECT_NEAR(pulse[1] / pulse[0], std::sin(M_PI / 2.0) / 2.0 / std::sin(M_PI / 4.0), 0.03);
}

TEST(SawPit, AwayFromItsEdgesTheWaveIsTheIdealShape)
{
    // A low note renders its straight stretches in one pass; far from every jump and corner the
    // result is the naive wave scaled to the loudness of a saw.
    const double rate = 48000.0, hz = 110.0;
    struct Case
    {
        float shape;
        double (*ideal)(double p);
        double edges[2];
    } cases[] = {
        {0.0f, [](double p) { return 2.0 * p - 1.0; }, {0.0, 0.0}},
        {0.5f, [](double p) { return (p < 0.5 ? 1.0 : -1.0) * 0.5773502691896258; }, {0.0, 0.5}},
        {1.0f, [](double p) { return 1.0 - 4.0 * std::abs(p - 0.5); }, {0.0, 0.5}},
    };
    for (const Case& c : cases)
    {
        velt::SawPit osc;
        const Rendered r = render(osc, Knobs().shape(c.shape), noteOfHz(hz), rate, 4800);
        const double inc = osc.inc[0];
        ASSERT_NEAR(inc, hz / rate, 1e-12);
        int checked = 0;
        double p = 0.0;
        for (std::size_t m = 0; m < r.left.size(); ++m, p += inc, p -= std::floor(p))
        {
            double distance = 1e9;
            for (double e : c.edges)
            {
                const double d = std::abs(p - e) / inc;
                distance = std::min({distance, d, 1.0 / inc - d});
            }
            if (distance <= 8.5)
                continue;
            ASSERT_NEAR(r.left[m], c.ideal(p), 2e-5) << "shape " << c.shape << " sample " << m;
            ++checked;
        }
        EXPECT_GT(checked, 4000) << c.shape;
    }
}

TEST(SawPit, PulseHasItsMeanRemoved)
{
    velt::SawPit osc;
    const Rendered r = render(osc, Knobs().shape(0.5f).width(0.0f), noteOfHz(100.0), 48000.0, 48000);
    double sum = 0.0;
    for (std::size_t i = 0; i < r.left.size(); ++i)
        sum += r.left[i];
    EXPECT_NEAR(sum / (double) r.left.size(), 0.0, 2e-3);
}

class SawPitAtRate : public ::testing::TestWithParam<double>
{
};

TEST_P(SawPitAtRate, HighNotesStayBandLimited)
{
    // f0 on bin 500 of 8192 (2929.7 Hz at 48 kHz): the sample rate is not a multiple of f0, so
    // aliases land between the harmonics where they can be measured.
    const double rate = GetParam();
    const int order = 13, f0Bin = 500;
    const double f0 = rate * f0Bin / 8192.0;
    for (float shape : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    {
        velt::SawPit osc;
        const Rendered r = render(osc, Knobs().shape(shape), noteOfHz(f0), rate, 16384);
        // Below 18 kHz (at 48 kHz; the band scales with the rate) almost nothing folds back ...
        EXPECT_LT(offHarmonicDb(r.left, rate, order, f0Bin, 0.375 * rate), -70.0) << "shape " << shape;
        // ... and even next to the Nyquist frequency little does.
        EXPECT_LT(offHarmonicDb(r.left, rate, order, f0Bin, 0.5 * rate), -40.0) << "shape " << shape;
    }

    // The same measure on a naive saw shows what it guards against.
    std::vector<float> naive(16384);
    double p = 0.0;
    for (float& s : naive)
    {
        s = (float) (2.0 * p - 1.0);
        p += f0 / rate;
        p -= std::floor(p);
    }
    EXPECT_GT(offHarmonicDb(naive, rate, order, f0Bin, 0.375 * rate), -30.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, SawPitAtRate, ::testing::Values(44100.0, 48000.0, 96000.0));

TEST(SawPit, PitchFollowsNoteOctaveAndFine)
{
    const double rate = 44100.0;
    struct Case
    {
        float octave, fine;
        double hz;
    } cases[] = {
        {0.5f, 0.5f, 220.0},
        {4.0f / 6.0f, 0.5f, 440.0},
        {0.0f, 0.5f, 27.5},
        {0.5f, 1.0f, 220.0 * std::pow(2.0, 1.0 / 12.0)},
        {0.5f, 0.25f, 220.0 * std::pow(2.0, -0.5 / 12.0)},
    };
    for (const Case& c : cases)
    {
        velt::SawPit osc;
        const Rendered r = render(osc, Knobs().octave(c.octave).fine(c.fine), 57.0, rate, 44100);
        const double hz = murktest::estimateFrequency(r.left, rate, 20.0, 2000.0, 4410);
        EXPECT_NEAR(murktest::cents(hz, c.hz), 0.0, 3.0) << c.octave << " " << c.fine;
    }
}

TEST(SawPit, SingleCopyIsMonoAndCopiesSpreadInStereo)
{
    velt::SawPit mono;
    const Rendered one = render(mono, Knobs().unison(1), 60.0, 48000.0, 4800);
    EXPECT_FALSE(one.stereo);
    EXPECT_EQ(mono.gainL[0], 1.0f);
    EXPECT_EQ(mono.gainR[0], 1.0f);
    EXPECT_EQ(one.left, one.right);

    for (int copies = 2; copies <= 7; ++copies)
    {
        velt::SawPit osc;
        for (int k = 0; k < 7; ++k)
            osc.phase[k] = 0.137 * k;
        const Rendered r = render(osc, Knobs().unison(copies).detune(0.6f), 60.0, 48000.0, 48000);
        EXPECT_TRUE(r.stereo) << copies;
        EXPECT_NE(r.left, r.right) << copies;
        EXPECT_GT(osc.gainL[0], osc.gainR[0]);
        EXPECT_LT(osc.gainL[copies - 1], osc.gainR[copies - 1]);
        double powerL = 0.0, powerR = 0.0;
        for (int k = 0; k < copies; ++k)
        {
            powerL += (double) osc.gainL[k] * osc.gainL[k];
            powerR += (double) osc.gainR[k] * osc.gainR[k];
        }
        EXPECT_NEAR(powerL + powerR, 2.0, 1e-5);
        EXPECT_NEAR(powerL, powerR, 1e-5);
        // Detuned copies beat against each other, so both sides keep about the loudness of a saw.
        EXPECT_NEAR(murktest::toDb(murktest::rms(r.left, 4800) / 0.5773502691896258), 0.0, 3.0) << copies;
        EXPECT_NEAR(murktest::toDb(murktest::rms(r.right, 4800) / 0.5773502691896258), 0.0, 3.0) << copies;
    }
}

TEST(SawPit, DetuneSpreadsTheCopiesInPitch)
{
    // Two copies at +-50 cents: the low one leans left, the high one right.
    const double rate = 48000.0, f0 = 375.0; // 64 bins of 8192
    velt::SawPit osc;
    const Rendered r = render(osc, Knobs().unison(2).detune(1.0f), noteOfHz(f0), rate, 32768);
    const double low = f0 * std::pow(2.0, -50.0 / 1200.0), high = f0 * std::pow(2.0, 50.0 / 1200.0);
    EXPECT_DOUBLE_EQ(osc.inc[0], low / rate);
    EXPECT_NEAR(osc.inc[1], high / rate, 1e-15);
    const double lowL = murktest::toneMagnitude(r.left, rate, low, 8192);
    const double lowR = murktest::toneMagnitude(r.right, rate, low, 8192);
    const double highL = murktest::toneMagnitude(r.left, rate, high, 8192);
    const double highR = murktest::toneMagnitude(r.right, rate, high, 8192);
    EXPECT_GT(lowL, 4.0 * lowR);
    EXPECT_GT(highR, 4.0 * highL);
    EXPECT_LT(murktest::toneMagnitude(r.left, rate, f0, 8192), 0.1 * lowL);

    // Detune 0 with seven copies: one pitch, the copies keep their own start phases.
    velt::SawPit same;
    for (int k = 0; k < 7; ++k)
        same.phase[k] = 0.1 * k;
    const Rendered s = render(same, Knobs().unison(7).detune(0.0f), noteOfHz(f0), rate, 16384);
    for (int k = 1; k < 7; ++k)
        EXPECT_EQ(same.inc[k], same.inc[0]);
    EXPECT_NEAR(murktest::cents(murktest::estimateFrequency(s.left, rate, 50.0, 2000.0, 4800), f0), 0.0, 3.0);
}

TEST(SawPit, SubIsASineAnOctaveBelow)
{
    const double rate = 48000.0, f0 = 375.0;
    velt::SawPit osc;
    const Rendered r = render(osc, Knobs().sub(1.0f).level(1.0f), noteOfHz(f0), rate, 32768);
    // 0.7 amplitude; a unit sine reads 0.5.
    EXPECT_NEAR(murktest::toneMagnitude(r.left, rate, f0 / 2.0, 8192), 0.35, 0.01);
    EXPECT_NEAR(osc.power, 0.5 * 0.7 * 0.7 + 1.0 / 3.0, 1e-6);
}

TEST(SawPit, SilentSubStandsStill)
{
    velt::SawPit osc;
    osc.subPhase = 0.25;
    render(osc, Knobs().sub(0.0f), 60.0, 48000.0, 320);
    EXPECT_EQ(osc.subPhase, 0.25);
    // Turning it up resumes from the stored phase: the first step starts its sine at sin(pi/2).
    float l[32] = {}, r[32] = {};
    osc.render(Knobs().sub(1.0f).level(1.0f).shape(0.0f).v, 60.0, 48000.0, l, r, 32, 1.0f, 1.0f);
    EXPECT_NEAR(osc.subPhase, 0.25 + 32.0 * osc.subInc, 1e-12);
    EXPECT_NEAR(l[0] - r[0], 0.0f, 1e-6f);
    EXPECT_GT(l[0], 0.5f); // the sine starts near its crest (0.7 at the quarter phase)
}

TEST(SawPit, IncrementsAreCappedBelowNyquist)
{
    velt::SawPit osc;
    const double rate = 44100.0;
    const double nearNyquist = noteOfHz(0.6 * rate);
    const Rendered r = render(osc, Knobs().sub(1.0f), nearNyquist, rate, 640);
    EXPECT_EQ(osc.inc[0], 0.49);
    EXPECT_EQ(osc.period[0], 2.0408163265306123);
    EXPECT_NEAR(osc.subInc, 0.3, 1e-12); // the sub at half the frequency is not held yet
    EXPECT_TRUE(murktest::allFinite(r.left));

    velt::SawPit top;
    render(top, Knobs(), noteOfHz(rate), rate, 64);
    EXPECT_EQ(top.subInc, 0.49);
}

TEST(SawPit, LevelSubAndNormChangesRampOverTheStep)
{
    // Two identical oscillators; the second changes Level from 0.5 to 1: the ratio of their outputs
    // shows the ramp, which reaches the new value on the last sample.
    velt::SawPit a, b;
    float la[32] = {}, ra[32] = {}, lb[32] = {}, rb[32] = {};
    a.render(Knobs().level(1.0f).v, 60.0, 48000.0, la, ra, 32, 1.0f, 1.0f);
    b.render(Knobs().level(0.5f).v, 60.0, 48000.0, lb, rb, 32, 1.0f, 1.0f);
    std::fill(la, la + 32, 0.0f);
    std::fill(lb, lb + 32, 0.0f);
    a.render(Knobs().level(1.0f).v, 60.0, 48000.0, la, ra, 32, 1.0f, 1.0f);
    b.render(Knobs().level(1.0f).v, 60.0, 48000.0, lb, rb, 32, 1.0f, 1.0f);
    for (int m = 0; m < 32; ++m)
    {
        if (std::abs(la[m]) > 1e-3f)
        {
            EXPECT_NEAR(lb[m] / la[m], 0.5 + 0.5 * (m + 1) / 32.0, 1e-5) << m;
        }
    }
    EXPECT_EQ(lb[31], la[31]);
}

TEST(SawPit, CrossfadeRampsFromFadeFromOnTheFirstSample)
{
    velt::SawPit a, b;
    float la[32] = {}, ra[32] = {}, lb[32] = {}, rb[32] = {};
    a.render(Knobs().v, 60.0, 48000.0, la, ra, 32, 1.0f, 1.0f);
    b.render(Knobs().v, 60.0, 48000.0, lb, rb, 32, 0.0f, 1.0f);
    EXPECT_EQ(lb[0], 0.0f);
    EXPECT_NEAR(lb[31], la[31] * 31.0f / 32.0f, 1e-6f);
    for (int m = 1; m < 32; ++m)
    {
        if (std::abs(la[m]) > 1e-3f)
        {
            EXPECT_NEAR(lb[m] / la[m], m / 32.0, 1e-5) << m;
        }
    }
    EXPECT_NEAR(b.power, (1.0 / 3.0) * 1.0, 1e-9);
}

TEST(SawPit, AddsIntoTheBuffersAndHandlesShortCalls)
{
    velt::SawPit a, b;
    float l1[32], r1[32], l2[32] = {}, r2[32] = {};
    std::fill(l1, l1 + 32, 1.0f);
    std::fill(r1, r1 + 32, -1.0f);
    a.render(Knobs().v, 64.0, 48000.0, l1, r1, 32, 1.0f, 1.0f);
    b.render(Knobs().v, 64.0, 48000.0, l2, r2, 32, 1.0f, 1.0f);
    for (int m = 0; m < 32; ++m)
    {
        EXPECT_EQ(l1[m], 1.0f + l2[m]);
        EXPECT_EQ(r1[m], -1.0f + r2[m]);
    }
    // A voice starting inside a step renders only the rest of it and leaves the remainder alone.
    velt::SawPit c;
    float l3[32] = {}, r3[32] = {};
    c.render(Knobs().v, 64.0, 48000.0, l3, r3, 7, 1.0f, 1.0f);
    for (int m = 7; m < 32; ++m)
        EXPECT_EQ(l3[m], 0.0f);
    EXPECT_NEAR(c.phase[0], 7.0 * c.inc[0], 1e-12);
}

TEST(SawPit, OddInputsStayFinite)
{
    const double pitches[] = {std::nan(""), INFINITY, -INFINITY, -1e6, 1e6, 60.0};
    for (double pitch : pitches)
    {
        velt::SawPit osc;
        Knobs k = Knobs().unison(3).sub(0.5f).shape(0.3f);
        const Rendered r = render(osc, k, pitch, 48000.0, 640);
        EXPECT_TRUE(murktest::allFinite(r.left)) << pitch;
        EXPECT_TRUE(murktest::allFinite(r.right)) << pitch;
    }
    velt::SawPit osc;
    Knobs k;
    for (float& v : k.v)
        v = std::nanf("");
    const Rendered r = render(osc, k, 60.0, 48000.0, 640);
    EXPECT_TRUE(murktest::allFinite(r.left));
}

TEST(SawPit, IdenticalStatesRenderIdentically)
{
    velt::SawPit a, b;
    const Knobs k = Knobs().unison(5).shape(0.6f).sub(0.3f);
    EXPECT_EQ(render(a, k, 50.5, 96000.0, 9600).left, render(b, k, 50.5, 96000.0, 9600).left);
}
} // namespace

/*
 * Measures the SlopValve filter with sines, saws, noise and impulses: its four modes, cutoff
 * limits, key tracking, resonance, drive and fades. Most tests fill a SlopKnobs and go through
 * runSlop, which renders the signal in control steps, fully wet and mono; gainDb builds on it to
 * read the response at one frequency. A new filter is used for each run unless the caller passes
 * one in, which is how some drive tests read the gain and makeup left behind. Tests of fades,
 * channels and knob changes in mid-signal call process themselves.
 */
#include "engine/filters/SlopValve.h"
#include "engine/tables/BlepTables.h"

#include "FilterTestSignals.h"
#include "support/AllocationCounter.h"
#include "support/Measure.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace filtertest;

namespace
{
// Named values for the first five knobs. The order differs from the ladder's: here index 2 is the
// mode, 3 the key tracking and 4 the drive.
struct SlopKnobs
{
    float cutoff = 0.7f, resonance = 0.0f, mode = 0.0f, key = 0.0f, drive = 0.0f;
    void fill(float* k) const { fillKnobs(k, { cutoff, resonance, mode, key, drive }); }
};

// When state is given, the run continues from that filter and leaves its fields for the caller to
// read. Without it a local filter is used, so runs are independent and can be compared exactly.
std::vector<float> runSlop(std::vector<float> x, const SlopKnobs& knobs, double rate, double pitch = 60.0,
                           double levelHint = 0.1, velt::SlopValve* state = nullptr)
{
    velt::SlopValve local;
    velt::SlopValve& valve = state ? *state : local;
    float k[8];
    knobs.fill(k);
    renderBlocks(x, [&](float* l, float* r, int n) { valve.process(k, pitch, rate, l, r, n, 1.0f, 1.0f, true, 1, levelHint); });
    return x;
}

// Gain in dB of a small sine at `hz` through the filter.
double gainDb(const SlopKnobs& k, double rate, double hz)
{
    const int n = 16384;
    // The small amplitude and a drive of 0 keep the measurement in the linear range. The first
    // 8192 samples let the filter settle and only the second half is measured.
    const std::vector<float> y = runSlop(sine(hz, rate, n, 0.01), k, rate);
    return murktest::toDb(murktest::toneMagnitude(y, rate, hz, 8192) / 0.005);
}
} // namespace

TEST(SlopValve, FourModes)
{
    const double rate = 48000.0;
    SlopKnobs k;
    k.cutoff = cutoffKnob(1000.0);
    k.resonance = 0.5f;
    // The damping falls from 2 at resonance 0 to 0.04 at resonance 1. At 0.5 it is 1.02, and the
    // low-pass gain at the cutoff is its inverse, about -0.17 dB.
    const double q = 2.0 - 1.96 * 0.5;
    // Low-pass
    k.mode = 0.0f;
    EXPECT_NEAR(gainDb(k, rate, 50.0), 0.0, 0.1);
    // 10 kHz is a decade above the cutoff, where a two-pole low-pass is down by about 40 dB. The
    // high-pass is checked the same way a decade below, at 100 Hz.
    EXPECT_LT(gainDb(k, rate, 10000.0), -38.0);
    EXPECT_NEAR(gainDb(k, rate, 1000.0), murktest::toDb(1.0 / q), 0.2);
    // Band-pass: unity at the peak, falling on both sides.
    k.mode = 1.0f / 3.0f;
    EXPECT_NEAR(gainDb(k, rate, 1000.0), 0.0, 0.2);
    EXPECT_LT(gainDb(k, rate, 50.0), -20.0);
    EXPECT_LT(gainDb(k, rate, 15000.0), -20.0);
    // High-pass
    k.mode = 2.0f / 3.0f;
    EXPECT_NEAR(gainDb(k, rate, 12000.0), 0.0, 0.3);
    EXPECT_LT(gainDb(k, rate, 100.0), -38.0);
    // Notch: deep at the cutoff, open far from it.
    k.mode = 1.0f;
    EXPECT_LT(gainDb(k, rate, 1000.0), -30.0);
    EXPECT_NEAR(gainDb(k, rate, 50.0), 0.0, 0.2);
    EXPECT_NEAR(gainDb(k, rate, 15000.0), 0.0, 0.5);
}

TEST(SlopValve, ModeKnobRounding)
{
    const double rate = 44100.0;
    const std::vector<float> x = noise(2048);
    auto run = [&](float mode) {
        SlopKnobs k;
        k.mode = mode;
        k.resonance = 0.3f;
        return runSlop(x, k, rate);
    };
    const float exact[4] = { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f };
    const std::vector<float> byMode[4] = { run(exact[0]), run(exact[1]), run(exact[2]), run(exact[3]) };
    // Neighbouring modes must sound different first; otherwise the equality checks below could
    // pass without the knob choosing anything.
    EXPECT_NE(byMode[0], byMode[1]);
    EXPECT_NE(byMode[1], byMode[2]);
    EXPECT_NE(byMode[2], byMode[3]);
    // The knob is multiplied by 3, rounded and held to 0 to 3. So 0.16 gives 0.48 and mode 0, 0.17
    // gives 0.51 and mode 1, and 0.5 gives 1.5, which rounds up to mode 2. Values outside the
    // knob's range land on the first or last mode.
    const struct { float knob; int mode; } cases[] = { { 0.0f, 0 }, { 0.17f, 1 }, { 0.5f, 2 }, { 0.84f, 3 }, { 1.0f, 3 },
                                                        { -0.3f, 0 }, { 1.7f, 3 }, { 0.16f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.knob), byMode[c.mode]) << c.knob;
}

TEST(SlopValve, CutoffIsPrewarpedExactlyUpToTenKilohertz)
{
    // At resonance 0 (k = 2) the low-pass is down exactly 6.02 dB at its corner.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double hz : { 200.0, 2000.0, 9000.0 })
        {
            SlopKnobs k;
            k.cutoff = cutoffKnob(hz);
            EXPECT_NEAR(gainDb(k, rate, hz), -6.0206, 0.05) << rate << " " << hz;
        }
    // Above 10 kHz the corner keeps its 48 kHz curvature: at 48 kHz exact, at 96 kHz moved to where
    // the warped coefficient puts it.
    SlopKnobs k;
    k.cutoff = cutoffKnob(15000.0);
    EXPECT_NEAR(gainDb(k, 48000.0, 15000.0), -6.0206, 0.05);
    // The coefficient at 10 kHz for 96 kHz is scaled by the ratio the 48 kHz curve has between 15
    // and 10 kHz. This gives about 0.662, and turning it back into a frequency puts the corner
    // near 17.9 kHz instead of 15 kHz.
    const double g = std::tan(M_PI * 10000.0 / 96000.0) * std::tan(M_PI * 15000.0 / 48000.0) / std::tan(M_PI * 10000.0 / 48000.0);
    const double corner96 = 96000.0 / M_PI * std::atan(g);
    EXPECT_NEAR(gainDb(k, 96000.0, corner96), -6.0206, 0.05);
}

TEST(SlopValve, CutoffClamps)
{
    const std::vector<float> x = noise(4096);
    SlopKnobs k;
    k.resonance = 0.6f;
    k.key = 1.0f;
    // 20 Hz tracked down an octave and three octaves: both below 16 Hz, both treated as 16 Hz.
    k.cutoff = 0.0f;
    EXPECT_EQ(runSlop(x, k, 48000.0, 48.0), runSlop(x, k, 48000.0, 24.0));
    // At pitch 60 the cutoff is 20 Hz, still above the limit, so it must differ from the clamped
    // 16 Hz. This shows that the equality above comes from the clamp and not from a cutoff that is
    // ignored.
    EXPECT_NE(runSlop(x, k, 48000.0, 60.0), runSlop(x, k, 48000.0, 48.0));
    // Above 21.6 kHz everything is 21.6 kHz.
    k.cutoff = 1.0f;
    // Pitch 64 already moves 20 kHz up to about 25.2 kHz, past the limit, so pitch 90 cannot
    // change anything more.
    EXPECT_EQ(runSlop(x, k, 48000.0, 64.0), runSlop(x, k, 48000.0, 90.0));
    // At 44.1 kHz the coefficient is capped before 21.6 kHz: 21.4 and 21.6 kHz come out the same.
    k.key = 0.0f;
    k.cutoff = cutoffKnob(21400.0);
    const std::vector<float> a = runSlop(x, k, 44100.0);
    k.cutoff = cutoffKnob(21600.0);
    EXPECT_EQ(a, runSlop(x, k, 44100.0));
}

TEST(SlopValve, KeyTrackingMovesTheCutoff)
{
    const double rate = 48000.0;
    SlopKnobs k;
    k.cutoff = cutoffKnob(500.0);
    k.mode = 1.0f / 3.0f;
    // High resonance makes the peak narrow, so a cutoff that missed 1 kHz would show as a clear
    // loss of level.
    k.resonance = 0.8f;
    k.key = 1.0f;
    const int n = 16384;
    // Played an octave up, the band-pass peak sits at 1 kHz.
    const std::vector<float> y = runSlop(sine(1000.0, rate, n, 0.01), k, rate, 72.0);
    EXPECT_NEAR(murktest::toDb(murktest::toneMagnitude(y, rate, 1000.0, 8192) / 0.005), 0.0, 0.2);
    k.key = 0.5f;
    // Half tracking at pitch 84 moves the cutoff by half of 24 semitones. That is one octave, so
    // the peak is again at 1 kHz.
    const std::vector<float> half = runSlop(sine(1000.0, rate, n, 0.01), k, rate, 84.0);
    EXPECT_NEAR(murktest::toDb(murktest::toneMagnitude(half, rate, 1000.0, 8192) / 0.005), 0.0, 0.2);
}

TEST(SlopValve, FullResonanceRingsButDoesNotOscillate)
{
    const double rate = 48000.0;
    SlopKnobs k;
    k.cutoff = cutoffKnob(1000.0);
    k.resonance = 1.0f;
    // At full resonance a damping of 0.04 remains, so the ringing has to fade. The early window
    // shows that it rings at all, and the window from sample 90000 on shows that it has died away
    // within two seconds.
    const std::vector<float> y = runSlop(impulse(96000, 0.5f), k, rate);
    EXPECT_GT(murktest::peak(y, 0, 2000), 0.01);
    EXPECT_LT(murktest::peak(y, 90000), 1e-6);
}

TEST(SlopValve, DriveKeepsTheLevelAtTheHint)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (float drive : { 0.125f, 0.25f, 0.5f, 1.0f })
        {
            const int n = 24000;
            const double amp = 0.5;
            const std::vector<float> x = saw(110.0, rate, n, amp);
            SlopKnobs k;
            k.cutoff = 1.0f;
            k.drive = drive;
            // The hint is the saw's real RMS, about 0.289, as the makeup gain is worked out for
            // that level. The first 4800 samples are left out of both measurements.
            const std::vector<float> y = runSlop(x, k, rate, 60.0, amp / std::sqrt(3.0));
            const double db = murktest::toDb(murktest::rms(y, 4800) / murktest::rms(x, 4800));
            EXPECT_NEAR(db, 0.0, 1.0) << rate << " " << drive;
        }
    // Without a level the correction is 1 / gain.
    velt::SlopValve v;
    SlopKnobs k;
    k.drive = 0.5f;
    runSlop(noise(64), k, 48000.0, 60.0, 0.0, &v);
    // Half drive is 12 dB, a gain of about 3.98, so the makeup is about 0.251. Reading it needs
    // the filter passed in above, because a local one would be gone by now.
    EXPECT_DOUBLE_EQ(v.makeup, 1.0 / std::pow(10.0, 12.0 / 20.0));
}

TEST(SlopValve, DriveIsAntiAliased)
{
    // A hard-driven 4.2 kHz sine at 44.1 kHz: the curve in its antiderivative form folds back far less
    // energy onto non-harmonic frequencies than the plain tanh in front of the same filter.
    const double rate = 44100.0, hz = 4200.0;
    const int n = 16384;
    const std::vector<float> x = sine(hz, rate, n, 0.7);
    SlopKnobs k;
    k.cutoff = 1.0f;
    k.drive = 1.0f;
    velt::SlopValve driven;
    // The filter is kept after the run because the plain version below takes its gain and makeup
    // from it. Both versions then have the same loudness and differ only in how the curve is
    // computed.
    const std::vector<float> adaa = runSlop(x, k, rate, 60.0, 0.7 / std::sqrt(2.0), &driven);

    std::vector<float> naive = x;
    for (float& v : naive)
        v = (float) (driven.makeup * std::tanh(driven.gain * v));
    SlopKnobs clean = k;
    clean.drive = 0.0f;
    // The shaped signal goes through the same filter with the drive off, so filtering affects both
    // versions alike and the curve is not applied twice.
    naive = runSlop(naive, clean, rate);

    auto aliasShare = [&](const std::vector<float>& y) {
        const std::vector<double> p = murktest::powerSpectrum(y, 4096, 13);
        const double binHz = rate / 8192.0;
        double harmonic = 0.0, other = 0.0;
        // Bin 0 is skipped so that a constant offset counts neither as harmonic nor as alias.
        for (std::size_t b = 1; b < p.size(); ++b)
        {
            const double f = (double) b * binHz;
            // Energy within four bins, about 21.5 Hz, of a multiple of 4.2 kHz counts as harmonic,
            // and the rest as folded. The 7th harmonic at 29.4 kHz, for example, folds to 14.7
            // kHz, halfway between two multiples, and so lands in the other sum.
            const double nearest = std::round(f / hz) * hz;
            (std::abs(f - nearest) < 4.0 * binHz ? harmonic : other) += p[b];
        }
        return other / harmonic;
    };
    EXPECT_LT(murktest::toDb(aliasShare(adaa)) - murktest::toDb(aliasShare(naive)), -6.0);
}

TEST(SlopValve, TurningDriveOnDoesNotJump)
{
    const double rate = 48000.0;
    const int n = 4096;
    const std::vector<float> x = sine(300.0, rate, n, 0.3);
    // A single filter runs through the whole signal, since the switch has to happen with its state
    // already in motion.
    velt::SlopValve v;
    SlopKnobs k;
    k.cutoff = 1.0f;
    float kn[8];
    std::vector<float> y = x, unused(n);
    for (int start = 0; start < n; start += 32)
    {
        // The drive goes from 0 to 0.5 at sample 2048, which is a block boundary as 2048 is a
        // multiple of 32.
        k.drive = start < 2048 ? 0.0f : 0.5f;
        k.fill(kn);
        v.process(kn, 60.0, rate, y.data() + start, unused.data() + start, 32, 1.0f, 1.0f, true, 1, 0.3 / std::sqrt(2.0));
    }
    double worst = 0.0;
    for (int i = 1; i < n; ++i)
        worst = std::max(worst, (double) std::abs(y[(std::size_t) i] - y[(std::size_t) i - 1]));
    // The steepest step of the input sine is about 0.0118 per sample. The output may reach three
    // times that, about 0.035; a click at the switch would be larger.
    const double sineStep = 2.0 * M_PI * 300.0 / rate * 0.3;
    EXPECT_LT(worst, 3.0 * sineStep);
}

TEST(SlopValve, FadeGainsWetOnlyAndChannels)
{
    const double rate = 48000.0;
    const std::vector<float> x = saw(330.0, rate, 32);
    SlopKnobs kn;
    kn.cutoff = 0.3f;
    kn.drive = 0.4f;
    float k[8];
    kn.fill(k);
    {
        velt::SlopValve v;
        std::vector<float> l = x, r = x;
        v.process(k, 60.0, rate, l.data(), r.data(), 32, 0.0f, 0.0f, false, 2, 0.2);
        EXPECT_EQ(l, x);
        EXPECT_EQ(r, x);
    }
    velt::SlopValve wetValve, fadeValve, stereo;
    std::vector<float> wet = x, faded = x, unused(32, 0.0f);
    wetValve.process(k, 60.0, rate, wet.data(), unused.data(), 32, 0.0f, 0.0f, true, 1, 0.2);
    // Starting from the same state and input as wetValve, this filter produces the same wet
    // signal, so each faded sample must lie at j/32 of the way from the input to it.
    fadeValve.process(k, 60.0, rate, faded.data(), unused.data(), 32, 0.0f, 1.0f, false, 1, 0.2);
    EXPECT_EQ(faded[0], x[0]);
    for (int j = 1; j < 32; ++j)
        EXPECT_NEAR(faded[(std::size_t) j], x[(std::size_t) j] + (j / 32.0) * (wet[(std::size_t) j] - x[(std::size_t) j]), 1e-6);
    EXPECT_EQ(unused, std::vector<float>(32, 0.0f));
    // A mono run has to leave the right channel's state equal to the left's, including the drive's
    // input history, so that a later stereo call starts with both channels alike.
    EXPECT_EQ(wetValve.ic1[1], wetValve.ic1[0]);
    EXPECT_EQ(wetValve.ic2[1], wetValve.ic2[0]);
    EXPECT_EQ(wetValve.adaaIn[1], wetValve.adaaIn[0]);
    EXPECT_EQ(wetValve.lastIn[1], wetValve.lastIn[0]);
    std::vector<float> l = x, r = x;
    stereo.process(k, 60.0, rate, l.data(), r.data(), 32, 1.0f, 1.0f, true, 2, 0.2);
    // Two equal inputs processed in stereo must match the mono result exactly, which rules out any
    // leak between the channels.
    EXPECT_EQ(l, wet);
    EXPECT_EQ(r, wet);
}

TEST(SlopValve, ProcessDoesNotAllocate)
{
    // The table is fetched before the counting scope opens, so setup on first use is not counted
    // against process.
    velt::LogCoshTable::get();
    velt::SlopValve v;
    SlopKnobs kn;
    kn.drive = 0.7f;
    float k[8];
    std::vector<float> l = noise(32), r = noise(32, 0.5, 99u);
    murktest::AllocationScope scope;
    for (int i = 0; i < 200; ++i)
    {
        kn.mode = (float) (i % 4) / 3.0f;
        kn.cutoff = 0.2f + 0.003f * (float) i;
        kn.fill(k);
        // Even calls are wet only and mono, odd ones mixed and stereo. Modes 0 and 2 therefore run
        // in mono and modes 1 and 3 in stereo, while the cutoff climbs from 0.2 to about 0.8.
        v.process(k, 60.0, 48000.0, l.data(), r.data(), 32, 1.0f, 1.0f, i % 2 == 0, 1 + i % 2, 0.2);
    }
    EXPECT_EQ(scope.count(), 0u);
}

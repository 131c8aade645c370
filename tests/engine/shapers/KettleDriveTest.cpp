/*
 * Drives a stereo waveshaper with synthetic saws, sines, noise and constants, then checks its
 * loudness, harmonics, offset removal, channel handling and fades. Knob values are packed into a
 * float array and handed to the process call together with a sample rate and a level hint, the
 * expected RMS of the input from which the makeup gain is worked out. Most tests start from a
 * fresh shaper, because its filters carry state from block to block; those that inspect that state
 * keep the object themselves.
 */
#include "engine/shapers/KettleDrive.h"
#include "engine/tables/BlepTables.h"

#include "engine/filters/FilterTestSignals.h"
#include "support/AllocationCounter.h"
#include "support/Measure.h"

#include <gtest/gtest.h>
#include <cmath>
#include <utility>

using namespace filtertest;

namespace
{
struct KettleKnobs
{
    float drive = 0.25f, bias = 0.5f, tone = 1.0f, mix = 1.0f;
    void fill(float* k) const { fillKnobs(k, { drive, bias, tone, mix }); }
};

// Pass a state to read its fields afterwards or to continue from earlier audio; with null, a fresh
// local shaper is used and nothing carries over.
std::vector<float> runKettle(std::vector<float> x, const KettleKnobs& knobs, double rate, double levelHint,
                             velt::KettleDrive* state = nullptr)
{
    velt::KettleDrive local;
    float k[8];
    knobs.fill(k);
    return runShaper(state ? *state : local, std::move(x), k, rate, levelHint);
}
} // namespace

TEST(KettleDrive, MixZeroOrGainZeroLeavesTheSignalUnchanged)
{
    const std::vector<float> x = saw(220.0, 48000.0, 4096, 0.8);
    KettleKnobs k;
    k.drive = 1.0f;
    k.bias = 0.9f;
    k.mix = 0.0f;
    EXPECT_EQ(runKettle(x, k, 48000.0, 0.46), x);

    k.mix = 1.0f;
    velt::KettleDrive kd;
    float kn[8];
    k.fill(kn);
    std::vector<float> l = x, r = x;
    // Both fade gains are 0 here, so the dry signal must come back bit for bit although the mix is
    // full.
    renderBlocks(l, r, [&](float* a, float* b, int n) { kd.process(kn, 48000.0, a, b, n, 0.0f, 0.0f, 2, 0.46); });
    EXPECT_EQ(l, x);
    EXPECT_EQ(r, x);
}

TEST(KettleDrive, RmsKeptAtTheLevelHint)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (float drive : { 0.0f, 0.25f, 0.5f, 1.0f })
        {
            const int n = (int) rate / 2;
            const double amp = 0.6;
            const std::vector<float> x = saw(110.0, rate, n, amp);
            KettleKnobs k;
            k.drive = drive;
            // A saw of peak A has an RMS of A / sqrt(3), so 0.6 gives a hint of about 0.346. Only
            // the second half is measured, after the filters have settled.
            const std::vector<float> y = runKettle(x, k, rate, amp / std::sqrt(3.0));
            ASSERT_TRUE(murktest::allFinite(y));
            const double db = murktest::toDb(murktest::rms(y, (std::size_t) n / 2) / murktest::rms(x, (std::size_t) n / 2));
            EXPECT_NEAR(db, 0.0, 1.0) << rate << " " << drive;
        }
}

TEST(KettleDrive, NearlyTransparentAtZeroDrive)
{
    const double rate = 48000.0;
    const std::vector<float> x = sine(1000.0, rate, 9600, 0.05);
    KettleKnobs k;
    k.drive = 0.0f;
    const std::vector<float> y = runKettle(x, k, rate, 0.05 / std::sqrt(2.0));
    // The reference 0.025 is half the sine's amplitude of 0.05, the scale on which toneMagnitude
    // reports a tone.
    EXPECT_NEAR(murktest::toDb(murktest::toneMagnitude(y, rate, 1000.0, 4800) / 0.025), 0.0, 0.1);
    EXPECT_LT(murktest::toDb(murktest::toneMagnitude(y, rate, 3000.0, 4800) / 0.025), -60.0);
}

TEST(KettleDrive, DcIsRemoved)
{
    const double rate = 48000.0;
    const int n = 48000;
    // A constant input decays to nothing through the 5 Hz blocker.
    KettleKnobs k;
    const std::vector<float> dc(n, 0.3f);
    const std::vector<float> y = runKettle(dc, k, rate, 0.3);
    EXPECT_LT(std::abs(y.back()), 1e-4);
    // The offset that the bias adds to a sine is removed the same way; even harmonics appear.
    k.bias = 1.0f;
    k.drive = 0.5f;
    const std::vector<float> s = runKettle(sine(200.0, rate, n, 0.5), k, rate, 0.5 / std::sqrt(2.0));
    // The half second averaged holds exactly 100 cycles of 200 Hz, so the sine itself adds nothing
    // to the mean.
    EXPECT_LT(std::abs(mean(s, 24000, 48000)), 1e-3);
    EXPECT_GT(murktest::toneMagnitude(s, rate, 400.0, 24000), 0.01);
}

TEST(KettleDrive, ToneDarkensTheCurve)
{
    const double rate = 48000.0;
    KettleKnobs k;
    k.drive = 0.8f;
    const std::vector<float> x = saw(220.0, rate, 24000, 0.5);
    const std::vector<float> bright = runKettle(x, k, rate, 0.29);
    k.tone = 0.0f;
    const std::vector<float> dark = runKettle(x, k, rate, 0.29);
    // Harmonic 31 lies at 6820 Hz, high enough for the tone control to act on it clearly.
    const double at = 220.0 * 31;
    EXPECT_LT(murktest::toneMagnitude(dark, rate, at, 12000), 0.3 * murktest::toneMagnitude(bright, rate, at, 12000));
}

TEST(KettleDrive, SilentHintGivesMakeupOneOverDrive)
{
    velt::KettleDrive kd;
    KettleKnobs k;
    k.drive = 0.5f;
    runKettle(std::vector<float>(32, 0.0f), k, 48000.0, 0.0, &kd);
    // Half drive is 18 dB, a gain of about 7.94, so the makeup is about 0.126. A hint of 0 offers
    // no level to match, which leaves this plain inverse.
    EXPECT_DOUBLE_EQ(kd.makeup, 1.0 / std::pow(10.0, 18.0 / 20.0));
}

TEST(KettleDrive, MonoLeavesRightAloneAndCopiesTheState)
{
    const double rate = 44100.0;
    std::vector<float> l = saw(150.0, rate, 32), r(32, 0.25f);
    velt::KettleDrive kd;
    float k[8];
    KettleKnobs{}.fill(k);
    kd.process(k, rate, l.data(), r.data(), 32, 1.0f, 1.0f, 1, 0.3);
    EXPECT_EQ(r, std::vector<float>(32, 0.25f));
    // The left state is copied across so that a later switch to stereo starts both channels from
    // the same history.
    EXPECT_EQ(kd.xPrev[1], kd.xPrev[0]);
    EXPECT_EQ(kd.fPrev[1], kd.fPrev[0]);
    EXPECT_EQ(kd.toneState[1], kd.toneState[0]);
    EXPECT_EQ(kd.tonePrev[1], kd.tonePrev[0]);
    EXPECT_EQ(kd.dcState[1], kd.dcState[0]);
    // A stereo call with equal inputs then keeps both channels equal.
    std::vector<float> a = saw(150.0, rate, 32), b = a;
    kd.process(k, rate, a.data(), b.data(), 32, 1.0f, 1.0f, 2, 0.3);
    EXPECT_EQ(a, b);
}

TEST(KettleDrive, FadeRampStartsAtFadeFrom)
{
    const double rate = 48000.0;
    const std::vector<float> x = saw(300.0, rate, 32, 0.7);
    float k[8];
    KettleKnobs kn;
    kn.drive = 0.7f;
    kn.fill(k);
    velt::KettleDrive wet, faded;
    std::vector<float> w = x, f = x, unused(32);
    wet.process(k, rate, w.data(), unused.data(), 32, 1.0f, 1.0f, 1, 0.4);
    faded.process(k, rate, f.data(), unused.data(), 32, 0.0f, 1.0f, 1, 0.4);
    // The ramp is s / 32: sample 0 is fully dry and sample 31 has reached 31/32, so the target
    // gain is met only at the start of the next block.
    for (int s = 0; s < 32; ++s)
        EXPECT_NEAR(f[(std::size_t) s], x[(std::size_t) s] + (s / 32.0) * (w[(std::size_t) s] - x[(std::size_t) s]), 1e-6);
}

TEST(KettleDrive, ProcessDoesNotAllocate)
{
    // Fetching the shared table first keeps its construction out of the allocation count.
    velt::LogCoshTable::get();
    velt::KettleDrive kd;
    float k[8];
    KettleKnobs kn;
    std::vector<float> l = noise(32), r = noise(32, 0.5, 3u);
    murktest::AllocationScope scope;
    for (int i = 0; i < 100; ++i)
    {
        kn.drive = 0.01f * (float) i;
        kn.fill(k);
        kd.process(k, 48000.0, l.data(), r.data(), 32, 1.0f, 1.0f, 2, 0.1 + 0.001 * i);
    }
    EXPECT_EQ(scope.count(), 0u);
}

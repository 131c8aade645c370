/*
 * Drives the wavefolder with synthetic signals and checks its level, DC, harmonics, fades, state
 * and allocations. Most tests pack named knob settings into a float array, send a signal through a
 * fresh folder and measure the returned copy. Others call process directly, because they need
 * control over the fade gains, the channel count or settings that change between 32-sample blocks.
 * The folder works in place and carries state from block to block, so a comparison needs its own
 * folders and its own copies of the input. The last test uses the single-voice path as the
 * reference for the grouped one.
 */
#include "engine/shapers/Folder.h"

#include "engine/filters/FilterTestSignals.h"
#include "support/AllocationCounter.h"
#include "support/LanePaths.h"
#include "support/Measure.h"

#include <gtest/gtest.h>
#include <cmath>
#include <utility>

using namespace filtertest;

namespace
{
struct FolderKnobs
{
    // The order in fill decides which slot each knob lands in: fold, symmetry, smooth, mix. A
    // symmetry of 0.5 is the setting without lean, which the linear test below calls Symmetry 0.
    float fold = 0.35f, symmetry = 0.5f, smooth = 0.5f, mix = 1.0f;
    void fill(float* k) const { fillKnobs(k, { fold, symmetry, smooth, mix }); }
};

// Takes x by value so the caller keeps the dry signal to compare against. With no state given, a
// local folder is used, so each run starts from rest; pass one to look at its members afterwards.
std::vector<float> runFolder(std::vector<float> x, const FolderKnobs& knobs, double rate, double levelHint,
                             velt::Folder* state = nullptr)
{
    velt::Folder local;
    float k[8];
    knobs.fill(k);
    return runShaper(state ? *state : local, std::move(x), k, rate, levelHint);
}
} // namespace

TEST(Folder, FoldFunctionAndItsAntiderivative)
{
    // Triangle folds: linear inside +-1, folded with period 4; sine folds: sin(pi u / 2).
    EXPECT_DOUBLE_EQ(velt::Folder::fold(0.5, 0.0), 0.5);
    // Past 1 the line turns back: 1.5 gives 2 - 1.5 = 0.5. Adding one period takes -2.5 to the
    // same 1.5, and removing one takes 4.5 to 0.5.
    EXPECT_DOUBLE_EQ(velt::Folder::fold(1.5, 0.0), 0.5);
    EXPECT_DOUBLE_EQ(velt::Folder::fold(-2.5, 0.0), 0.5);
    EXPECT_DOUBLE_EQ(velt::Folder::fold(4.5, 0.0), 0.5);
    EXPECT_NEAR(velt::Folder::fold(0.5, 1.0), std::sin(M_PI / 4.0), 1e-15);
    // F' = f for every Smooth, including across the fold corners.
    for (double s : { 0.0, 0.3, 1.0 })
        for (double u = -6.99; u < 7.0; u += 0.0371)
        {
            // The triangle's corners sit at odd u. A central difference taken right on one would
            // be off by h / 2 = 5e-6, more than the 1e-6 allowed; steps of 0.0371 from -6.99 land
            // on both sides of the corners but never within h of one.
            const double h = 1e-5;
            const double slope = (velt::Folder::foldAntiderivative(u + h, s) - velt::Folder::foldAntiderivative(u - h, s)) / (2 * h);
            ASSERT_NEAR(slope, velt::Folder::fold(u, s), 1e-6) << u << " " << s;
        }
}

TEST(Folder, MixZeroOrGainZeroLeavesTheSignalUnchanged)
{
    const std::vector<float> x = saw(220.0, 48000.0, 9600, 0.8);
    FolderKnobs k;
    k.fold = 0.9f;
    k.symmetry = 0.8f;
    k.mix = 0.0f;
    EXPECT_EQ(runFolder(x, k, 48000.0, 0.46), x);

    // Now the mix is full and the fade gain is held at 0 from start to end, in stereo. As above
    // the match is exact, with no tolerance for rounding.
    k.mix = 1.0f;
    velt::Folder f;
    float kn[8];
    k.fill(kn);
    std::vector<float> l = x, r = x;
    renderBlocks(l, r, [&](float* a, float* b, int n) { f.process(kn, 48000.0, a, b, n, 0.0f, 0.0f, 2, 0.46); });
    EXPECT_EQ(l, x);
    EXPECT_EQ(r, x);
}

TEST(Folder, RmsKeptAtTheLevelHint)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (float fold : { 0.0f, 0.35f, 0.7f, 1.0f })
            for (float smooth : { 0.0f, 1.0f })
            {
                const int n = (int) rate / 2;
                const double amp = 0.5;
                const std::vector<float> x = saw(110.0, rate, n, amp);
                FolderKnobs k;
                k.fold = fold;
                k.smooth = smooth;
                k.symmetry = 0.6f;
                // A saw of peak amp has an RMS of amp / sqrt(3), here 0.289, so the hint tells the
                // folder the true input level. The makeup has to hold the output within 1 dB of it
                // for each drive and fold shape.
                const std::vector<float> y = runFolder(x, k, rate, amp / std::sqrt(3.0));
                ASSERT_TRUE(murktest::allFinite(y));
                const double db = murktest::toDb(murktest::rms(y, (std::size_t) n / 2) / murktest::rms(x, (std::size_t) n / 2));
                EXPECT_NEAR(db, 0.0, 1.0) << rate << " fold " << fold << " smooth " << smooth;
            }
}

TEST(Folder, DcIsRemoved)
{
    const double rate = 48000.0;
    const int n = 48000;
    FolderKnobs k;
    k.symmetry = 0.9f; // a strong lean: the folds are far from centred
    k.fold = 0.6f;
    const std::vector<float> y = runFolder(sine(150.0, rate, n, 0.5), k, rate, 0.5 / std::sqrt(2.0));
    // Only the second half is averaged, which leaves the DC removal half a second to settle.
    EXPECT_LT(std::abs(mean(y, 24000, 48000)), 2e-3);
    // A constant input is nothing but DC, so the output has to die away. Just the last sample is
    // checked, since the start still carries the settling.
    const std::vector<float> dc = runFolder(std::vector<float>(n, 0.4f), k, rate, 0.4);
    EXPECT_LT(std::abs(dc.back()), 1e-3);
}

TEST(Folder, LinearBelowTheFirstFold)
{
    // Fold 0, Symmetry 0, Smooth 0 and an input inside +-1: each wet sample is the mean of two inputs,
    // the makeup near 1: a clean sine comes out as a clean sine of the same level.
    const double rate = 48000.0;
    FolderKnobs k;
    k.fold = 0.0f;
    k.smooth = 0.0f;
    const std::vector<float> y = runFolder(sine(1000.0, rate, 9600, 0.5), k, rate, 0.5 / std::sqrt(3.0));
    // The reference 0.25 is half the sine's amplitude of 0.5. Averaging two neighbouring inputs
    // scales a tone by cos(pi f / rate), which at 1 kHz is 0.998 or about -0.02 dB, well inside
    // the 0.2 dB allowed.
    EXPECT_NEAR(murktest::toDb(murktest::toneMagnitude(y, rate, 1000.0, 4800) / 0.25), 0.0, 0.2);
    EXPECT_LT(murktest::toDb(murktest::toneMagnitude(y, rate, 3000.0, 4800) / 0.25), -80.0);
}

TEST(Folder, FoldingStartsWhenThePeakTimesDriveExceedsOne)
{
    // A sine peaking at -9 dBFS starts folding at Fold 0.375.
    const double rate = 48000.0;
    // The peak is 0.355, so it reaches the first fold at a drive of 2.82, which is +9 dB. The two
    // settings checked below, 0.36 and 0.45, lie on either side of that point.
    const double amp = std::pow(10.0, -9.0 / 20.0);
    auto third = [&](float fold) {
        FolderKnobs k;
        k.fold = fold;
        k.smooth = 0.0f;
        const std::vector<float> y = runFolder(sine(500.0, rate, 9600, amp), k, rate, amp / std::sqrt(2.0));
        // Measuring the third harmonic against the fundamental of the same output cancels the
        // makeup gain, so only the change of shape counts.
        return murktest::toDb(murktest::toneMagnitude(y, rate, 1500.0, 4800) / murktest::toneMagnitude(y, rate, 500.0, 4800));
    };
    EXPECT_LT(third(0.36f), -70.0);
    EXPECT_GT(third(0.45f), -40.0);
}

TEST(Folder, MovingSmoothGivesNoSpikes)
{
    // Smooth swept back and forth under a slow sine (where consecutive inputs are close): the output
    // stays within the range it has with Smooth held at either end.
    const double rate = 48000.0;
    const int n = 48000;
    // At 40 Hz and amplitude 0.5 neighbouring samples differ by at most 0.0026. Dividing a
    // difference of antiderivatives by so small a step would blow up if the two values belonged to
    // different Smooth settings, which is the spike looked for here.
    const std::vector<float> x = sine(40.0, rate, n, 0.5);
    FolderKnobs k;
    k.fold = 0.5f;
    const double hint = 0.5 / std::sqrt(2.0);
    k.smooth = 0.0f;
    const double peakTriangle = murktest::peak(runFolder(x, k, rate, hint));
    k.smooth = 1.0f;
    const double peakSine = murktest::peak(runFolder(x, k, rate, hint));

    velt::Folder f;
    std::vector<float> y = x;
    float kn[8];
    for (int start = 0, step = 0; start < n; start += 32, ++step)
    {
        // Smooth goes 0, 0.25, 0.5, 0.75, 1 and back down, one step per block, so a full sweep
        // takes 8 blocks or 256 samples. The signal length is a multiple of 32, so the last block
        // ends exactly at the end of y.
        const double phase = std::fmod((double) step / 4.0, 2.0);
        k.smooth = (float) (phase < 1.0 ? phase : 2.0 - phase);
        k.fill(kn);
        f.process(kn, rate, y.data() + start, nullptr, 32, 1.0f, 1.0f, 1, hint);
    }
    ASSERT_TRUE(murktest::allFinite(y));
    EXPECT_LT(murktest::peak(y), 1.25 * std::max(peakTriangle, peakSine));
}

TEST(Folder, MonoLeavesRightAloneAndCopiesTheState)
{
    const double rate = 48000.0;
    std::vector<float> l = saw(150.0, rate, 32), r(32, 0.25f);
    velt::Folder f;
    float k[8];
    FolderKnobs{}.fill(k);
    // One channel is processed although a right buffer is given. The right state must still follow
    // the left, so that a later stereo call continues from the same history on both sides.
    f.process(k, rate, l.data(), r.data(), 32, 1.0f, 1.0f, 1, 0.3);
    EXPECT_EQ(r, std::vector<float>(32, 0.25f));
    EXPECT_EQ(f.foldIn[1], f.foldIn[0]);
    EXPECT_EQ(f.foldIntegral[1], f.foldIntegral[0]);
    EXPECT_EQ(f.dcIn[1], f.dcIn[0]);
    EXPECT_EQ(f.dcOut[1], f.dcOut[0]);
}

TEST(Folder, SilentHintAssumesASawPeakingAtPointEight)
{
    velt::Folder a, b;
    FolderKnobs k;
    runFolder(std::vector<float>(32, 0.0f), k, 48000.0, 0.0, &a);
    // This hint is 0.8 / sqrt(3), the RMS of a saw peaking at 0.8. A hint of 0 must be replaced by
    // exactly this double, so the cached hint and the values derived from it compare equal without
    // tolerance.
    runFolder(std::vector<float>(32, 0.0f), k, 48000.0, 0.46188021535170065, &b);
    EXPECT_EQ(a.cachedHint, 0.46188021535170065);
    EXPECT_EQ(a.makeup, b.makeup);
    EXPECT_EQ(a.centre, b.centre);
}

TEST(Folder, ProcessDoesNotAllocate)
{
    velt::Folder f;
    float k[8];
    FolderKnobs kn;
    std::vector<float> l = noise(32), r = noise(32, 0.5, 5u);
    // Counting starts here, after the buffers exist, so their own allocations stay out. Smooth
    // then moves on each call, so work done on a knob change is counted too.
    murktest::AllocationScope scope;
    for (int i = 0; i < 100; ++i)
    {
        kn.smooth = 0.01f * (float) i;
        kn.fill(k);
        f.process(k, 48000.0, l.data(), r.data(), 32, 1.0f, 1.0f, 2, 0.2);
    }
    EXPECT_EQ(scope.count(), 0u);
}

TEST(Folder, FadeRampStartsAtFadeFrom)
{
    const double rate = 48000.0;
    const std::vector<float> x = saw(300.0, rate, 32, 0.7);
    float k[8];
    FolderKnobs kn;
    kn.fold = 0.6f;
    kn.fill(k);
    velt::Folder wet, faded;
    std::vector<float> w = x, f = x, unused(32);
    wet.process(k, rate, w.data(), unused.data(), 32, 1.0f, 1.0f, 1, 0.4);
    faded.process(k, rate, f.data(), unused.data(), 32, 0.0f, 1.0f, 1, 0.4);
    // The weight at sample s is s / 32: sample 0 is fully dry and sample 31 has 31/32 of the wet
    // signal. The end gain is not reached inside the block, so a following block that starts from
    // it joins without repeating a value.
    for (int s = 0; s < 32; ++s)
        EXPECT_NEAR(f[(std::size_t) s], x[(std::size_t) s] + (s / 32.0) * (w[(std::size_t) s] - x[(std::size_t) s]), 1e-6);
}

// Voices side by side in the lanes of every instruction set give each voice what it gets on its own:
// stereo and mono voices, a voice in silence (its fold taken at the midpoint), one driven far past the
// fold range (the library's sine), knobs and Smooth moving from call to call, and fades.
TEST(Folder, GroupMatchesVoiceByVoiceOnEveryPath)
{
    murktest::onEveryLanePath([](velt::LanePath) {
        // The odd counts cannot fill lanes evenly, so leftover voices are covered as well as full
        // groups.
        for (const int voices : { 2, 3, 5, 9, 16 })
        {
            // Both sets of folders live through all 24 calls, so a difference in state left by one
            // call would also show in later ones.
            std::vector<velt::Folder> alone((std::size_t) voices), grouped((std::size_t) voices);
            for (int call = 0; call < 24; ++call)
            {
                std::vector<std::vector<float>> la, ra;
                std::vector<float> knobs((std::size_t) voices * 8);
                std::vector<int> channels;
                std::vector<double> hint;
                for (int v = 0; v < voices; ++v)
                {
                    // Voice 1 is silent and also gets a hint of 0. Voice 2 jumps to 3e12 on calls
                    // 2, 7, 12, 17 and 22, then has to recover from that state at normal level.
                    const double amplitude = v == 1 ? 0.0 : (v == 2 && call % 5 == 2 ? 3e12 : 0.2 + 0.1 * v);
                    la.push_back(noise(32, amplitude, 7u + (unsigned) (v * 31 + call)));
                    ra.push_back(noise(32, amplitude, 97u + (unsigned) (v * 17 + call)));
                    FolderKnobs k;
                    k.fold = 0.1f * (float) ((v + call / 4) % 10);
                    k.symmetry = v % 3 == 0 ? 0.5f : 0.3f + 0.02f * (float) call;
                    // Even voices hold Smooth still while odd ones move it on each call, so one
                    // group mixes both cases. For voice 1 the knob climbs by 0.12 per call and
                    // wraps to 0 at call 8, where (24 + 1) % 25 is 0.
                    k.smooth = v % 2 == 0 ? 0.25f : 0.04f * (float) ((call * 3 + v) % 25);
                    k.mix = v == 4 ? 0.5f : 1.0f;
                    k.fill(knobs.data() + v * 8);
                    channels.push_back(v % 4 == 3 ? 1 : 2);
                    // The hint shifts by 0.01 on every seventh call and returns on the next, so
                    // values cached for a hint have to be renewed both ways.
                    hint.push_back(v == 1 ? 0.0 : 0.1 + 0.03 * v + (call % 7 == 0 ? 0.01 : 0.0));
                }
                // The copies must be taken before the single-voice run, which overwrites la and ra
                // in place.
                auto lg = la, rg = ra;
                std::vector<velt::Folder*> folders;
                std::vector<const float*> knobPtr;
                std::vector<float*> left, right;
                for (int v = 0; v < voices; ++v)
                {
                    folders.push_back(&grouped[(std::size_t) v]);
                    knobPtr.push_back(knobs.data() + v * 8);
                    left.push_back(lg[(std::size_t) v].data());
                    right.push_back(rg[(std::size_t) v].data());
                }
                // Call 3 fades in from dry and call 5 fades down to a quarter; the other calls run
                // at full gain.
                const float from = call == 3 ? 0.0f : 1.0f, to = call == 5 ? 0.25f : 1.0f;
                for (int v = 0; v < voices; ++v)
                    alone[(std::size_t) v].process(knobPtr[(std::size_t) v], 48000.0, la[(std::size_t) v].data(),
                                                   ra[(std::size_t) v].data(), 32, from, to, channels[(std::size_t) v],
                                                   hint[(std::size_t) v]);
                velt::Folder::processGroup(folders.data(), knobPtr.data(), 48000.0, left.data(), right.data(),
                                           channels.data(), hint.data(), voices, 32, from, to);
                for (int v = 0; v < voices; ++v)
                {
                    // The lanes must reproduce the single-voice result exactly, not just closely,
                    // and the folder's whole state must match byte for byte as well.
                    ASSERT_EQ(lg[(std::size_t) v], la[(std::size_t) v]) << voices << " voices, voice " << v << ", call " << call;
                    ASSERT_EQ(rg[(std::size_t) v], ra[(std::size_t) v]) << voices << " voices, voice " << v << ", call " << call;
                    ASSERT_TRUE(murktest::sameBytes(grouped[(std::size_t) v], alone[(std::size_t) v])) << "voice " << v;
                }
            }
        }
    });
}

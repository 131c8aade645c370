/*
 * Checks a vowel formant filter from both ends: by the sound it gives, and by the coefficients,
 * powers and gain it holds after a call. Most tests go through runThroat, which packs the knobs
 * into the eight-float array that process takes and renders a mono, fully wet signal in blocks.
 * Tests that look inside the filter hand in their own instance and read its fields once the render
 * is done. The later tests call process directly for fades, stereo and allocation. The last one
 * holds processGroup to exactly what separate process calls give.
 */
#include "engine/filters/VowelThroat.h"

#include "FilterTestSignals.h"
#include "support/AllocationCounter.h"
#include "support/LanePaths.h"
#include "support/Measure.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

using namespace filtertest;

namespace
{
// The four knobs run from 0 to 1. Size works in octaves around 0.5: 0 halves the formant
// frequencies, 0.5 leaves them as tabled and 1 doubles them. Resonance 0.5 and mix 1 are the
// middle and fully wet settings that the tests start from.
struct VowelKnobs
{
    float vowel = 0.0f, size = 0.5f, resonance = 0.5f, mix = 1.0f;
    // The order of this list is the order in which process reads the array, so a knob moved here
    // would silently drive another one.
    void fill(float* k) const { fillKnobs(k, { vowel, size, resonance, mix }); }
};

// The signal is taken by value and rendered in place, so the caller keeps its input for
// comparison. With no state given, a fresh throat is used and dropped at the end. With one given,
// the run goes on from its filter memories and gain, and leaves them there to be read.
std::vector<float> runThroat(std::vector<float> x, const VowelKnobs& knobs, double rate, velt::VowelThroat* state = nullptr)
{
    velt::VowelThroat local;
    velt::VowelThroat& vt = state ? *state : local;
    float k[8];
    knobs.fill(k);
    // Both fade gains are 1, wet-only is on and the channel count is 1, so what comes back is the
    // left channel with nothing blended in.
    renderBlocks(x, [&](float* l, float* r, int n) { vt.process(k, 60.0, rate, l, r, n, 1.0f, 1.0f, true, 1, 0.0); });
    return x;
}

// Centre frequency of formant i as the set-up places it, from its coefficients.
double formantHz(const velt::VowelThroat& vt, int i, double rate)
{
    // The ratio a2/a1 is the prewarped frequency tan(pi f / rate), and the arctangent undoes it.
    // For 600 Hz at 48 kHz the ratio is tan(0.03927) = 0.03929, and 0.03927 * 48000 / pi gives 600
    // again.
    return std::atan(vt.a2[i] / vt.a1[i]) * rate / M_PI;
}
} // namespace

TEST(VowelThroat, FormantsSitWhereTheTablePutsThem)
{
    const double rate = 48000.0;
    struct Case { float vowel, size; double f1, f2, f3; };
    // The five vowels sit a quarter of the knob apart. Between two of them the frequencies move
    // geometrically: halfway from A to E the first formant is sqrt(600 * 400) = 489.9 Hz, where a
    // straight average would give 500 and fail the tight tolerance below.
    const Case cases[] = {
        { 0.0f, 0.5f, 600, 1040, 2250 },                                                   // A
        { 0.25f, 0.5f, 400, 1620, 2400 },                                                  // E
        { 0.5f, 0.5f, 250, 1750, 2600 },                                                   // I
        { 0.75f, 0.5f, 400, 750, 2400 },                                                   // O
        { 1.0f, 0.5f, 350, 600, 2400 },                                                    // U
        { 0.125f, 0.5f, std::sqrt(600.0 * 400.0), std::sqrt(1040.0 * 1620.0), std::sqrt(2250.0 * 2400.0) }, // A-E
        { 0.0f, 1.0f, 1200, 2080, 4500 },                                                  // Size 200%
        { 0.0f, 0.0f, 300, 520, 1125 },                                                    // Size 50%
    };
    for (const Case& c : cases)
    {
        velt::VowelThroat vt;
        VowelKnobs k;
        k.vowel = c.vowel;
        k.size = c.size;
        // Silence is enough here, because the formant places come from the knobs and the rate and
        // not from the signal.
        runThroat(std::vector<float>(32, 0.0f), k, rate, &vt);
        const double expected[3] = { c.f1, c.f2, c.f3 };
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(formantHz(vt, i, rate), expected[i], 1e-6 * expected[i]) << c.vowel << " " << c.size << " " << i;
    }
}

TEST(VowelThroat, SpectrumPeaksAtTheFormants)
{
    // White noise through vowel A at full resonance: the output spectrum peaks near each formant.
    for (double rate : { 44100.0, 96000.0 })
    {
        VowelKnobs k;
        k.resonance = 1.0f;
        // Frames of 2^14 = 16384 samples give bins of 2.7 Hz at 44.1 kHz and 5.9 Hz at 96 kHz,
        // fine enough for the tolerances below.
        const int order = 14;
        const std::vector<float> y = runThroat(noise(1 << 16, 0.3), k, rate);
        std::vector<double> p(((std::size_t) 1 << (order - 1)) + 1, 0.0);
        // The first 8192 samples are left out while the filter settles. Frames then overlap by
        // half, and the six that fit into 65536 samples are summed, since the spectrum of a single
        // noise frame is too ragged to show a reliable peak.
        for (std::size_t from = 8192; from + ((std::size_t) 1 << order) <= y.size(); from += 8192)
        {
            const std::vector<double> q = murktest::powerSpectrum(y, from, order);
            for (std::size_t b = 0; b < p.size(); ++b)
                p[b] += q[b];
        }
        const double binHz = rate / (double) (1 << order);
        // Searches one band for its strongest bin, so each formant is found even where a neighbour
        // is louder. At 96 kHz the band from 450 to 800 Hz covers bins 76 to 136, and a peak in
        // bin 102 reads as 597.7 Hz. The bands must not overlap a neighbouring formant.
        auto bandPeak = [&](double lo, double hi) {
            std::size_t best = (std::size_t) (lo / binHz);
            for (std::size_t b = best; b <= (std::size_t) (hi / binHz); ++b)
                if (p[b] > p[best])
                    best = b;
            return (double) best * binHz;
        };
        EXPECT_NEAR(bandPeak(450, 800), 600.0, 30.0) << rate;
        EXPECT_NEAR(bandPeak(850, 1500), 1040.0, 40.0) << rate;
        EXPECT_NEAR(bandPeak(1800, 3500), 2250.0, 60.0) << rate;
    }
}

TEST(VowelThroat, LoudnessHeldWithinADecibelAcrossVowels)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const int n = (int) rate;
        // One second of saw; the RMS levels are taken from its second half, after the gain
        // correction has had time to settle.
        const std::vector<float> x = saw(110.0, rate, n, 0.5);
        const double inRms = murktest::rms(x, (std::size_t) n / 2);
        // 0.2 and 0.6 lie between table entries, so interpolated vowels are held to the same
        // loudness as the tabled ones.
        for (float vowel : { 0.0f, 0.2f, 0.25f, 0.5f, 0.6f, 0.75f, 1.0f })
            for (float res : { 0.0f, 0.5f, 1.0f })
            {
                VowelKnobs k;
                k.vowel = vowel;
                k.resonance = res;
                // A fresh throat for each setting keeps the gain and the tracked powers of the
                // last one out of this measurement. The check below squares agc because it scales
                // amplitude while the powers are squares: powIn 0.04, powOut 0.01 and agc 2 give
                // 0.01 * 4 / 0.04 = 1, or 0 dB.
                velt::VowelThroat vt;
                const std::vector<float> y = runThroat(x, k, rate, &vt);
                ASSERT_TRUE(murktest::allFinite(y));
                // Loudness as the throat weighs it: the same +4 dB treble lift on both signals.
                EXPECT_NEAR(murktest::toDb(vt.powOut * vt.agc * vt.agc / vt.powIn), 0.0, 1.0) << rate << " " << vowel << " " << res;
                // And plainly in RMS, within the reach of that weighting.
                EXPECT_NEAR(murktest::toDb(murktest::rms(y, (std::size_t) n / 2) / inRms), 0.0, 4.0) << rate << " " << vowel;
            }
    }
}

TEST(VowelThroat, GainCorrectionIsClampedAndStartsAtOne)
{
    velt::VowelThroat vt;
    VowelKnobs k;
    std::vector<float> x = saw(220.0, 48000.0, 32);
    runThroat(x, k, 48000.0, &vt);
    // agcFrom is the gain that the call's ramp sets out from, and a new throat must set out from
    // unity.
    EXPECT_EQ(vt.agcFrom, 1.0);
    // A silent output against a loud input asks for more than x4: the gain stops at 4.
    vt.powIn = 1.0;
    vt.powOut = 0.0;
    // The powers are put back after every beginCall so that each round sees the same extreme
    // ratio. The 2000 rounds give the gain time to arrive at its limit.
    for (int i = 0; i < 2000; ++i)
        vt.beginCall(48000.0, 1, 32), vt.powIn = 1.0, vt.powOut = 0.0;
    EXPECT_NEAR(vt.agc, 4.0, 1e-9);
    vt.powIn = 0.0;
    vt.powOut = 1.0;
    // The reverse case, a loud output against a silent input, asks for a gain of zero and must
    // stop at a quarter.
    for (int i = 0; i < 2000; ++i)
        vt.beginCall(48000.0, 1, 32), vt.powIn = 0.0, vt.powOut = 1.0;
    EXPECT_NEAR(vt.agc, 0.25, 1e-9);
}

TEST(VowelThroat, NoteChangeTracksFastForEightyMilliseconds)
{
    velt::VowelThroat vt;
    VowelKnobs k;
    // 100 ms of saw first, so that the powers have something in them and the zeros checked after
    // the note change mean a real reset.
    runThroat(saw(220.0, 48000.0, 4800), k, 48000.0, &vt);
    vt.noteChange();
    EXPECT_EQ(vt.powIn, 0.0);
    EXPECT_EQ(vt.powOut, 0.0);
    runThroat(saw(220.0, 48000.0, 32), k, 48000.0, &vt);
    // 80 ms at 48 kHz is 3840 samples, or 120 calls of 32. The one call just rendered has used up
    // the first, which leaves 119.
    EXPECT_EQ(vt.fastCalls, (int) std::ceil(0.08 * 48000.0 / 32.0) - 1);
}

TEST(VowelThroat, MixZeroPassesTheInput)
{
    const double rate = 48000.0;
    const std::vector<float> x = saw(150.0, rate, 9600, 0.5);
    VowelKnobs k;
    k.mix = 0.0f;
    velt::VowelThroat vt;
    const std::vector<float> y = runThroat(x, k, rate, &vt);
    // The gain control sees equal powers and stays at 1.
    EXPECT_NEAR(vt.agc, 1.0, 1e-9);
    // The gain is pinned only to within 1e-9 of 1, so the samples are compared with a tolerance
    // and not bit for bit.
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], x[i], 1e-6);
}

TEST(VowelThroat, HighRateLowPass)
{
    // The rates lie on both sides of the 60 kHz switch: the low-pass stays off at 48 kHz and comes
    // on at 96 and 192 kHz.
    for (double rate : { 48000.0, 96000.0, 192000.0 })
    {
        velt::VowelThroat vt;
        runThroat(std::vector<float>(32, 0.0f), VowelKnobs{}, rate, &vt);
        EXPECT_EQ(vt.hiOn, rate > 60000.0);
        if (vt.hiOn)
        {
            // The same inversion as in formantHz, applied to the low-pass coefficients. The corner
            // depends on the rate: 15.5 kHz at 96 kHz and 14.5 kHz at 192 kHz.
            const double corner = std::atan(vt.hiA2 / vt.hiA1) * rate / M_PI;
            EXPECT_NEAR(corner, rate == 96000.0 ? 15500.0 : 14500.0, 1e-6);
        }
    }
}

TEST(VowelThroat, FadeGainsWetOnlyAndChannels)
{
    const double rate = 48000.0;
    const std::vector<float> x = saw(330.0, rate, 32, 0.6);
    float k[8];
    VowelKnobs{}.fill(k);
    {
        // With both fade gains at 0 and wet-only off, the output must be the dry input exactly, on
        // both channels.
        velt::VowelThroat vt;
        std::vector<float> l = x, r = x;
        vt.process(k, 60.0, rate, l.data(), r.data(), 32, 0.0f, 0.0f, false, 2, 0.0);
        EXPECT_EQ(l, x);
        EXPECT_EQ(r, x);
    }
    velt::VowelThroat wetThroat, fadeThroat, stereo;
    std::vector<float> wet = x, faded = x, unused(32, 0.0f);
    // Wet-only ignores the fade gains, so even with 0 and 0 this gives the full wet signal, which
    // serves as the reference for the blend below.
    wetThroat.process(k, 60.0, rate, wet.data(), unused.data(), 32, 0.0f, 0.0f, true, 1, 0.0);
    fadeThroat.process(k, 60.0, rate, faded.data(), unused.data(), 32, 0.0f, 1.0f, false, 1, 0.0);
    // The ramp starts at exactly 0 and grows by 1/32 per sample: sample 16 is half dry and half
    // wet, sample 31 is at 31/32, and the end value 1 belongs to the first sample of the next
    // call.
    EXPECT_EQ(faded[0], x[0]);
    for (int j = 1; j < 32; ++j)
        EXPECT_NEAR(faded[(std::size_t) j], x[(std::size_t) j] + (j / 32.0) * (wet[(std::size_t) j] - x[(std::size_t) j]), 1e-6);
    // A mono call must not touch the right buffer. It does copy the left filter memories to the
    // right, so that a later stereo call starts with both channels in step.
    EXPECT_EQ(unused, std::vector<float>(32, 0.0f));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(wetThroat.s1[1][i], wetThroat.s1[0][i]);
        EXPECT_EQ(wetThroat.s2[1][i], wetThroat.s2[0][i]);
    }
    std::vector<float> l = x, r = x;
    stereo.process(k, 60.0, rate, l.data(), r.data(), 32, 1.0f, 1.0f, true, 2, 0.0);
    EXPECT_EQ(l, r);
}

TEST(VowelThroat, ProcessDoesNotAllocate)
{
    velt::VowelThroat vt;
    float k[8];
    VowelKnobs kn;
    // The buffers are built before the scope opens, because it counts whatever is allocated from
    // then on.
    std::vector<float> l = noise(32), r = noise(32, 0.5, 11u);
    murktest::AllocationScope scope;
    // The vowel moves on every call to force new coefficients, and the channel count alternates
    // between 1 and 2 so that both routes are covered.
    for (int i = 0; i < 100; ++i)
    {
        kn.vowel = 0.01f * (float) i;
        kn.fill(k);
        vt.process(k, 60.0, 48000.0, l.data(), r.data(), 32, 1.0f, 1.0f, false, 1 + i % 2, 0.0);
    }
    EXPECT_EQ(scope.count(), 0u);
}

// Voices side by side in the lanes of every instruction set give each voice what it gets on its own:
// stereo and mono voices, vowels moving from call to call (several voices alike, as a chord modulated
// by one shape), 48 and 96 kHz (the high-rate low-pass),
// wet-only and blended, with fades, and a legato note change.
TEST(VowelThroat, GroupMatchesVoiceByVoiceOnEveryPath)
{
    murktest::onEveryLanePath([](velt::LanePath) {
        // Voice counts of 2, 5 and 9 do not divide evenly into lanes of four, so part-filled lanes
        // are tested as well as full ones.
        for (const double rate : { 48000.0, 96000.0 })
            for (const bool wetOnly : { false, true })
                for (const int voices : { 2, 5, 9, 16 })
                {
                    // Both sets start alike and keep their state over the 16 calls, so a small
                    // difference in one call is carried into the next ones.
                    std::vector<velt::VowelThroat> alone((std::size_t) voices), grouped((std::size_t) voices);
                    for (int call = 0; call < 16; ++call)
                    {
                        std::vector<std::vector<float>> la, ra;
                        std::vector<float> knobs((std::size_t) voices * 8);
                        std::vector<int> channels;
                        for (int v = 0; v < voices; ++v)
                        {
                            la.push_back(noise(32, 0.1 + 0.05 * v, 3u + (unsigned) (v * 13 + call)));
                            ra.push_back(noise(32, 0.3, 71u + (unsigned) (v * 7 + call)));
                            // Voices 10 and up move alike (they share a set-up), the others each their own way.
                            const int w = std::min(v, 10);
                            VowelKnobs k;
                            // Voices 0, 3, 6 and 9 hold their vowel still while the others step by
                            // 0.06 per call and wrap after 16 calls, which mixes moving and
                            // resting coefficients within one group.
                            k.vowel = w % 3 == 0 ? 0.5f : 0.06f * (float) ((call + w) % 16);
                            k.size = 0.1f * (float) (w % 10);
                            k.resonance = 0.3f + 0.01f * (float) call;
                            k.mix = v == 2 ? 0.4f : 1.0f;
                            k.fill(knobs.data() + v * 8);
                            channels.push_back(v % 4 == 1 ? 1 : 2);
                            // Only the even voices change note, so fast and normal gain tracking
                            // have to run side by side in neighbouring lanes.
                            if (call == 9 && v % 2 == 0)
                            {
                                alone[(std::size_t) v].noteChange();
                                grouped[(std::size_t) v].noteChange();
                            }
                        }
                        // process works in place, so the group's input must be copied before the
                        // single voices overwrite theirs.
                        auto lg = la, rg = ra;
                        std::vector<velt::VowelThroat*> throats;
                        std::vector<const float*> knobPtr;
                        std::vector<float*> left, right;
                        for (int v = 0; v < voices; ++v)
                        {
                            throats.push_back(&grouped[(std::size_t) v]);
                            knobPtr.push_back(knobs.data() + v * 8);
                            left.push_back(lg[(std::size_t) v].data());
                            right.push_back(rg[(std::size_t) v].data());
                        }
                        // Call 3 fades in from silence and call 5 fades down to a quarter; the
                        // others hold the gain at 1.
                        const float from = call == 3 ? 0.0f : 1.0f, to = call == 5 ? 0.25f : 1.0f;
                        for (int v = 0; v < voices; ++v)
                            alone[(std::size_t) v].process(knobPtr[(std::size_t) v], 60.0, rate, la[(std::size_t) v].data(),
                                                           ra[(std::size_t) v].data(), 32, from, to, wetOnly,
                                                           channels[(std::size_t) v], 0.0);
                        velt::VowelThroat::processGroup(throats.data(), knobPtr.data(), rate, left.data(), right.data(),
                                                        channels.data(), voices, 32, from, to, wetOnly);
                        for (int v = 0; v < voices; ++v)
                        {
                            ASSERT_EQ(lg[(std::size_t) v], la[(std::size_t) v]) << voices << " voices, voice " << v;
                            ASSERT_EQ(rg[(std::size_t) v], ra[(std::size_t) v]) << voices << " voices, voice " << v;
                            // Comparing the whole object also catches state that has drifted but
                            // is not heard yet.
                            ASSERT_TRUE(murktest::sameBytes(grouped[(std::size_t) v], alone[(std::size_t) v])) << v;
                        }
                    }
                }
    });
}

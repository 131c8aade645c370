/*
 * Checks a noise source whose colour, crackle and resonance may change its character but not its
 * loudness. Tables built for one sample rate supply the gains, and each render call must be given
 * the tables for its own rate. The tests measure K-weighted power, averaged spectra and peaks, and
 * read the fields left in the voice. Noise, click and resonator state last from one call to the
 * next, so several tests render twice with the same object. The final two use that to show that
 * stored ringing is not amplified when the settings move.
 */
#include "engine/sources/HissBox.h"
#include "engine/tables/HissTables.h"

#include "support/AllocationCounter.h"
#include "support/Measure.h"
#include "SourceTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

using sourcetest::noteHz;

namespace
{
// Tables per rate, built once for the whole test program.
const velt::HissTables& tablesFor(double rate)
{
    // Each entry is held through a pointer in a map, so a returned reference stays valid when
    // tables for another rate are added later.
    static std::map<double, std::unique_ptr<velt::HissTables>> cache;
    auto& slot = cache[rate];
    if (!slot)
    {
        slot = std::make_unique<velt::HissTables>();
        slot->build(rate);
    }
    return *slot;
}

struct HissKnobs
{
    // Colour, Dust, Tune, Resonance, Level.
    float v[8] = { 0.5f, 0.0f, 0.5f, 0.0f, 0.8f, 0.0f, 0.0f, 0.0f };
    HissKnobs& colour(float x) { v[0] = x; return *this; }
    HissKnobs& dust(float x) { v[1] = x; return *this; }
    // Tuning from -24 to 24 semitones maps onto 0 to 1; 0 gives 0.5.
    HissKnobs& tune(double semitones) { v[2] = (float) ((semitones + 24.0) / 48.0); return *this; }
    HissKnobs& resonance(float x) { v[3] = x; return *this; }
};

sourcetest::Stereo renderHiss(velt::HissBox& h, const HissKnobs& k, double note, double rate, int samples)
{
    const auto& t = tablesFor(rate);
    return sourcetest::renderSteps(samples, [&](float* l, float* r, int n) {
        // Both channels carry the same noise, so each step must report that it is not stereo.
        EXPECT_FALSE(h.render(k.v, note, rate, t, l, r, n, 1.0f, 1.0f));
    });
}

double kLoudnessDb(const std::vector<float>& x, double rate, double skipSeconds)
{
    return 10.0 * std::log10(sourcetest::kWeightedPower(x, rate, (size_t) (skipSeconds * rate)));
}

// K-weighted mean square of the part of the signal below maxHz, from a windowed spectrum.
double kWeightedBandPower(const std::vector<float>& x, double rate, size_t from, double maxHz)
{
    const int order = 13;
    const size_t size = (size_t) 1 << order;
    const velt::HissTables& weights = tablesFor(rate); // for the K-weighting curve at this rate
    double sum = 0.0;
    int windows = 0;
    double windowPower = 0.0;
    for (size_t i = 0; i < size; ++i)
    {
        const double t = 2.0 * 3.141592653589793 * (double) i / (double) (size - 1);
        // This window must be the one lowLeakSpectrum applies, because its summed square is
        // divided out at the end. A different shape would offset the result by a constant factor.
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2.0 * t) - 0.01168 * std::cos(3.0 * t);
        windowPower += w * w;
    }
    // Windows follow one another without overlap and a partial tail is dropped. At least one full
    // window has to fit after the start, or the final quotient is 0 / 0.
    for (size_t pos = from; pos + size <= x.size(); pos += size)
    {
        const auto p = sourcetest::lowLeakSpectrum(x, pos, order);
        for (size_t k = 1; k < p.size() - 1; ++k)
        {
            const double hz = (double) k * rate / (double) size;
            // The factor 2 stands for the mirrored negative frequency. The loop leaves out the
            // zero and half-rate bins, which have no such twin.
            if (hz < maxHz)
                sum += 2.0 * p[k] * weights.weightAt(2.0 * 3.141592653589793 * hz / rate);
        }
        ++windows;
    }
    // By Parseval's theorem the squared bins add up to the size times the windowed energy, so
    // dividing by both the size and the summed squared window gives a mean square.
    return sum / (windows * (double) size * windowPower);
}

// Power spectrum averaged over consecutive windows.
std::vector<double> averagedSpectrum(const std::vector<float>& x, size_t from, int order)
{
    // A single spectrum of noise scatters widely from bin to bin; averaging windows steadies it.
    // Input shorter than one window returns an empty vector.
    std::vector<double> sum;
    int windows = 0;
    for (size_t pos = from; pos + ((size_t) 1 << order) <= x.size(); pos += (size_t) 1 << order)
    {
        const auto p = murktest::powerSpectrum(x, pos, order);
        if (sum.empty())
            sum.assign(p.size(), 0.0);
        for (size_t i = 0; i < p.size(); ++i)
            sum[i] += p[i];
        ++windows;
    }
    for (auto& v : sum)
        v /= std::max(1, windows);
    return sum;
}
} // namespace

TEST(HissTables, WeightingAndRateConstants)
{
    const auto& t = tablesFor(48000.0);
    // The curve has 2048 steps up to 24 kHz, about 11.7 Hz each, so 500 Hz reads index 43.
    const auto at = [&](double hz) { return t.kWeight[(int) std::lround(hz / 24000.0 * 2048.0)]; };
    EXPECT_NEAR(at(500.0), 1.0, 0.1);
    // The weights are power gains: 2.51 is about 4 dB.
    EXPECT_NEAR(at(10000.0), 2.51, 0.1);
    EXPECT_LT(at(20.0), 0.3);
    EXPECT_LT(t.kWeight[0], 0.01);
    struct Case
    {
        double rate;
        int stride;
        bool limit;
    };
    // Up to 50 kHz the noise runs at the full rate. Above that the stride divides the rate back to
    // 48 kHz, 2 at 96 kHz and 4 at 192 kHz, and band limiting is switched on.
    for (const Case c : { Case { 44100.0, 1, false }, Case { 48000.0, 1, false }, Case { 50000.0, 1, false },
                          Case { 96000.0, 2, true }, Case { 192000.0, 4, true } })
    {
        velt::HissTables b;
        b.buildBase(c.rate);
        EXPECT_EQ(b.stride, c.stride) << c.rate;
        EXPECT_EQ(b.bandLimit, c.limit) << c.rate;
    }
    EXPECT_EQ(tablesFor(44100.0).resRows, 63);
    EXPECT_EQ(tablesFor(48000.0).resRows, 64);
    EXPECT_EQ(tablesFor(96000.0).resRows, 70);
    // The resonance table is flat, with 65 * 5 values per row. The number of rows depends on the
    // rate, so an index made for one rate does not suit another.
    EXPECT_EQ(tablesFor(96000.0).resTable.size(), (size_t) 70 * 65 * 5);
}

TEST(HissTables, At48kTheColourGainsAreTheBaseOnes)
{
    velt::HissTables base;
    base.buildBase(48000.0);
    const auto& t = tablesFor(48000.0);
    // 48 kHz is the rate the others are corrected against, so its own correction must leave the
    // gains exactly unchanged.
    for (int k = 0; k <= 128; ++k)
        EXPECT_EQ(t.colourNorm[k], base.colourNorm[k]);
    // At 44.1 kHz each colour is corrected against the 48 kHz table, by a small factor.
    const auto& t44 = tablesFor(44100.0);
    for (int k = 0; k <= 128; k += 16)
        EXPECT_NEAR(t44.colourNorm[k] / base.colourNorm[k], 1.0, 0.1);
}

TEST(HissTables, RebuildForAnotherRateReplacesEverything)
{
    velt::HissTables t;
    const auto t0 = std::chrono::steady_clock::now();
    t.build(96000.0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("Hiss Box tables at 96 kHz built in %.1f ms\n", ms);
    // Going from a high rate to a lower one exposes leftovers: the table has to shrink from 70
    // rows to 63 and the band limit has to switch off.
    t.build(44100.0);
    EXPECT_EQ(t.rate, 44100.0);
    EXPECT_EQ(t.resRows, 63);
    EXPECT_EQ(t.resTable.size(), (size_t) 63 * 65 * 5);
    EXPECT_FALSE(t.bandLimit);
    for (int k = 0; k <= 128; ++k)
        EXPECT_EQ(t.colourNorm[k], tablesFor(44100.0).colourNorm[k]);
}

TEST(HissBox, WhiteNoiseHasTheWeightedPowerOfAFullScaleUniformNoise)
{
    const double rate = 48000.0;
    velt::HissBox h;
    const auto out = renderHiss(h, HissKnobs(), 60.0, rate, (int) rate);
    EXPECT_EQ(out.left, out.right);
    // Uniform noise between -1 and 1 has a mean square of 1/3. The default level 0.8 scales it by
    // 0.64, which gives 0.213 or about -6.7 dB.
    EXPECT_NEAR(kLoudnessDb(out.left, rate, 0.05), 10.0 * std::log10(0.64 / 3.0), 0.2);
    EXPECT_NEAR(h.power, 0.64 / 3.0, 1e-7);
}

TEST(HissBox, ColourChangesTheSoundNotTheLoudness)
{
    const double expected = 10.0 * std::log10(0.64 / 3.0);
    for (float colour : { 0.0f, 0.2f, 0.5f, 0.8f, 1.0f })
    {
        velt::HissBox h;
        const auto out = renderHiss(h, HissKnobs().colour(colour), 60.0, 48000.0, 96000);
        EXPECT_NEAR(kLoudnessDb(out.left, 48000.0, 0.2), expected, 0.3) << "colour " << colour;
    }
    // ... while the spectrum really changes: brown is dark, bright is bright.
    velt::HissBox dark, bright;
    const auto a = renderHiss(dark, HissKnobs().colour(0.0f), 60.0, 48000.0, 48000);
    const auto b = renderHiss(bright, HissKnobs().colour(1.0f), 60.0, 48000.0, 48000);
    const auto sa = averagedSpectrum(a.left, 4800, 12), sb = averagedSpectrum(b.left, 4800, 12);
    // The integer division rounds down to bins 8 and 853, about 94 Hz and 9996 Hz.
    const size_t k100 = 100 * 4096 / 48000, k10k = 10000 * 4096 / 48000;
    // Brown noise must have at least 30 dB more power at the low bin than at the high one, and
    // bright noise at least 20 dB less.
    EXPECT_GT(sa[k100] / sa[k10k], 1e3);
    EXPECT_LT(sb[k100] / sb[k10k], 1e-2);
}

TEST(HissBox, OtherRatesAreAsLoudAs48kHzInTheBandBothCarry)
{
    for (double rate : { 44100.0, 96000.0 })
        for (float colour : { 0.0f, 0.5f, 0.8f, 1.0f })
        {
            velt::HissBox here, reference;
            const auto a = renderHiss(here, HissKnobs().colour(colour), 60.0, rate, (int) (2.0 * rate));
            const auto b = renderHiss(reference, HissKnobs().colour(colour), 60.0, 48000.0, 96000);
            // The comparison stops at 22050 Hz, half of the lowest rate tested. At 96 kHz the
            // signal goes higher, and counting that part would make it seem louder than the band
            // both rates share.
            const double ratioDb = 10.0 * std::log10(kWeightedBandPower(a.left, rate, (size_t) (0.2 * rate), 22050.0)
                                                     / kWeightedBandPower(b.left, 48000.0, 9600, 22050.0));
            EXPECT_NEAR(ratioDb, 0.0, 0.3) << rate << " colour " << colour;
        }
}

TEST(HissBox, ResonanceChangesTheSoundNotTheLoudness)
{
    const double expected = 10.0 * std::log10(0.64 / 3.0);
    struct Case
    {
        double rate;
        double note;
        float colour;
        float res;
        double seconds;
        double tolerance;
    };
    // A stronger resonance narrows the band, so the measured power wanders more slowly. The
    // rendered time grows up to 8 seconds and the tolerance up to 1.2 dB for that reason.
    for (const Case c : { Case { 48000.0, 60.0, 0.5f, 0.25f, 2.0, 0.5 }, Case { 48000.0, 60.0, 0.5f, 0.5f, 2.0, 0.6 },
                          Case { 44100.0, 72.0, 0.2f, 0.5f, 2.0, 0.6 }, Case { 96000.0, 72.0, 0.9f, 0.6f, 2.0, 0.6 },
                          Case { 48000.0, 84.0, 0.5f, 0.75f, 4.0, 0.8 }, Case { 48000.0, 100.0, 0.5f, 1.0f, 8.0, 1.2 } })
    {
        velt::HissBox h;
        const auto out = renderHiss(h, HissKnobs().colour(c.colour).resonance(c.res), c.note, c.rate, (int) (c.seconds * c.rate));
        EXPECT_NEAR(kLoudnessDb(out.left, c.rate, 0.3), expected, c.tolerance)
            << c.rate << " note " << c.note << " colour " << c.colour << " res " << c.res;
    }
}

TEST(HissBox, ResonancePeaksAtTheNotePlusTune)
{
    const double rate = 48000.0;
    const int order = 14;
    for (double tune : { -24.0, -5.0, 0.0, 7.0, 24.0 })
    {
        velt::HissBox h;
        const double note = 60.0;
        const auto out = renderHiss(h, HissKnobs().resonance(0.8f).tune(tune), note, rate, 4 * 48000);
        const auto p = averagedSpectrum(out.left, 9600, order);
        size_t best = 1;
        for (size_t i = 1; i < p.size(); ++i)
            if (p[i] > p[best])
                best = i;
        // The bins are 2.93 Hz apart, which is coarse at the low end. With Tune at -24 the target
        // is 65.4 Hz and the nearest bin, 22, lies at 64.5 Hz, already 25 cents flat; hence the 30
        // cents allowed.
        const double hz = best * rate / (1 << order);
        EXPECT_NEAR(murktest::cents(hz, noteHz(note + tune)), 0.0, 30.0) << tune;
    }
}

TEST(HissBox, ResonanceCentreIsHeldBetween16HzAndTheTopOfTheBand)
{
    velt::HissBox low, high;
    // The requested centres are far outside the audio band: note -84 after tuning is below 0.1 Hz
    // and note 174 is near 190 kHz.
    const auto a = renderHiss(low, HissKnobs().resonance(1.0f).tune(-24.0), -60.0, 48000.0, 4800);
    const auto b = renderHiss(high, HissKnobs().resonance(1.0f).tune(24.0), 150.0, 48000.0, 4800);
    EXPECT_TRUE(murktest::allFinite(a.left) && murktest::allFinite(b.left));
    // The centre is held between 16 Hz and 0.45 of the rate, here 21.6 kHz. The usual tan(pi f /
    // rate) warping turns these into filter coefficients; above half the rate the tangent would
    // turn negative.
    const double gLow = std::tan(3.141592653589793 * 16.0 / 48000.0), gHigh = std::tan(3.141592653589793 * 0.45);
    // This is the damping at full Resonance, the inverse of a Q of 256.
    const double kk = 1.0 / 256.0;
    EXPECT_NEAR(low.resA1, 1.0 / ((kk + gLow) * gLow + 1.0), 1e-12);
    EXPECT_NEAR(high.resA1, 1.0 / ((kk + gHigh) * gHigh + 1.0), 1e-12);
}

TEST(HissBox, NothingAbove24kHzAtHighRates)
{
    struct Case
    {
        double rate;
        double from, to, maxDb;
    };
    // At 96 kHz the filter is still falling between 30 and 36 kHz, so only -20 dB is asked there
    // and -55 dB beyond it.
    for (const Case c : { Case { 96000.0, 30000.0, 36000.0, -20.0 }, Case { 96000.0, 36000.0, 48000.0, -55.0 },
                          Case { 192000.0, 48000.0, 96000.0, -55.0 } })
        for (float colour : { 0.5f, 1.0f })
        {
            velt::HissBox h;
            const auto out = renderHiss(h, HissKnobs().colour(colour), 60.0, c.rate, (int) c.rate);
            const int order = 12;
            const auto p = averagedSpectrum(out.left, 4096, order);
            const double binHz = c.rate / (1 << order);
            double pass = 0.0, stop = 0.0;
            int nPass = 0, nStop = 0;
            for (size_t i = 1; i < p.size(); ++i)
            {
                const double hz = i * binHz;
                if (hz > 2000.0 && hz < 20000.0)
                {
                    pass += p[i];
                    ++nPass;
                }
                else if (hz > c.from && hz <= c.to)
                {
                    stop += p[i];
                    ++nStop;
                }
            }
            // Power is averaged per bin on both sides, because the two bands contain different
            // numbers of bins.
            EXPECT_LT(10.0 * std::log10((stop / nStop) / (pass / nPass)), c.maxDb) << c.rate << " " << c.from << " " << colour;
        }
}

TEST(HissBox, ResonanceGainFallsSmoothlyToZeroWithTheMix)
{
    // Near zero mix the gain is proportional to the mix: no jump where the mix becomes tiny.
    const double rate = 48000.0;
    double ratio0 = 0.0;
    // The mixes go down to 1e-12 with two close values near 1e-9, so a cut-off for tiny mixes
    // would show as a step in the ratio.
    for (float rz : { 1e-3f, 1e-5f, 1e-7f, 1e-9f, 6e-10f, 1e-10f, 1e-12f })
    {
        velt::HissBox h;
        renderHiss(h, HissKnobs().resonance(rz), 60.0, rate, 32);
        const double ratio = h.resGain / h.resMix;
        // The first mix supplies the reference ratio that the smaller ones must match within 1
        // percent.
        if (ratio0 == 0.0)
            ratio0 = ratio;
        EXPECT_NEAR(ratio / ratio0, 1.0, 0.01) << rz;
    }
    velt::HissBox tiny, none;
    renderHiss(tiny, HissKnobs().resonance(1e-12f), 60.0, rate, 32);
    EXPECT_LT(tiny.resGain, 1e-9);
    renderHiss(none, HissKnobs().resonance(0.0f), 60.0, rate, 32);
    // With Resonance at exactly 0 the gain has to be exactly 0; no ratio can be formed there.
    EXPECT_EQ(none.resGain, 0.0);
}

TEST(HissBox, ResonanceOffLeavesTheResonatorAlone)
{
    velt::HissBox h;
    renderHiss(h, HissKnobs(), 60.0, 48000.0, 960);
    // Both resonator states must still be exactly zero after 960 samples, which shows that it is
    // not fed while it is off.
    EXPECT_EQ(h.resS1, 0.0);
    EXPECT_EQ(h.resS2, 0.0);
    renderHiss(h, HissKnobs().resonance(0.3f), 60.0, 48000.0, 32);
    EXPECT_NE(h.resS1, 0.0);
}

TEST(HissBox, DustZeroNeverDrawsAndOldClicksDecay)
{
    velt::HissBox h;
    renderHiss(h, HissKnobs(), 60.0, 48000.0, 320);
    // Clicks have their own random generator, and at Dust 0 it must stay at its starting value.
    // The noise therefore runs the same with or without dust, which the next test needs for its
    // subtraction.
    EXPECT_EQ(h.dustRng, 0x2545f491u);
    h.click = 1.0;
    renderHiss(h, HissKnobs(), 60.0, 48000.0, 10);
    // A click shrinks by 0.6 per sample even with Dust at 0, so one that has begun fades out:
    // after 10 samples 0.006 is left.
    EXPECT_NEAR(h.click, std::pow(0.6, 10), 1e-12);
    EXPECT_EQ(h.dustRng, 0x2545f491u);
}

TEST(HissBox, DustCracklesAtTheSetRate)
{
    // The same noise with and without dust: the difference is the click train alone.
    const double rate = 48000.0;
    for (float dust : { 0.3f, 0.7f })
    {
        velt::HissBox with, without;
        const auto a = renderHiss(with, HissKnobs().dust(dust), 60.0, rate, (int) (2 * rate));
        const auto b = renderHiss(without, HissKnobs(), 60.0, rate, (int) (2 * rate));
        int clicks = 0;
        double previous = 0.0, smallest = 1e9, largest = 0.0;
        for (size_t i = 0; i < a.left.size(); ++i)
        {
            // Dividing by the default level 0.8 restores the clicks to their own scale.
            const double d = ((double) a.left[i] - b.left[i]) / 0.8;
            // Subtracting 0.6 of the previous value undoes the decay. A click of 1 appears as 1,
            // 0.6, 0.36, which becomes 1, 0, 0, so each click is counted once.
            const double kick = d - 0.6 * previous;
            if (std::abs(kick) > 0.2)
            {
                ++clicks;
                smallest = std::min(smallest, std::abs(kick));
                largest = std::max(largest, std::abs(kick));
            }
            previous = d;
        }
        const double expected = 2.0 * 1500.0 * dust * dust; // per second, over two seconds
        // Random arrivals scatter by the square root of their number, so this allows four standard
        // deviations: Dust 0.3 expects 270 clicks and permits about 24 percent, Dust 0.7 expects
        // 1470 and permits about 10 percent.
        EXPECT_NEAR(clicks / expected, 1.0, 4.0 / std::sqrt(expected)) << dust;
        EXPECT_GT(smallest, 0.37);
        EXPECT_LT(largest, 1.51 * 1.9); // a click may land on the same sample as the last one
    }
}

TEST(HissBox, UnbuiltTablesAddNothing)
{
    velt::HissTables bad;
    // A rate of 0 must leave the tables in their unbuilt state, with rate 0 and no resonance rows.
    bad.build(0.0);
    EXPECT_EQ(bad.rate, 0.0);
    EXPECT_TRUE(bad.resTable.empty());
    velt::HissTables empty;
    velt::HissBox h;
    HissKnobs k;
    float l[32] = {}, r[32] = {};
    // Rendering with tables that hold no data has to leave the buffers as they were and report no
    // stereo.
    EXPECT_FALSE(h.render(k.v, 60.0, 48000.0, empty, l, r, 32, 1.0f, 1.0f));
    for (float v : l)
        EXPECT_EQ(v, 0.0f);
}

TEST(HissBox, RenderDoesNotAllocate)
{
    // Building happens before counting begins. The 96 kHz tables also bring the band-limiting
    // filter into the measured calls.
    const auto& t = tablesFor(96000.0);
    velt::HissBox h;
    float l[32] = {}, r[32] = {};
    murktest::AllocationScope scope;
    for (int i = 0; i < 300; ++i)
    {
        // Dust is off on even calls and Resonance is 0 on each seventh, so switching both on and
        // off is covered as well as steady use.
        HissKnobs k = HissKnobs().colour((float) (i % 10) / 9.0f).dust(i % 2 ? 0.5f : 0.0f).resonance((float) (i % 7) / 6.0f);
        h.render(k.v, 40.0 + i * 0.1, 96000.0, t, l, r, 32, 1.0f, 1.0f);
    }
    EXPECT_EQ(scope.count(), 0u);
}

// A sudden move of the settings (a knob reached by a cable, a new note in Mono or Legato mode)
// while the resonator rings: what rings was made by the old settings' noise, so the new settings'
// loudness gain must not scale it, nor may the tuning sweep across a step under that gain. The
// loudest sample after the move stays near the loudest of either setting held still.
TEST(HissBox, ASuddenMoveDoesNotAmplifyWhatRings)
{
    struct Case
    {
        const char* what;
        HissKnobs before, after;
        double noteBefore, noteAfter;
    };
    const Case cases[] = {
        // The loudness gain at a low resonance grows ten-thousandfold from white to bright noise.
        { "white to bright at a low note", HissKnobs().colour(0.5f).resonance(0.85f),
          HissKnobs().colour(1.0f).resonance(0.85f), 24.0, 24.0 },
        { "brown to bright", HissKnobs().colour(0.0f).resonance(0.9f), HissKnobs().colour(1.0f).resonance(0.9f),
          36.0, 36.0 },
        // A drop of three octaves sweeps the resonator down through the loud part of the noise.
        { "a new note three octaves down in bright noise", HissKnobs().colour(1.0f).resonance(0.83f),
          HissKnobs().colour(1.0f).resonance(0.83f), 76.0, 40.0 },
        { "Tune down two octaves", HissKnobs().colour(1.0f).resonance(0.85f),
          HissKnobs().colour(1.0f).resonance(0.85f).tune(-24.0), 60.0, 60.0 },
        // A lower Q makes the gain rise while the ring of the high Q is still there.
        { "Resonance from a whistle to a hint", HissKnobs().colour(0.5f).resonance(1.0f),
          HissKnobs().colour(0.5f).resonance(0.3f), 30.0, 30.0 },
    };
    const double rate = 48000.0;
    const int settle = (int) (3.0 * rate), after = (int) (1.0 * rate);
    for (const Case& c : cases)
    {
        // One voice goes through the move with its ringing intact; the other starts from rest and
        // shows how loud the new setting is on its own.
        velt::HissBox held, fresh;
        const auto steadyBefore = renderHiss(held, c.before, c.noteBefore, rate, settle);
        // This must directly follow the render above on the same voice, since the resonator's
        // stored energy is what is being tested.
        const auto moved = renderHiss(held, c.after, c.noteAfter, rate, after);
        const auto steadyAfter = renderHiss(fresh, c.after, c.noteAfter, rate, settle);
        // The first second of each steady render is skipped while the resonator builds up. The
        // louder of the two settings is the yardstick.
        const double reference = std::max(murktest::peak(steadyBefore.left, (size_t) rate),
                                          murktest::peak(steadyAfter.left, (size_t) rate));
        // The peak is taken from the first sample after the move, where a wrongly scaled ring
        // would be strongest. Twice the reference, 6 dB, leaves room for the randomness of noise
        // peaks.
        EXPECT_LT(murktest::peak(moved.left), 2.0 * reference) << c.what;
    }
}

// The resonator stands still while Resonance is 0; what it held then belongs to long-gone noise
// and must not ring out when Resonance comes back.
TEST(HissBox, ResonanceBackFromZeroStartsFromRest)
{
    const double rate = 48000.0;
    velt::HissBox h, fresh;
    renderHiss(h, HissKnobs().colour(0.5f).resonance(0.9f), 30.0, rate, (int) rate);
    // 320 samples without resonance separate the two ringing sections, and the colour changes
    // here, so the gain that returns belongs to a different noise than the one that last filled
    // the resonator.
    renderHiss(h, HissKnobs().colour(1.0f).resonance(0.0f), 30.0, rate, 320);
    const auto back = renderHiss(h, HissKnobs().colour(1.0f).resonance(0.9f), 30.0, rate, (int) rate);
    const auto steady = renderHiss(fresh, HissKnobs().colour(1.0f).resonance(0.9f), 30.0, rate, (int) (3.0 * rate));
    // The returning sound is measured from its first sample, while the steady one skips the second
    // in which it builds up.
    EXPECT_LT(murktest::peak(back.left), 2.0 * murktest::peak(steady.left, (size_t) rate));
}

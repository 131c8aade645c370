/*
 * Plays short signals through the ladder filter and checks its pitch, slopes, clamps, level, fades
 * and allocations, along with the tanh table. Most tests set a LadderKnobs and call runLadder,
 * which feeds the signal to a new Ladder in 32-sample steps and returns the wet output. As no
 * state survives between those calls, two runs with equivalent settings can be compared for exact
 * equality. Tests about fades, channels or grouped voices call process directly, because there the
 * gains, the channel count or the state left behind is what matters.
 */
#include "engine/filters/Ladder.h"
#include "engine/tables/TanhTable.h"

#include "support/AllocationCounter.h"
#include "engine/filters/FilterTestSignals.h"
#include "support/Measure.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace filtertest;

namespace
{
// Named values for the first five knobs of a ladder slot. The order in fill is the order process
// reads them by index, so it must not change on its own; knobs 5 to 7 are set to 0.
struct LadderKnobs
{
    float cutoff = 0.6f, resonance = 0.0f, drive = 0.0f, key = 0.0f, slope = 1.0f;
    void fill(float* k) const { fillKnobs(k, { cutoff, resonance, drive, key, slope }); }
};

// Runs a ladder over a mono signal in 32-sample steps, fully wet.
std::vector<float> runLadder(std::vector<float> x, const LadderKnobs& knobs, double rate, double pitch = 60.0,
                             double levelHint = 0.1)
{
    // A new ladder for each call starts from the same initial state, which the exact comparisons
    // between two runs depend on.
    velt::Ladder ladder;
    float k[8];
    knobs.fill(k);
    // The left and right gains of 1 have no effect while wet only is set. One channel is
    // processed, so the right buffer is just a placeholder.
    renderBlocks(x, [&](float* l, float* r, int n) { ladder.process(k, pitch, rate, l, r, n, 1.0f, 1.0f, true, 1, levelHint); });
    return x;
}
} // namespace

TEST(TanhTable, MatchesTanhAndSaturatesBeyondEight)
{
    const velt::TanhTable& t = velt::TanhTable::get();
    // Repeated calls must return the same table object, not a copy.
    EXPECT_EQ(&t, &velt::TanhTable::get());
    EXPECT_EQ(t.entry[0], 0.0);
    // Entries are 1/128 apart, so index 128 stands for 1.0 and index 1024 for 8.0. Index 1025 is
    // one step beyond the range and must hold a real value too.
    EXPECT_DOUBLE_EQ(t.entry[128], std::tanh(1.0));
    EXPECT_DOUBLE_EQ(t.entry[1025], std::tanh(1025.0 / 128.0));
    // The sweep runs past 8 on both sides, so it covers the curve and the flat ends. The odd step
    // keeps most points away from exact table entries.
    for (double u = -9.0; u <= 9.0; u += 0.01237)
    {
        // The reference is clamped to plus or minus 8 because the lookup holds tanh(8) beyond that
        // instead of creeping on towards 1.
        const double expected = std::tanh(std::max(-8.0, std::min(8.0, u)));
        ASSERT_NEAR(t.lookup(u), expected, 2e-5) << u;
        // Negating the input must flip only the sign, to the bit. A table that treated the two
        // halves differently would add a small offset to symmetric signals.
        ASSERT_EQ(t.lookup(-u), -t.lookup(u));
    }
    EXPECT_DOUBLE_EQ(t.lookup(100.0), std::tanh(8.0));
    EXPECT_DOUBLE_EQ(t.lookup(-1e300), -std::tanh(8.0));
    EXPECT_DOUBLE_EQ(t.lookup(std::numeric_limits<double>::infinity()), std::tanh(8.0));
    // A NaN reads the guard end of the table instead of an arbitrary index.
    EXPECT_TRUE(std::isfinite(t.lookup(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Ladder, SelfOscillatesAtTheCutoffPastTheThreshold)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (double hz : { 220.0, 1000.0, 3000.0 })
        {
            LadderKnobs k;
            k.cutoff = cutoffKnob(hz);
            k.resonance = 0.9f;
            const int n = (int) rate;
            // The impulse gives the loop something to grow from, since a ladder at rest with
            // silent input would stay at rest. It lasts one sample, so what is heard at the end of
            // the second is the filter's own oscillation.
            const std::vector<float> y = runLadder(impulse(n, 0.1f), k, rate);
            ASSERT_TRUE(murktest::allFinite(y));
            // Only the last 8192 samples are measured, after the oscillation has built up and
            // settled.
            const std::size_t from = (std::size_t) n - 8192;
            EXPECT_GT(murktest::rms(y, from), 0.05) << rate << " " << hz;
            const double f = murktest::estimateFrequency(y, rate, 100.0, 8000.0, from);
            // 25 cents is a quarter of a semitone. It has to hold at three sample rates, so an
            // error in the cutoff that depends on the rate would show here.
            EXPECT_LT(std::abs(murktest::cents(f, hz)), 25.0) << rate << " " << hz << " -> " << f;
        }
    }
}

TEST(Ladder, ThresholdLiesAtEightySevenPercent)
{
    const double rate = 48000.0;
    // Three seconds are needed because the two settings lie so close to the threshold that the
    // level changes slowly. Only the last 4800 samples, a tenth of a second, decide.
    const int n = (int) rate * 3;
    LadderKnobs k;
    k.cutoff = cutoffKnob(800.0);
    // The feedback is 4.6 times the knob: 0.86 gives 3.956 and 0.87 gives 4.002. Four equal poles
    // start to oscillate at a feedback of 4, which falls at about 0.8696 on the knob.
    k.resonance = 0.86f; // k = 3.956: rings, then dies away
    const std::vector<float> below = runLadder(impulse(n, 0.1f), k, rate);
    EXPECT_LT(murktest::rms(below, (std::size_t) n - 4800), 1e-6);
    k.resonance = 0.87f; // k = 4.002: sings on
    const std::vector<float> above = runLadder(impulse(n, 0.1f), k, rate);
    EXPECT_GT(murktest::rms(above, (std::size_t) n - 4800), 1e-3);
}

TEST(Ladder, KeyTrackingKeepsTheSingingLadderInTune)
{
    const double rate = 48000.0;
    const int n = 96000;
    LadderKnobs k;
    k.cutoff = cutoffKnob(440.0);
    k.resonance = 0.95f;
    k.key = 1.0f;
    for (double pitch : { 48.0, 60.0, 67.0, 72.0 })
    {
        const std::vector<float> y = runLadder(impulse(n, 0.1f), k, rate, pitch);
        // Pitch 60 leaves the cutoff where the knob puts it. With full tracking, pitch 72 doubles
        // 440 Hz to 880 Hz and pitch 48 halves it to 220 Hz.
        const double expected = 440.0 * std::pow(2.0, (pitch - 60.0) / 12.0);
        const double f = murktest::estimateFrequency(y, rate, 100.0, 8000.0, (std::size_t) n - 8192);
        EXPECT_LT(std::abs(murktest::cents(f, expected)), 25.0) << pitch << " -> " << f;
    }
}

TEST(Ladder, TwentyFourAndTwelveDecibelSlopes)
{
    const double rate = 48000.0;
    const int n = 24000;
    LadderKnobs k;
    k.cutoff = cutoffKnob(150.0);
    k.resonance = 0.0f;
    auto gainDb = [&](double hz) {
        // An amplitude of 0.01 keeps the tanh stages close to linear, so the result is the
        // filter's response and not its saturation. The level hint is the true RMS of this sine.
        const std::vector<float> y = runLadder(sine(hz, rate, n, 0.01), k, rate, 60.0, 0.01 / std::sqrt(2.0));
        // The reference is 0.005 because the magnitude of a tone comes out as half its amplitude,
        // so an unchanged sine reads 0 dB. The first 12000 samples are left out to let the filter
        // settle.
        return murktest::toDb(murktest::toneMagnitude(y, rate, hz, 12000) / 0.005);
    };
    k.slope = 1.0f;
    const double pass24 = gainDb(20.0);
    // 1200 Hz is three octaves above the 150 Hz cutoff, where the response has become a straight
    // slope. The drop over the next octave is then the slope itself: about 24 dB for four poles
    // and 12 dB for two.
    const double drop24 = gainDb(1200.0) - gainDb(2400.0);
    k.slope = 0.0f;
    const double pass12 = gainDb(20.0);
    const double drop12 = gainDb(1200.0) - gainDb(2400.0);
    EXPECT_NEAR(pass24, 0.0, 0.5);
    EXPECT_NEAR(pass12, 0.0, 0.5);
    EXPECT_NEAR(drop24, 24.0, 1.5);
    EXPECT_NEAR(drop12, 12.0, 1.0);
}

TEST(Ladder, BothSlopesResonateAtTheCutoff)
{
    const double rate = 48000.0;
    const int n = 24000;
    LadderKnobs k;
    k.cutoff = cutoffKnob(1000.0);
    k.resonance = 0.7f;
    for (float slope : { 0.0f, 1.0f })
    {
        k.slope = slope;
        double best = 0.0, bestHz = 0.0;
        // Each step of 2 percent is about 34 cents, so the 120 cents allowed below cover a few
        // steps of the sweep as well as a small shift of the peak.
        for (double hz = 500.0; hz <= 2000.0; hz *= 1.02)
        {
            const std::vector<float> y = runLadder(sine(hz, rate, n, 0.01), k, rate, 60.0, 0.007);
            const double m = murktest::toneMagnitude(y, rate, hz, 12000);
            if (m > best)
                best = m, bestHz = hz;
        }
        EXPECT_LT(std::abs(murktest::cents(bestHz, 1000.0)), 120.0) << slope;
    }
}

TEST(Ladder, SlopeKnobRoundsHalvesUp)
{
    const double rate = 44100.0;
    LadderKnobs k;
    k.cutoff = 0.4f;
    k.resonance = 0.5f;
    k.slope = 0.5f;
    // One signal is reused for the four runs, so exact equality can only come from both knob
    // values choosing the same slope.
    const std::vector<float> x = saw(110.0, rate, 4096);
    const std::vector<float> half = runLadder(x, k, rate);
    k.slope = 1.0f;
    EXPECT_EQ(half, runLadder(x, k, rate));
    k.slope = 0.49f;
    const std::vector<float> low = runLadder(x, k, rate);
    k.slope = 0.0f;
    EXPECT_EQ(low, runLadder(x, k, rate));
}

TEST(Ladder, CutoffClampsAtSixteenHertzAndNearNyquist)
{
    const double rate = 48000.0;
    const std::vector<float> x = noise(4096);
    LadderKnobs k;
    k.key = 1.0f;
    k.cutoff = 0.0f;
    // 20 Hz tracked 5 and 8 octaves down both sit at 16 Hz.
    EXPECT_EQ(runLadder(x, k, rate, 0.0), runLadder(x, k, rate, -36.0));
    // Fully open and tracked up: both at 0.45 times the sample rate.
    k.cutoff = 1.0f;
    // At 48 kHz the upper limit is 21600 Hz. Pitch 72 asks for 40 kHz and pitch 127 for far more,
    // so both land on the limit and give identical output.
    EXPECT_EQ(runLadder(x, k, rate, 72.0), runLadder(x, k, rate, 127.0));
}

TEST(Ladder, DriveKeepsTheLevel)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        const int n = (int) rate;
        const double amp = 0.4;
        // A saw from -amp to +amp has an RMS of amp / sqrt 3, about 0.231 here. The ladder
        // corrects its output from this hint, so a wrong hint would shift the measured level.
        const double level = amp / std::sqrt(3.0);
        const std::vector<float> x = saw(55.0, rate, n, amp);
        LadderKnobs k;
        k.cutoff = 1.0f;
        k.resonance = 0.0f;
        for (float drive : { 0.0f, 0.5f, 1.0f })
        {
            k.drive = drive;
            const std::vector<float> y = runLadder(x, k, rate, 60.0, level);
            const double db = murktest::toDb(murktest::rms(y, (std::size_t) n / 2) / murktest::rms(x, (std::size_t) n / 2));
            EXPECT_NEAR(db, 0.0, 1.0) << rate << " drive " << drive;
        }
    }
}

TEST(Ladder, SilentHintGivesUnityOutputGain)
{
    velt::Ladder ladder;
    float k[8];
    LadderKnobs{}.fill(k);
    float l[32] = {}, r[32] = {};
    ladder.process(k, 60.0, 48000.0, l, r, 32, 1.0f, 1.0f, false, 1, 0.0);
    // With no level to work from and the drive at 0, the output gain has to be exactly 1, with no
    // division by the zero hint showing up as infinity or NaN.
    EXPECT_DOUBLE_EQ(ladder.outGain, 1.0);
}

TEST(Ladder, FadeGainsWetOnlyAndChannels)
{
    const double rate = 48000.0;
    const std::vector<float> x = saw(220.0, rate, 32);
    float k[8];
    LadderKnobs kn;
    kn.cutoff = 0.3f;
    kn.fill(k);

    // Gain 0 passes the input unchanged.
    {
        velt::Ladder ladder;
        std::vector<float> l = x, r = x;
        ladder.process(k, 60.0, rate, l.data(), r.data(), 32, 0.0f, 0.0f, false, 2, 0.2);
        EXPECT_EQ(l, x);
        EXPECT_EQ(r, x);
    }
    // Wet only ignores the gains; a fade from 0 to 1 starts dry and ends near the wet signal.
    velt::Ladder wetLadder, fadeLadder;
    std::vector<float> wet = x, faded = x, unused(32);
    // Both ladders start alike and read the same input, so their wet signals match. The faded
    // output can therefore be checked as a mix of the input and the other ladder's output.
    wetLadder.process(k, 60.0, rate, wet.data(), unused.data(), 32, 0.0f, 0.0f, true, 1, 0.2);
    fadeLadder.process(k, 60.0, rate, faded.data(), unused.data(), 32, 0.0f, 1.0f, false, 1, 0.2);
    EXPECT_NE(wet, x);
    EXPECT_EQ(faded[0], x[0]);
    for (int j = 1; j < 32; ++j)
    {
        // The gain rises by 1/32 for each sample: sample 0 is fully dry and sample 31 is at 31/32.
        // The end value of 1 is not reached inside the block, so a following block can start from
        // it without repeating a step.
        const double f = (double) j / 32.0;
        EXPECT_NEAR(faded[(std::size_t) j], x[(std::size_t) j] + f * (wet[(std::size_t) j] - x[(std::size_t) j]), 1e-6);
    }
    // Mono leaves the right buffer alone and copies the left state; stereo runs both channels alike.
    EXPECT_EQ(unused, std::vector<float>(32, 0.0f));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wetLadder.stage[1][i], wetLadder.stage[0][i]);
    velt::Ladder stereo;
    std::vector<float> l = x, r = x;
    stereo.process(k, 60.0, rate, l.data(), r.data(), 32, 1.0f, 1.0f, true, 2, 0.2);
    EXPECT_EQ(l, wet);
    EXPECT_EQ(r, wet);
}

TEST(Ladder, ProcessDoesNotAllocate)
{
    velt::Ladder ladder;
    // Fetching the table before counting starts keeps any work done on its first use out of the
    // result. The buffers are also created before the scope opens.
    velt::TanhTable::get();
    float k[8];
    LadderKnobs{}.fill(k);
    std::vector<float> l = noise(32), r = noise(32, 0.5, 7u);
    murktest::AllocationScope scope;
    for (int i = 0; i < 100; ++i)
    {
        // The cutoff and pitch change on each call, so the allocation check also covers the path
        // that has to work out new coefficients.
        k[0] = 0.3f + 0.005f * (float) i;
        ladder.process(k, 60.0 + i * 0.1, 48000.0, l.data(), r.data(), 32, 0.5f, 1.0f, false, 2, 0.2);
    }
    EXPECT_EQ(scope.count(), 0u);
}

// Voices run side by side give each voice what it gets on its own, to the bit: any number of voices
// (fours, a pair and a single one left over), both slopes mixed, moving knobs, fades and wet only.
TEST(Ladder, StereoGroupMatchesVoiceByVoice)
{
    for (const int voices : { 1, 2, 3, 5, 7, 16 })
        for (const bool wetOnly : { false, true })
        {
            // The two sets of ladders keep their state over all 12 calls. A difference in one
            // block would carry into the next ones, not vanish.
            std::vector<velt::Ladder> alone((std::size_t) voices), grouped((std::size_t) voices);
            std::vector<std::vector<float>> la, ra, lg, rg;
            for (int v = 0; v < voices; ++v)
            {
                // Different seeds and levels give each voice its own signal, so voices swapped or
                // mixed up inside a group cannot pass unnoticed.
                la.push_back(noise(32, 0.3 + 0.05 * v, 11u + (unsigned) v));
                ra.push_back(noise(32, 0.4, 91u + (unsigned) v));
            }
            lg = la;
            rg = ra;
            for (int call = 0; call < 12; ++call)
            {
                // Sized in full before the loop because knobPtr stores addresses inside it;
                // growing the vector later would leave those pointers dangling.
                std::vector<float> knobs((std::size_t) voices * 8);
                std::vector<const float*> knobPtr;
                std::vector<velt::Ladder*> ladders;
                std::vector<float*> left, right;
                std::vector<double> pitch, hint;
                for (int v = 0; v < voices; ++v)
                {
                    float* k = knobs.data() + v * 8;
                    LadderKnobs kn;
                    kn.cutoff = 0.2f + 0.05f * (float) ((v + call) % 12);
                    kn.resonance = 0.1f * (float) (v % 10);
                    kn.drive = 0.3f * (float) (call % 3);
                    kn.key = 0.5f;
                    // As 7v and v leave the same remainder when divided by 3, the 12 dB slope is
                    // chosen when v + call is a multiple of 3. On call 0 these are voices 0, 3, 6
                    // and so on, and the pattern moves along with each call, so voices also switch
                    // slope while running.
                    kn.slope = (v * 7 + call) % 3 == 0 ? 0.0f : 1.0f;
                    kn.fill(k);
                    knobPtr.push_back(k);
                    pitch.push_back(48.0 + v);
                    hint.push_back(0.05 + 0.01 * v);
                    ladders.push_back(&grouped[(std::size_t) v]);
                    left.push_back(lg[(std::size_t) v].data());
                    right.push_back(rg[(std::size_t) v].data());
                }
                // Call 3 fades in from 0 and call 5 fades from 1 down to 0.25; the other calls
                // stay at full gain.
                const float from = call == 3 ? 0.0f : 1.0f, to = call == 5 ? 0.25f : 1.0f;
                // Both passes work in place on their own copies, so each call filters the previous
                // call's output and the two paths must stay equal all the way.
                for (int v = 0; v < voices; ++v)
                    alone[(std::size_t) v].process(knobPtr[(std::size_t) v], pitch[(std::size_t) v], 48000.0,
                                                   la[(std::size_t) v].data(), ra[(std::size_t) v].data(), 32, from,
                                                   to, wetOnly, 2, hint[(std::size_t) v]);
                velt::Ladder::processStereoGroup(ladders.data(), knobPtr.data(), pitch.data(), 48000.0, left.data(),
                                                 right.data(), voices, 32, from, to, wetOnly, hint.data());
                for (int v = 0; v < voices; ++v)
                {
                    ASSERT_EQ(lg[(std::size_t) v], la[(std::size_t) v]) << voices << " voices, voice " << v;
                    ASSERT_EQ(rg[(std::size_t) v], ra[(std::size_t) v]) << voices << " voices, voice " << v;
                    // The stage values are compared as well as the audio, since a wrong state
                    // might not be heard until the next call.
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 4; ++i)
                            ASSERT_EQ(grouped[(std::size_t) v].stage[c][i], alone[(std::size_t) v].stage[c][i]);
                }
            }
        }
}

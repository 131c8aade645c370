/*
 * Plucks, bows and blows velt::WirePit strings and checks their tuning, decay, loudness, cost and
 * bit-exact repeatability. A String owns the delay memory that the model writes to, and its render
 * passes that memory along in steps of up to 32 samples. State and memory persist between render
 * calls, so a test can play a note, change knobs, pitch or gate, and listen to what follows.
 * Setting excitePending before a step asks for a new pluck. The last test prepares several plucks
 * together with pluckDue and startPlucks before the strings are rendered.
 */
#include "engine/sources/WirePit.h"

#include "support/AllocationCounter.h"
#include "support/LanePaths.h"
#include "support/Measure.h"
#include "SourceTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

using sourcetest::noteHz;

namespace
{
int lineLength(double rate) { return (int) std::ceil(rate / 20.0) + 8; }

struct WireKnobs
{
    // Excite, Damping, Brightness, Body, Decay, Octave, Level.
    float v[8] = { 0.0f, 0.35f, 0.6f, 0.0f, 0.5654f, 0.5f, 0.8f, 0.0f };
    // Mode 0 plucks; 1 and 2 are the sustained bow and breath, at knob positions 0.5 and 1.
    WireKnobs& excite(int mode) { v[0] = mode * 0.5f; return *this; }
    WireKnobs& damping(float x) { v[1] = x; return *this; }
    WireKnobs& brightness(float x) { v[2] = x; return *this; }
    WireKnobs& body(float x) { v[3] = x; return *this; }
    // Inverse of a logarithmic knob: 100 ms gives 0 and 20 s gives 1. The default of 0.5654 is 100
    // * 200^0.5654, about 2000 ms.
    WireKnobs& t60Ms(double ms) { v[4] = (float) (std::log(ms / 100.0) / std::log(200.0)); return *this; }
};

// One string with its own memory, started as the engine starts a voice.
struct String
{
    velt::WirePit state;
    std::vector<float> line;
    double rate;

    // The line is sized from the parameter, not from the member rate, which is declared later and
    // not yet set at that point. A fixed seed makes the noise of a pluck repeatable.
    explicit String(double sampleRate, uint32_t seed = 0x12345678u) : line((size_t) lineLength(sampleRate), 0.0f), rate(sampleRate)
    {
        state.excitePending = true;
        state.rng = seed;
    }

    // Continues from where the previous call stopped; it does not start a note by itself. With the
    // gate false, the string is treated as released.
    sourcetest::Stereo render(const WireKnobs& k, double note, int samples, bool gate = true)
    {
        return sourcetest::renderSteps(samples, [&](float* l, float* r, int n) {
            EXPECT_FALSE(state.render(k.v, note, rate, line.data(), (int) line.size(), gate, l, r, n, 1.0f, 1.0f));
        });
    }
};

double fundamentalDb(const std::vector<float>& x, double rate, double hz, double fromSec, double lengthSec)
{
    const auto from = (size_t) (fromSec * rate);
    return murktest::toDb(murktest::toneMagnitude(x, rate, hz, from, from + (size_t) (lengthSec * rate)));
}
} // namespace

TEST(WirePit, PluckIsInTuneAcrossTheKeyboard)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double note : { 28.0, 40.0, 52.0, 64.0, 76.0, 88.0, 100.0 })
        {
            String s(rate);
            const auto out = s.render(WireKnobs(), note, (int) (0.4 * rate));
            EXPECT_EQ(out.left, out.right);
            const double hz = noteHz(note);
            // The search range of 0.7 to 1.4 times the pitch shuts out the octaves on both sides.
            // Measuring starts at 0.1 s, after the attack, and still covers some 12 periods of
            // note 28 (41.2 Hz).
            const double est = murktest::estimateFrequency(out.left, rate, hz * 0.7, hz * 1.4, (size_t) (0.1 * rate),
                                                           (size_t) (0.4 * rate));
            EXPECT_NEAR(murktest::cents(est, hz), 0.0, 3.0) << rate << " Hz, note " << note;
        }
}

TEST(WirePit, TuningHoldsWithBodyAndBrightDamping)
{
    const double rate = 48000.0;
    // Both ends of the Damping knob are tried, since a change in how the string loses its highs
    // must not shift its pitch.
    for (float damping : { 0.0f, 1.0f })
    {
        String s(rate);
        const auto out = s.render(WireKnobs().damping(damping).body(0.6f), 57.0, (int) (0.4 * rate));
        const double est = murktest::estimateFrequency(out.left, rate, 150, 300, 4800, 19200);
        EXPECT_NEAR(murktest::cents(est, 220.0), 0.0, 3.0) << damping;
    }
}

TEST(WirePit, OutOfRangeNotesAreHeldAt20HzAndAQuarterOfTheRate)
{
    const double rate = 48000.0;
    String low(rate);
    // Note 0 would be 8.2 Hz, whose period is longer than the line. Held at 20 Hz it takes 2400
    // samples and fits.
    const auto a = low.render(WireKnobs().damping(0.0f), 0.0, rate);
    EXPECT_NEAR(murktest::cents(murktest::estimateFrequency(a.left, rate, 15, 30, 4800, 48000), 20.0), 0.0, 5.0);
    String high(rate);
    const auto b = high.render(WireKnobs(), 130.0, 9600);
    // Note 130 would be 14.9 kHz; the limit is 48000 / 4 = 12 kHz, a period of exactly 4 samples.
    EXPECT_NEAR(high.state.period, 4.0, 1e-9);
    EXPECT_TRUE(murktest::allFinite(b.left));
}

TEST(WirePit, FundamentalFallsBy60DbOverTheDecayTime)
{
    for (double rate : { 44100.0, 96000.0 })
        for (double t60 : { 500.0, 2000.0 })
        {
            String s(rate);
            const double seconds = std::min(1.0, t60 / 1000.0);
            const auto out = s.render(WireKnobs().t60Ms(t60), 57.0, (int) ((seconds + 0.1) * rate));
            // Windows at 10% and 90% of the span. For a 500 ms decay they start at 0.05 s and 0.45
            // s, so the drop should be 60 * 0.4 / 0.5 = 48 dB; for 2000 ms it is 24 dB. Each
            // window lasts 0.05 s, a whole 11 periods of 220 Hz.
            const double t1 = 0.1 * seconds, t2 = 0.9 * seconds;
            const double drop = fundamentalDb(out.left, rate, 220.0, t1, 0.05) - fundamentalDb(out.left, rate, 220.0, t2, 0.05);
            const double expected = 60.0 * (t2 - t1) / (t60 / 1000.0);
            EXPECT_NEAR(drop / expected, 1.0, 0.06) << rate << " " << t60;
        }
}

TEST(WirePit, EveryPluckHasTheSameStrengthOfFundamental)
{
    const double rate = 48000.0;
    double lo = 1e9, hi = -1e9;
    for (uint32_t seed : { 1u, 2u, 77u, 1234u, 0xdeadbeefu, 0x2545f491u })
    {
        String s(rate, seed);
        const auto out = s.render(WireKnobs().brightness(0.3f), 45.0, 4800);
        // The window starts with the pluck and holds 11 whole periods of 110 Hz. A plain noise
        // burst would give a different fundamental for each seed, so a spread under 0.5 dB shows
        // that the draw is evened out.
        const double db = fundamentalDb(out.left, rate, 110.0, 0.0, 0.1);
        lo = std::min(lo, db);
        hi = std::max(hi, db);
    }
    EXPECT_LT(hi - lo, 0.5);
}

TEST(WirePit, PluckGivesItsFirstHarmonicsTheirExpectedStrength)
{
    // Until the loop returns, the output is the burst alone; its first six harmonics must have the
    // expected magnitude of such a filtered noise burst, whatever the draw.
    const double rate = 48000.0;
    for (uint32_t seed : { 3u, 99u, 4242u })
        for (float b : { 0.0f, 0.7f })
        {
            String s(rate, seed);
            WireKnobs k = WireKnobs().brightness(b);
            k.v[6] = 1.0f;
            const auto out = s.render(k, 10.0, 2400); // held at 20 Hz: a period of 2400 samples
            // Stops here if the count differs, because the loop below relies on exactly six
            // harmonics having been set.
            ASSERT_EQ(s.state.harmonics, 6);
            const int n = 2400;
            const double a = s.state.exciteCoef;
            // One bin of a Fourier transform over exactly one period: harmonic h makes h whole
            // cycles in n samples, so the other harmonics cancel out.
            for (int h = 1; h <= 6; ++h)
            {
                double re = 0.0, im = 0.0;
                for (int i = 0; i < n; ++i)
                {
                    re += out.left[(size_t) i] * std::cos(2.0 * 3.141592653589793 * h * i / n);
                    im -= out.left[(size_t) i] * std::sin(2.0 * 3.141592653589793 * h * i / n);
                }
                // The expected size combines the squared gain of a one-pole low-pass with
                // coefficient a, at 2 pi h / n radians per sample, with the variance of uniform
                // noise in +-exciteAmp (its square over 3), summed over n samples.
                const double expected = std::sqrt(a * a / (1.0 - 2.0 * (1.0 - a) * std::cos(2.0 * 3.141592653589793 * h / n) + (1.0 - a) * (1.0 - a))
                                                  * (s.state.exciteAmp * s.state.exciteAmp / 3.0) * n * 0.04);
                EXPECT_NEAR(std::hypot(re, im) / (2.8867513459481287 * expected), 1.0, 0.02) << seed << " " << b << " " << h;
            }
        }
}

TEST(WirePit, BrightnessChangesTheBurstNotItsLoudness)
{
    // Mean power of the first period (the burst itself) over a few plucks, from a soft thumb to a hard pick.
    for (double rate : { 44100.0, 48000.0 })
        for (double note : { 40.0, 64.0 })
        {
            double lo = 1e9, hi = -1e9;
            for (float b : { 0.0f, 0.5f, 1.0f })
            {
                double sum = 0.0;
                // Whole samples in one period: 582 for note 40 at 48 kHz, 146 for note 64. Such
                // short bursts vary in power from draw to draw, hence the mean over 16 seeds.
                const int n = (int) std::lround(rate / noteHz(note));
                for (uint32_t seed = 1; seed <= 16; ++seed)
                {
                    String s(rate, seed * 7919u);
                    const auto out = s.render(WireKnobs().brightness(b).t60Ms(20000.0), note, n);
                    sum += murktest::rms(out.left) * murktest::rms(out.left);
                }
                // The sum holds powers, so the factor is 10 and not 20.
                const double db = 10.0 * std::log10(sum / 16.0);
                lo = std::min(lo, db);
                hi = std::max(hi, db);
            }
            EXPECT_LT(hi - lo, 0.75) << rate << " " << note;
        }
}

TEST(WirePit, LegatoPitchChangeDoesNotPluckAgainButARetriggerDoes)
{
    const double rate = 48000.0;
    const WireKnobs k = WireKnobs().t60Ms(300.0);
    String s(rate);
    const auto first = s.render(k, 57.0, 24000);
    // The last 50 ms of half a second. With a decay of 300 ms the string is then more than 90 dB
    // below its start, which leaves a wide gap between ringing on and a new pluck.
    const double before = murktest::rms(first.left, 24000 - 2400, 24000);
    // excitePending was used up by the first render, so the new pitch merely retunes what is still
    // ringing.
    const auto glide = s.render(k, 60.0, 4800); // a legato note: the voice is not started
    EXPECT_LT(murktest::rms(glide.left, 0, 2400), before * 1.05);
    s.state.excitePending = true; // a retrigger starts the voice again
    const auto again = s.render(k, 60.0, 4800);
    EXPECT_GT(murktest::rms(again.left, 0, 2400), before * 20.0);
}

TEST(WirePit, ChangingExciteWhileSoundingDoesNotReExcite)
{
    const double rate = 48000.0;
    String s(rate);
    const auto first = s.render(WireKnobs().t60Ms(300.0), 57.0, 24000, false);
    const double before = murktest::rms(first.left, 24000 - 2400, 24000);
    // The gate stays false: a held gate would let the bow drive the string and hide whether the
    // mode change alone excites it. The first 50 ms are skipped before comparing.
    const auto bowed = s.render(WireKnobs().t60Ms(300.0).excite(1), 57.0, 4800, false);
    EXPECT_LT(murktest::rms(bowed.left, 2400, 4800), before);
}

TEST(WirePit, BowAndBreathSoundWhileHeldAndRingDownAfterRelease)
{
    const double rate = 48000.0;
    for (int mode : { 1, 2 })
    {
        String s(rate);
        const WireKnobs k = WireKnobs().excite(mode).t60Ms(500.0);
        const auto held = s.render(k, 57.0, 48000, true);
        // 0.4 to 0.6 s against 0.8 to 1.0 s: a held note must have settled, neither dying away nor
        // building up.
        const double early = murktest::rms(held.left, 19200, 28800), late = murktest::rms(held.left, 38400, 48000);
        EXPECT_GT(late, 0.05) << mode;
        EXPECT_NEAR(murktest::toDb(late / early), 0.0, 1.5) << mode;
        const auto released = s.render(k, 57.0, 48000, false);
        // After release the bow fades in 40 ms and the string rings down at the Decay time.
        EXPECT_LT(murktest::rms(released.left, 38400, 48000), late * 0.01) << mode;
        // Just after release the string must still ring. A release that cut the sound would
        // satisfy the check above but not this one.
        EXPECT_GT(murktest::rms(released.left, 0, 2400), late * 0.3) << mode;
        // Looks at the delay memory itself, so a growing loop is caught even where the output
        // might not show it.
        float lineMax = 0.0f;
        for (float v : s.line)
            lineMax = std::max(lineMax, std::abs(v));
        EXPECT_LE(lineMax, 3.0f);
    }
}

TEST(WirePit, BodyAtZeroLeavesTheResonatorsAloneAndRampsWhenTurnedUp)
{
    const double rate = 48000.0;
    String s(rate);
    s.render(WireKnobs(), 57.0, 4800);
    for (int i = 0; i < 3; ++i)
    {
        // Compared with exact zero: at Body 0 the resonators must not be run at all, not merely be
        // inaudible.
        EXPECT_EQ(s.state.bodyS1[i], 0.0);
        EXPECT_EQ(s.state.bodyS2[i], 0.0);
    }
    s.render(WireKnobs().body(0.5f), 57.0, 32);
    EXPECT_NE(s.state.bodyS1[0], 0.0);
    // The Body ramp ends with the step, so after 32 samples the remembered value equals the knob
    // exactly.
    EXPECT_EQ(s.state.lastBody, 0.5f);
}

TEST(WirePit, WithoutMemoryTheCallAddsNothing)
{
    velt::WirePit w;
    w.excitePending = true;
    WireKnobs k;
    float l[32] = {}, r[32] = {};
    // With a null line of length 0 the call must return before it reads or writes the memory, even
    // with a pluck pending, and leave the zeroed buffers as they are.
    EXPECT_FALSE(w.render(k.v, 60.0, 48000.0, nullptr, 0, true, l, r, 32, 1.0f, 1.0f));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(l[i], 0.0f);
}

TEST(WirePit, SixteenLowPlucksAtOnceStayCheap)
{
    // The worst control step: sixteen voices start plucks of the lowest note in the same step.
    // The preparation rehearses one period per pluck; each rehearsed sample must cost about as
    // much as a rendered one (a sine and cosine per harmonic and sample would cost some twenty
    // times more). Both are timed under the same conditions, the best of several rounds.
    for (double rate : { 48000.0, 96000.0 })
    {
        std::vector<String> strings;
        for (int v = 0; v < 16; ++v)
            strings.emplace_back(rate, 1000u + (uint32_t) v);
        WireKnobs k;
        float l[32] = {}, r[32] = {};
        double pluck = 1e9, steady = 1e9;
        for (int round = 0; round < 5; ++round)
        {
            for (auto& s : strings)
            {
                // A new state makes each round pluck from scratch. The line stays allocated, so no
                // allocation enters the timing.
                s.state = velt::WirePit {};
                s.state.excitePending = true;
            }
            const auto t0 = std::chrono::steady_clock::now();
            for (auto& s : strings)
                s.state.render(k.v, 10.0, rate, s.line.data(), (int) s.line.size(), true, l, r, 32, 1.0f, 1.0f);
            const auto t1 = std::chrono::steady_clock::now();
            for (auto& s : strings)
                s.state.render(k.v, 10.0, rate, s.line.data(), (int) s.line.size(), true, l, r, 32, 1.0f, 1.0f);
            const auto t2 = std::chrono::steady_clock::now();
            // The shortest round is the one least disturbed by the scheduler or cold caches.
            pluck = std::min(pluck, std::chrono::duration<double, std::micro>(t1 - t0).count());
            steady = std::min(steady, std::chrono::duration<double, std::micro>(t2 - t1).count());
        }
        const double period = rate / 20.0;
        std::printf("sixteen 20 Hz plucks in one step at %.0f Hz: %.0f us (a plain step of the sixteen: %.0f us, "
                    "the step lasts %.0f us)\n", rate, pluck, steady, 32e6 / rate);
        // The pluck step also renders its 32 samples, so the plain step is subtracted to leave the
        // preparation. Dividing by the period (2400 samples at 48 kHz) and by 32 gives costs per
        // sample, both for all sixteen strings, so that number cancels.
        const double perRehearsed = (pluck - steady) / period, perRendered = steady / 32.0;
        EXPECT_LT(perRehearsed, 3.0 * perRendered) << rate;
    }
}

TEST(WirePit, RenderDoesNotAllocate)
{
    String s(48000.0);
    WireKnobs k = WireKnobs().body(0.4f);
    float l[32] = {}, r[32] = {};
    murktest::AllocationScope scope;
    for (int i = 0; i < 200; ++i)
    {
        // Plucks fall on steps 0, 50, 100 and 150 and the mode changes with them: pluck, then
        // modes 1 and 2, then pluck again, this last time with the gate off. The pitch moves in
        // each step, so retuning is covered too.
        if (i % 50 == 0)
            s.state.excitePending = true;
        k.v[0] = (float) ((i / 50) % 3) * 0.5f;
        s.state.render(k.v, 40.0 + i * 0.05, 48000.0, s.line.data(), (int) s.line.size(), i < 150, l, r, 32, 1.0f, 1.0f);
    }
    EXPECT_EQ(scope.count(), 0u);
}

TEST(WirePit, StringsPluckedTogetherSoundAsEachPluckedAlone)
{
    // A chord's plucks are worked out side by side in lanes; each string must come out to the bit as
    // when it is plucked by its own render, on every instruction set, for any number of strings.
    const double rate = 96000.0;
    // Strings of very different length are mixed on purpose: at 96 kHz, note 10 is held at 20 Hz
    // and takes 4800 samples, while note 127 takes under 8. A lane that finishes early must not
    // affect its neighbours.
    const double notes[] = { 10.0, 127.0, 24.0, 61.5, 33.0, 100.0, 47.0, 88.0, 24.0, 36.7, 52.0, 70.0, 115.0, 29.0, 40.0, 58.0 };
    const int length = lineLength(rate);
    WireKnobs k;
    k.brightness(0.8f);
    auto renderAll = [&](int count, bool together) {
        std::vector<String> strings;
        for (int v = 0; v < count; ++v)
            strings.emplace_back(rate, 777u + 31u * (uint32_t) v);
        std::vector<float> out;
        float l[32], r[32];
        // 200 steps are 6400 samples, longer than the longest period of 4800, so the comparison
        // also covers sound that has been round the loop.
        for (int step = 0; step < 200; ++step)
        {
            if (together)
            {
                // Holds pointers into strings, which must not grow from here on. The array limits
                // a call to maxPlucks, so count must not exceed it.
                velt::WirePit* due[velt::WirePit::maxPlucks];
                int dueCount = 0;
                for (int v = 0; v < count; ++v)
                    if (strings[(size_t) v].state.pluckDue(k.v, notes[v], rate, strings[(size_t) v].line.data(), length, 32))
                        due[dueCount++] = &strings[(size_t) v].state;
                // Each string is due in the first step and never again, which shows that a
                // prepared pluck is not reported twice.
                EXPECT_EQ(dueCount, step == 0 ? count : 0);
                velt::WirePit::startPlucks(due, dueCount);
            }
            for (int v = 0; v < count; ++v)
            {
                // Both buffers are cleared for each string, so that out records that string alone
                // and not a mix.
                std::fill(l, l + 32, 0.0f);
                std::fill(r, r + 32, 0.0f);
                auto& s = strings[(size_t) v];
                s.state.render(k.v, notes[v], rate, s.line.data(), length, true, l, r, 32, 1.0f, 1.0f);
                out.insert(out.end(), l, l + 32);
            }
        }
        return out;
    };
    std::map<int, std::vector<float>> firstPath;
    murktest::onEveryLanePath([&](velt::LanePath) {
        // Odd counts leave lanes over in any grouping by two or more; 16 fills groups of 2, 4, 8
        // or 16 completely.
        for (int count : { 1, 2, 3, 9, 16 })
        {
            SCOPED_TRACE(count);
            const std::vector<float> alone = renderAll(count, false), together = renderAll(count, true);
            ASSERT_EQ(alone.size(), together.size());
            // Compares bits, so even a zero with the other sign counts as a difference.
            EXPECT_EQ(std::memcmp(alone.data(), together.data(), alone.size() * sizeof(float)), 0);
            // emplace keeps the result already stored for this count and reports false, so later
            // instruction sets are compared with the first one run.
            const auto [before, isFirst] = firstPath.emplace(count, together);
            if (!isFirst)
                EXPECT_EQ(std::memcmp(before->second.data(), together.data(), together.size() * sizeof(float)), 0)
                    << "differs from the first path";
        }
    });
}

#include "engine/sources/HissBox.h"

#include "engine/Lanes.h"
#include "engine/Rng.h"
#include "engine/tables/HissTables.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace velt
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double sqrt3 = 1.7320508075688772;
constexpr double sqrtHalf = 0.7071067811865476;

// The values ramped across a call, in the order of HissBox::lastSet.
enum Ramped
{
    rColourGain,
    rDryMix,
    rResMix,
    rResGain,
    rA1,
    rA2,
    rA3,
    rDamp,
    rampedCount
};

struct Frame
{
    double from[rampedCount], to[rampedCount];
    double wb, ww, wr;
    double clickChance;
    float level0, level;
    float fadeFrom, fadeTo;
    bool resonate;
};

// Calls are worked through in pieces of this many samples; the ramps count samples over the call.
constexpr int piece = 32;

// The four sections of the band limit, one after another over a piece of white noise, in place.
void limitSerial(HissBox& h, const HissTables& t, double* white, int n)
{
    for (int s = 0; s < 4; ++s)
    {
        double s0 = h.limitState[s][0], s1 = h.limitState[s][1];
        const double c0 = t.limitCoef[s][0], c1 = t.limitCoef[s][1], c2 = t.limitCoef[s][2];
        for (int i = 0; i < n; ++i)
        {
            const double v = white[i] - s1;
            const double band = c0 * s0 + c1 * v;
            const double low = s1 + c1 * s0 + c2 * v;
            s0 = 2.0 * band - s0;
            s1 = 2.0 * low - s1;
            white[i] = low;
        }
        h.limitState[s][0] = s0;
        h.limitState[s][1] = s1;
    }
}

// The same with the four sections in four AVX lanes as a wavefront: at step k section s works on
// sample k - s, fed by what section s - 1 made of it one step before. Lanes outside the piece at
// the first and last three steps keep their state.
__attribute__((target("avx"))) void limitWavefront(HissBox& h, const HissTables& t, double* white, int n)
{
    const __m256d c0 = _mm256_set_pd(t.limitCoef[3][0], t.limitCoef[2][0], t.limitCoef[1][0], t.limitCoef[0][0]);
    const __m256d c1 = _mm256_set_pd(t.limitCoef[3][1], t.limitCoef[2][1], t.limitCoef[1][1], t.limitCoef[0][1]);
    const __m256d c2 = _mm256_set_pd(t.limitCoef[3][2], t.limitCoef[2][2], t.limitCoef[1][2], t.limitCoef[0][2]);
    __m256d s0 = _mm256_set_pd(h.limitState[3][0], h.limitState[2][0], h.limitState[1][0], h.limitState[0][0]);
    __m256d s1 = _mm256_set_pd(h.limitState[3][1], h.limitState[2][1], h.limitState[1][1], h.limitState[0][1]);
    const __m256d two = _mm256_set1_pd(2.0), lag = _mm256_set_pd(3.0, 2.0, 1.0, 0.0), zero = _mm256_setzero_pd();
    const __m256d length = _mm256_set1_pd((double) n);
    __m256d in = _mm256_castpd128_pd256(_mm_load_sd(white));
    for (int k = 0; k < n + 3; ++k)
    {
        const __m256d v = _mm256_sub_pd(in, s1);
        const __m256d band = _mm256_add_pd(_mm256_mul_pd(c0, s0), _mm256_mul_pd(c1, v));
        const __m256d low = _mm256_add_pd(_mm256_add_pd(s1, _mm256_mul_pd(c1, s0)), _mm256_mul_pd(c2, v));
        const __m256d next0 = _mm256_sub_pd(_mm256_mul_pd(two, band), s0);
        const __m256d next1 = _mm256_sub_pd(_mm256_mul_pd(two, low), s1);
        if (k >= 3 && k < n)
        {
            s0 = next0;
            s1 = next1;
        }
        else
        {
            const __m256d sample = _mm256_sub_pd(_mm256_set1_pd((double) k), lag);
            const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(sample, zero, _CMP_GE_OQ),
                                                 _mm256_cmp_pd(sample, length, _CMP_LT_OQ));
            // The lanes of `inside` are all ones or all zeros.
            s0 = _mm256_or_pd(_mm256_and_pd(inside, next0), _mm256_andnot_pd(inside, s0));
            s1 = _mm256_or_pd(_mm256_and_pd(inside, next1), _mm256_andnot_pd(inside, s1));
        }
        if (k >= 3)
        {
            const __m128d high = _mm256_extractf128_pd(low, 1);
            white[k - 3] = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
        }
        // Each section's output moves up one lane; the next white sample enters lane 0.
        const __m256d shifted = _mm256_shuffle_pd(_mm256_permute2f128_pd(low, low, 0x08), low, 0x4);
        const __m128d fresh = k + 1 < n ? _mm_load_sd(white + k + 1) : _mm_setzero_pd();
        in = _mm256_blend_pd(shifted, _mm256_castpd128_pd256(fresh), 0x1);
    }
    double state0[4], state1[4];
    _mm256_storeu_pd(state0, s0);
    _mm256_storeu_pd(state1, s1);
    for (int s = 0; s < 4; ++s)
    {
        h.limitState[s][0] = state0[s];
        h.limitState[s][1] = state1[s];
    }
}

// The white noise of a piece (through the band limit when the tables ask for it) and the coloured
// dry signal made from it, scaled by the colour gain's ramp.
template <bool bandLimited>
void dryPiece(HissBox& h, const HissTables& t, const Frame& fr, const double* ratio, int n, Rng& noise, double* dry)
{
    double white[piece];
    for (int i = 0; i < n; ++i)
        white[i] = (double) noise.draw() * sqrt3;
    if constexpr (bandLimited)
    {
        const bool avx = lanePath() != LanePath::sse2;
        if (avx)
            limitWavefront(h, t, white, n);
        else
            limitSerial(h, t, white, n);
    }

    const int stride = std::clamp((int) t.stride, 1, 4);
    const double brownPole = t.brownPole, brownScale = t.brownGain * fr.wb;
    const double gainFrom = fr.from[rColourGain], gainSpan = fr.to[rColourGain] - fr.from[rColourGain];
    double brown = h.brownState;
    for (int i = 0; i < n; ++i)
    {
        const double r = ratio[i + 1];
        const double w = white[i];
        brown = brown * brownPole + (1.0 - brownPole) * w;
        const double before = i >= stride ? white[i - stride] : h.whiteHist[stride - 1 - i];
        const double bright = (w - before) * sqrtHalf;
        dry[i] = (brownScale * brown + fr.ww * w + fr.wr * bright) * (gainFrom + r * gainSpan);
    }
    h.brownState = brown;
    // The history, newest first: the piece's last samples, then what came before them.
    double history[4];
    for (int k = 0; k < 4; ++k)
        history[k] = k < n ? white[n - 1 - k] : h.whiteHist[k - n];
    std::copy(history, history + 4, h.whiteHist);
}

// The resonator's output gain (mix times loudness gain times damping) is worked out for the noise
// the present settings make at the present tuning. What rings in the resonator was made by the
// noise of the settings before, and the new gain must not scale it: after a move from a colour
// rich at the resonance to one with almost nothing there (a bright fizz at a low note), the
// loudness gain grows by 10^4 and more, and the ring, which lasts seconds at a high Q, would come
// out that much louder. Nor may the tuning sweep across the call under that gain: a resonator
// swept down from where the noise is loud picks up its energy and rings with it at the gain of
// the quiet note it ends on.
// So when the resonator's set-up moves, its states are rescaled by old gain / new gain, which
// keeps what already rings at the level it had (as if the gain stood before the resonator), and
// the call runs at the new set-up throughout: new tuning, new gain. A resonator going silent fades
// what rings out linearly over the call. Settings that hold still take none of this: their
// arithmetic is untouched.
void carryResonance(HissBox& h, double* from, double* to)
{
    constexpr int moved[] = { rResMix, rResGain, rA1, rA2, rA3, rDamp };
    bool same = true;
    for (int i : moved)
        same = same && from[i] == to[i];
    if (same)
        return;
    const double gainFrom = from[rResMix] * from[rResGain] * from[rDamp];
    const double gainTo = to[rResMix] * to[rResGain] * to[rDamp];
    for (int i : moved)
        from[i] = to[i];
    if (gainTo > 0.0)
    {
        const double keep = gainFrom / gainTo;
        h.resS1 *= keep;
        h.resS2 *= keep;
    }
    else
    {
        from[rResMix] = gainFrom;
        to[rResMix] = 0.0;
        from[rResGain] = to[rResGain] = 1.0;
        from[rDamp] = to[rDamp] = 1.0;
    }
}

template <bool bandLimited, bool dusty>
void run(HissBox& h, const HissTables& t, const Frame& fr, float* outL, float* outR, int count)
{
    Rng noise { h.rng }, dust { h.dustRng };
    double span[rampedCount];
    for (int i = 0; i < rampedCount; ++i)
        span[i] = fr.to[i] - fr.from[i];
    for (int first = 0; first < count; first += piece)
    {
        const int n = std::min(piece, count - first);
        // ratio[i] = (first + i) / count: sample i's fade position, and the ramps' position of sample i - 1.
        double ratio[piece + 1], dry[piece];
        for (int i = 0; i <= n; ++i)
            ratio[i] = (double) (first + i) / count;
        dryPiece<bandLimited>(h, t, fr, ratio, n, noise, dry);

        // The resonator, the dust and the level in one loop: their recursions overlap.
        double s1 = h.resS1, s2 = h.resS2, click = h.click;
        for (int i = 0; i < n; ++i)
        {
            const double r = ratio[i + 1];
            double out = (fr.from[rDryMix] + r * span[rDryMix]) * dry[i];
            if (fr.resonate)
            {
                const double a1 = fr.from[rA1] + r * span[rA1], a2 = fr.from[rA2] + r * span[rA2],
                             a3 = fr.from[rA3] + r * span[rA3];
                const double v = dry[i] - s2;
                const double band = a1 * s1 + a2 * v;
                const double low = a3 * v + a2 * s1 + s2;
                s1 = 2.0 * band - s1;
                s2 = 2.0 * low - s2;
                out += band * (fr.from[rResMix] + r * span[rResMix]) * (fr.from[rResGain] + r * span[rResGain])
                       * (fr.from[rDamp] + r * span[rDamp]);
            }

            click *= 0.6;
            if constexpr (dusty)
            {
                const float u = dust.draw() * 0.5f + 0.5f;
                if (fr.clickChance > (double) u)
                {
                    const float v = dust.draw();
                    const double size = ((double) std::abs(v) * 0.75 + 0.25) * 1.5;
                    click += v < 0.0f ? -size : size;
                }
            }

            const double level = fr.level0 + r * (fr.level - fr.level0);
            const double fade = fr.fadeFrom + ratio[i] * (fr.fadeTo - fr.fadeFrom);
            const float sample = (float) (level * fade * (out + click));
            outL[first + i] += sample;
            outR[first + i] += sample;
        }
        h.resS1 = s1;
        h.resS2 = s2;
        h.click = click;
    }
    h.rng = noise.state;
    h.dustRng = dust.state;
}
} // namespace

void HissBox::setUp(const HissTables& tables, float colour, float tune, float res, double note, double sampleRate)
{
    const double c = colour;
    if (c < 0.0)
        colourGain = tables.colourNorm[0];
    else if (c > 1.0)
        colourGain = tables.colourNorm[HissTables::colourSteps];
    else
    {
        const double pos = HissTables::colourSteps * c;
        const int k = std::min((int) pos, HissTables::colourSteps - 1);
        colourGain = tables.colourNorm[k] + (tables.colourNorm[k + 1] - tables.colourNorm[k]) * (pos - k);
    }

    double fr = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
    fr = std::min(std::max(fr, 16.0), 0.45 * sampleRate);

    const double rz = res;
    const double k = 1.0 / std::pow(2.0, 8.0 * rz);
    resDamp = k;
    const double g = std::tan(pi * fr / sampleRate);
    resA1 = 1.0 / ((k + g) * g + 1.0);
    resA2 = g * resA1;
    resA3 = g * resA2;

    // K-weighted power of the normalised band-pass output, from the resonance table.
    double cell[HissTables::resValues] = { 0.0, 1.0 / 3.0, 0.0, 0.0, 0.0 };
    const int rows = tables.resRows;
    if (rows >= 2
        && tables.resTable.size() >= (size_t) rows * HissTables::resColumns * HissTables::resValues)
    {
        const double u = std::clamp((std::log2(fr) - tables.resLowOctave) * 6.0, 0.0, (double) (rows - 1));
        const int i = std::min((int) u, rows - 2);
        const double tu = u - i;
        int m;
        double tm;
        if (rz < 0.0)
        {
            m = 0;
            tm = 0.0;
        }
        else if (rz > 1.0)
        {
            m = 63;
            tm = 1.0;
        }
        else
        {
            m = std::min((int) (64.0 * rz), 63);
            tm = 64.0 * rz - m;
        }
        const auto at = [&](int row, int col, int n) {
            return tables.resTable[(size_t) ((row * HissTables::resColumns + col) * HissTables::resValues + n)];
        };
        for (int n = 0; n < HissTables::resValues; ++n)
        {
            const double lo = at(i, m, n) + (at(i, m + 1, n) - at(i, m, n)) * tm;
            const double hi = at(i + 1, m, n) + (at(i + 1, m + 1, n) - at(i + 1, m, n)) * tm;
            cell[n] = lo + (hi - lo) * tu;
        }
    }
    double wb, ww, wr;
    HissTables::colourWeights(c, wb, ww, wr);
    double p = (cell[0] * wb * wb + cell[1] * ww * ww + cell[2] * wr * wr + cell[3] * 2.0 * wb * ww
                + cell[4] * 2.0 * ww * wr)
               * colourGain * colourGain;
    p = std::max(p, 1e-30);

    dryMix = std::cos(rz * pi / 2.0);
    resMix = std::sin(rz * pi / 2.0);
    // The positive root G of resMix P G^2 + 2 dryMix P G - resMix / 3 = 0, written without the
    // cancellation of -b + sqrt(b^2 - 4ac): it is exact for every mix and falls smoothly to 0 as
    // the resonance mix goes to 0, where G / resMix tends to 1 / (6 dryMix P).
    const double d = std::max(dryMix, 0.0);
    resGain = (resMix / 3.0) / (d * p + std::sqrt(d * d * p * p + resMix * resMix * p / 3.0));

    cachedColour = colour;
    cachedTune = tune;
    cachedRes = res;
    cachedNote = note;
    cachedRate = sampleRate;
}

bool HissBox::render(const float* knobs, double pitch, double sampleRate, const HissTables& tables, float* outL,
                     float* outR, int count, float fadeFrom, float fadeTo)
{
    if (!(tables.rate > 0.0))
    {
        power = 0.0;
        return false;
    }

    const float colour = knobs[0];
    const double dust = knobs[1];
    const float tune = knobs[2];
    const float res = knobs[3];
    const float level = knobs[4];

    const double note = pitch + (48.0 * (double) tune - 24.0);
    if (!(colour == cachedColour) || !(tune == cachedTune) || !(res == cachedRes) || !(note == cachedNote)
        || !(sampleRate == cachedRate))
        setUp(tables, colour, tune, res, note, sampleRate);

    Frame fr;
    fr.to[rColourGain] = colourGain;
    fr.to[rDryMix] = dryMix;
    fr.to[rResMix] = resMix;
    fr.to[rResGain] = resGain;
    fr.to[rA1] = resA1;
    fr.to[rA2] = resA2;
    fr.to[rA3] = resA3;
    fr.to[rDamp] = resDamp;
    if (lastSet[0] < 0.0)
        std::copy(fr.to, fr.to + rampedCount, lastSet);
    std::copy(lastSet, lastSet + rampedCount, fr.from);
    std::copy(fr.to, fr.to + rampedCount, lastSet);
    carryResonance(*this, fr.from, fr.to);

    HissTables::colourWeights(colour, fr.wb, fr.ww, fr.wr);
    fr.clickChance = 1500.0 * dust * dust / sampleRate;
    fr.level0 = lastLevel < 0.0f ? level : lastLevel;
    lastLevel = level;
    fr.level = level;
    fr.fadeFrom = fadeFrom;
    fr.fadeTo = fadeTo;
    fr.resonate = fr.to[rResMix] > 0.0 || fr.from[rResMix] > 0.0;

    const bool dusty = fr.clickChance > 0.0;
    if (tables.bandLimit)
    {
        if (dusty)
            run<true, true>(*this, tables, fr, outL, outR, count);
        else
            run<true, false>(*this, tables, fr, outL, outR, count);
    }
    else if (dusty)
        run<false, true>(*this, tables, fr, outL, outR, count);
    else
        run<false, false>(*this, tables, fr, outL, outR, count);

    const double lf = (double) level * fadeTo;
    power = lf * lf / 3.0;
    return false;
}
} // namespace velt

#include "engine/sources/GlassTable.h"

#include "engine/tables/MothTables.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace velt
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr int maxCount = 32;

enum WarpMode
{
    warpNone = -1,
    warpBend = 0,
    warpMirror = 1,
    warpSync = 2
};

// One band-limit level of the wave pair the step reads: wave `a` alone, or `a` crossfaded to `b`.
struct LevelView
{
    const float* a;
    const float* b;
    float size, sizeMax;
};

inline float readTable(const float* t, float u)
{
    const int i = (int) u;
    const float f = u - (float) i;
    return t[i] + (t[i + 1] - t[i]) * f;
}

template <bool crossfade>
inline float readAt(const LevelView& v, double position, float e)
{
    const float u = std::min((float) (position * v.size), v.sizeMax);
    const float x = readTable(v.a, u);
    if constexpr (!crossfade)
    {
        (void) e;
        return x;
    }
    else
        return (1.0f - e) * x + e * readTable(v.b, u);
}

inline float halfSineAt(const float* halfSine, double p)
{
    const float u = (float) (p * 1024.0);
    int i = (int) u;
    if (i > 1023)
        i = 1023;
    return halfSine[i] + (halfSine[i + 1] - halfSine[i]) * (u - (float) i);
}

// One sample of one copy at phase p with the ramped amount aj and wave weight e.
template <int mode, bool crossfade>
inline double warpedValue(const LevelView& v, const float* halfSine, double p, double aj, float e)
{
    if constexpr (mode == warpBend)
    {
        const double q = p * (1.0 + 0.95 * aj * (1.0 - p));
        return readAt<crossfade>(v, std::min(q, 0.999999999), e);
    }
    else if constexpr (mode == warpMirror)
    {
        const double plain = readAt<crossfade>(v, p, e);
        const double m = p < 0.5 ? 2.0 * p : 2.0 - 2.0 * p;
        const double mirrored = readAt<crossfade>(v, m, e);
        return aj * mirrored + (1.0 - aj) * plain;
    }
    else if constexpr (mode == warpSync)
    {
        const double rj = 7.0 * aj + 1.0;
        const double qj = 4.0 * (rj - 1.0);
        const double x = p * rj;
        const double slave = readAt<crossfade>(v, x - (double) (int64_t) x, e); // x >= 0
        const double win = halfSineAt(halfSine, p);
        return qj < 1.0 ? slave * (qj * win + (1.0 - qj)) : slave * win;
    }
    else
    {
        (void) halfSine;
        (void) aj;
        return readAt<crossfade>(v, p, e);
    }
}

// Everything one step reads and ramps, shared by all copies.
struct StepReads
{
    LevelView now, before;
    const float* halfSine;
    const float* weight;    // wave crossfade weight per sample
    const double* amountAt; // ramped Amount per sample
    const float* levelMix;  // weight of the new band-limit level per sample
    int count;
};

template <int mode, bool crossfade, bool levelFade>
void renderCopies(GlassTable& g, int voices, const StepReads& s, float* accL, float* accR)
{
    for (int k = 0; k < voices; ++k)
    {
        double p = g.phase[k];
        const double step = g.inc[k];
        const float gl = g.gainL[k], gr = g.gainR[k];
        for (int j = 0; j < s.count; ++j)
        {
            double value = warpedValue<mode, crossfade>(s.now, s.halfSine, p, s.amountAt[j], s.weight[j]);
            if constexpr (levelFade)
            {
                const double old = warpedValue<mode, crossfade>(s.before, s.halfSine, p, s.amountAt[j], s.weight[j]);
                value = value * s.levelMix[j] + old * (1.0 - s.levelMix[j]);
            }
            const float v = (float) value;
            accL[j] += gl * v;
            accR[j] += gr * v;
            p += step;
            if (p >= 1.0)
                p -= 1.0;
        }
        g.phase[k] = p;
    }
}

// Four copies at a time, in single precision with the phases in double precision: the same
// rules as renderCopies, up to rounding. Lanes past the last copy run at gain 0 and are not stored.
inline __m128 gatherPair(const float* t, __m128 u, __m128& frac, __m128& next)
{
    const __m128i i = _mm_cvttps_epi32(u);
    frac = _mm_sub_ps(u, _mm_cvtepi32_ps(i));
    alignas(16) int idx[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(idx), i);
    next = _mm_setr_ps(t[idx[0] + 1], t[idx[1] + 1], t[idx[2] + 1], t[idx[3] + 1]);
    return _mm_setr_ps(t[idx[0]], t[idx[1]], t[idx[2]], t[idx[3]]);
}

inline __m128 readTable4(const float* t, __m128 u)
{
    __m128 frac, next;
    const __m128 x = gatherPair(t, u, frac, next);
    return _mm_add_ps(x, _mm_mul_ps(_mm_sub_ps(next, x), frac));
}

// Positions (cycles, two pairs of doubles) to clamped table positions of one level.
inline __m128 tablePos4(const LevelView& v, __m128d lo, __m128d hi)
{
    const __m128d size = _mm_set1_pd((double) v.size);
    const __m128 u = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(lo, size)), _mm_cvtpd_ps(_mm_mul_pd(hi, size)));
    return _mm_min_ps(u, _mm_set1_ps(v.sizeMax));
}

template <bool crossfade>
inline __m128 readAt4(const LevelView& v, __m128d lo, __m128d hi, __m128 e)
{
    const __m128 u = tablePos4(v, lo, hi);
    const __m128 x = readTable4(v.a, u);
    if constexpr (!crossfade)
    {
        (void) e;
        return x;
    }
    else
    {
        const __m128 y = readTable4(v.b, u);
        return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), e), x), _mm_mul_ps(e, y));
    }
}

// cos(pi (p - 0.5)) = sin(pi p) by its Taylor polynomial of degree 10, for the Sync window.
inline __m128 halfSine4(__m128d lo, __m128d hi)
{
    const __m128 p = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
    const __m128 x = _mm_mul_ps(_mm_sub_ps(p, _mm_set1_ps(0.5f)), _mm_set1_ps((float) pi));
    const __m128 x2 = _mm_mul_ps(x, x);
    __m128 r = _mm_set1_ps(-1.0f / 3628800.0f);
    r = _mm_add_ps(_mm_mul_ps(r, x2), _mm_set1_ps(1.0f / 40320.0f));
    r = _mm_add_ps(_mm_mul_ps(r, x2), _mm_set1_ps(-1.0f / 720.0f));
    r = _mm_add_ps(_mm_mul_ps(r, x2), _mm_set1_ps(1.0f / 24.0f));
    r = _mm_add_ps(_mm_mul_ps(r, x2), _mm_set1_ps(-0.5f));
    return _mm_add_ps(_mm_mul_ps(r, x2), _mm_set1_ps(1.0f));
}

template <int mode, bool crossfade>
inline __m128 warpedValue4(const LevelView& v, __m128d lo, __m128d hi, double aj, __m128 e)
{
    if constexpr (mode == warpBend)
    {
        const __m128d one = _mm_set1_pd(1.0), top = _mm_set1_pd(0.999999999), bend = _mm_set1_pd(0.95 * aj);
        const __m128d qlo = _mm_min_pd(_mm_mul_pd(lo, _mm_add_pd(one, _mm_mul_pd(bend, _mm_sub_pd(one, lo)))), top);
        const __m128d qhi = _mm_min_pd(_mm_mul_pd(hi, _mm_add_pd(one, _mm_mul_pd(bend, _mm_sub_pd(one, hi)))), top);
        return readAt4<crossfade>(v, qlo, qhi, e);
    }
    else if constexpr (mode == warpMirror)
    {
        const __m128 plain = readAt4<crossfade>(v, lo, hi, e);
        const __m128d half = _mm_set1_pd(0.5), two = _mm_set1_pd(2.0);
        auto fold = [&](__m128d p) {
            const __m128d forward = _mm_cmplt_pd(p, half);
            return _mm_or_pd(_mm_and_pd(forward, _mm_mul_pd(two, p)),
                             _mm_andnot_pd(forward, _mm_sub_pd(two, _mm_mul_pd(two, p))));
        };
        const __m128 mirrored = readAt4<crossfade>(v, fold(lo), fold(hi), e);
        const __m128 a = _mm_set1_ps((float) aj);
        return _mm_add_ps(_mm_mul_ps(a, mirrored), _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), a), plain));
    }
    else if constexpr (mode == warpSync)
    {
        const double rj = 7.0 * aj + 1.0, qj = 4.0 * (rj - 1.0);
        const __m128d r = _mm_set1_pd(rj);
        auto slavePhase = [&](__m128d p) {
            const __m128d x = _mm_mul_pd(p, r); // 0 <= x < 8
            return _mm_sub_pd(x, _mm_cvtepi32_pd(_mm_cvttpd_epi32(x)));
        };
        const __m128 slave = readAt4<crossfade>(v, slavePhase(lo), slavePhase(hi), e);
        const __m128 win = halfSine4(lo, hi);
        if (qj < 1.0)
            return _mm_mul_ps(slave, _mm_add_ps(_mm_mul_ps(_mm_set1_ps((float) qj), win), _mm_set1_ps((float) (1.0 - qj))));
        return _mm_mul_ps(slave, win);
    }
    else
    {
        (void) aj;
        return readAt4<crossfade>(v, lo, hi, e);
    }
}

template <int mode, bool crossfade, bool levelFade>
void runVecWarp(GlassTable& g, int first, int lanes, const StepReads& s, __m128* accL, __m128* accR)
{
    alignas(16) double ph[4] = {}, step[4] = {};
    alignas(16) float gl[4] = {}, gr[4] = {};
    for (int i = 0; i < lanes; ++i)
    {
        ph[i] = g.phase[first + i];
        step[i] = g.inc[first + i];
        gl[i] = g.gainL[first + i];
        gr[i] = g.gainR[first + i];
    }
    __m128d lo = _mm_load_pd(ph), hi = _mm_load_pd(ph + 2);
    const __m128d stepLo = _mm_load_pd(step), stepHi = _mm_load_pd(step + 2), one = _mm_set1_pd(1.0);
    const __m128 gainL = _mm_load_ps(gl), gainR = _mm_load_ps(gr);
    for (int j = 0; j < s.count; ++j)
    {
        const __m128 e = _mm_set1_ps(s.weight[j]);
        __m128 value = warpedValue4<mode, crossfade>(s.now, lo, hi, s.amountAt[j], e);
        if constexpr (levelFade)
        {
            const __m128 old = warpedValue4<mode, crossfade>(s.before, lo, hi, s.amountAt[j], e);
            const __m128 w = _mm_set1_ps(s.levelMix[j]);
            value = _mm_add_ps(_mm_mul_ps(value, w), _mm_mul_ps(old, _mm_sub_ps(_mm_set1_ps(1.0f), w)));
        }
        accL[j] = _mm_add_ps(accL[j], _mm_mul_ps(gainL, value));
        accR[j] = _mm_add_ps(accR[j], _mm_mul_ps(gainR, value));
        lo = _mm_add_pd(lo, stepLo);
        hi = _mm_add_pd(hi, stepHi);
        lo = _mm_sub_pd(lo, _mm_and_pd(_mm_cmpge_pd(lo, one), one));
        hi = _mm_sub_pd(hi, _mm_and_pd(_mm_cmpge_pd(hi, one), one));
    }
    _mm_store_pd(ph, lo);
    _mm_store_pd(ph + 2, hi);
    for (int i = 0; i < lanes; ++i)
        g.phase[first + i] = ph[i];
}

template <int mode, bool crossfade, bool levelFade>
void renderAll(GlassTable& g, int voices, const StepReads& s, float* accL, float* accR)
{
    if (voices == 1)
    {
        renderCopies<mode, crossfade, levelFade>(g, voices, s, accL, accR);
        return;
    }
    __m128 vl[maxCount], vr[maxCount];
    for (int j = 0; j < s.count; ++j)
        vl[j] = vr[j] = _mm_setzero_ps();
    for (int first = 0; first < voices; first += 4)
        runVecWarp<mode, crossfade, levelFade>(g, first, std::min(4, voices - first), s, vl, vr);
    for (int j = 0; j < s.count; ++j)
    {
        alignas(16) float l[4], r[4];
        _mm_store_ps(l, vl[j]);
        _mm_store_ps(r, vr[j]);
        accL[j] += (l[0] + l[1]) + (l[2] + l[3]);
        accR[j] += (r[0] + r[1]) + (r[2] + r[3]);
    }
}

template <int mode>
void renderMode(GlassTable& g, int voices, const StepReads& s, bool crossfade, bool levelFade, float* accL, float* accR)
{
    if (crossfade)
    {
        if (levelFade)
            renderAll<mode, true, true>(g, voices, s, accL, accR);
        else
            renderAll<mode, true, false>(g, voices, s, accL, accR);
    }
    else if (levelFade)
        renderAll<mode, false, true>(g, voices, s, accL, accR);
    else
        renderAll<mode, false, false>(g, voices, s, accL, accR);
}
} // namespace

bool GlassTable::render(const float* knobs, double pitch, double sampleRate, float* outL, float* outR, int count,
                        float fadeFrom, float fadeTo)
{
    const MothTables& tables = MothTables::get();
    count = std::clamp(count, 0, maxCount);

    const int family = std::clamp((int) std::round(7.0 * (double) knobs[0]), 0, 7);
    const float position = knobs[1];
    const int mode = std::clamp((int) std::round(2.0 * (double) knobs[2]), 0, 2);
    const float amount = knobs[3];
    const double octave = 12.0 * std::round(6.0 * (double) knobs[4] - 3.0); // semitones
    const double fine = (200.0 * (double) knobs[5] - 100.0) / 100.0;
    const int voices = std::clamp((int) std::round(6.0 * (double) knobs[6] + 1.0), 1, 7);
    const float level = knobs[7];

    // The Octave knob already counts semitones.
    const double note = pitch + octave + fine;

    bool layoutChanged = false;
    if ((uint32_t) voices != cachedVoices)
    {
        if (voices == 1)
        {
            ratio[0] = 1.0;
            gainL[0] = gainR[0] = 1.0f;
        }
        else
        {
            const double spread = std::sqrt(2.0) / std::sqrt((double) voices);
            for (int k = 0; k < voices; ++k)
            {
                const double s = 2.0 * k / (voices - 1) - 1.0;
                ratio[k] = std::pow(2.0, 12.0 * s / 1200.0);
                const double theta = (0.8 * s + 1.0) * pi / 4.0;
                gainL[k] = (float) (std::cos(theta) * spread);
                gainR[k] = (float) (std::sin(theta) * spread);
            }
        }
        layoutChanged = true;
    }
    if (layoutChanged || note != cachedNote || sampleRate != cachedRate)
    {
        baseFreq = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
        for (int k = 0; k < voices; ++k)
            inc[k] = std::min(ratio[k] * baseFreq / sampleRate, 0.49);
        cachedVoices = (uint32_t) voices;
        cachedNote = note;
        cachedRate = sampleRate;
    }

    // Highest frequency the step may play, for the level choice.
    double top = baseFreq;
    if (voices > 1)
        top *= std::pow(2.0, 0.01);
    const float amount0 = lastAmount < 0.0f ? amount : lastAmount;
    const double maxAmount = std::max(amount0, amount);
    if (maxAmount > 0.0)
    {
        if (mode == warpBend)
            top *= 1.0 + 0.95 * maxAmount;
        else if (mode == warpMirror)
            top *= 2.0;
        else
            top *= 1.0 + 7.0 * maxAmount;
    }

    const double limit = std::max(sampleRate - 16000.0, 0.5 * sampleRate);
    int mip = 9;
    for (int k = 0; k <= 8; ++k)
        if ((double) (512 >> k) * top <= limit)
        {
            mip = k;
            break;
        }
    const int mipOld = lastMip < 0 ? mip : std::min((int) lastMip, 9);
    const float position0 = lastPosition < 0.0f ? position : lastPosition;
    lastMip = mip;
    lastPosition = position;
    lastAmount = amount;

    // The wave pair around the midpoint of the old and new position.
    const int wave = std::clamp((int) ((position + position0) * 0.5f * 7.0f), 0, 6);
    const float e0 = std::clamp(7.0f * position0 - (float) wave, 0.0f, 1.0f);
    const float e1 = std::clamp(7.0f * position - (float) wave, 0.0f, 1.0f);
    int waveA = wave;
    bool crossfade = true;
    if (e0 == 1.0f && e1 == 1.0f)
    {
        waveA = wave + 1;
        crossfade = false;
    }
    else if (e0 == 0.0f && e1 == 0.0f)
        crossfade = false;

    // Loudness of the warp.
    // Depends only on the mode and Amount, so it is kept until one of them changes.
    if (!(mode == warpGainMode && amount == warpGainAmount))
    {
        double gain = 1.0;
        if (mode == warpMirror)
            gain = 1.0 / std::sqrt((double) amount * amount + (1.0 - amount) * (1.0 - amount));
        else if (mode == warpSync)
        {
            const double r = 7.0 * amount + 1.0, q = 4.0 * (r - 1.0);
            gain = q < 1.0 ? std::pow(r, -0.1) / std::sqrt(2.0 * q * (1.0 - q) * (2.0 / pi) + (1.0 - q) * (1.0 - q) + 0.5 * q * q)
                           : std::pow(r, -0.1) / 0.7071067811865476;
        }
        warpGainMode = mode;
        warpGainAmount = amount;
        warpGainCached = gain;
    }
    const double warpGain = warpGainCached;
    const float gainNew = (float) warpGain;
    const float gain0 = lastWarpGain < 0.0f ? gainNew : lastWarpGain;
    lastWarpGain = gainNew;
    const int readMode = (amount <= 0.0f && amount0 <= 0.0f) ? (int) warpNone : mode;

    const float level0 = lastLevel < 0.0f ? level : lastLevel;
    lastLevel = level;
    const double lf = (double) level * fadeTo;
    power = lf * lf / 3.0;
    if (count == 0)
        return voices > 1;

    auto view = [&](int mipLevel) {
        const float size = (float) tables.levelSize[mipLevel];
        return LevelView { tables.table(family, waveA, mipLevel),
                           crossfade ? tables.table(family, wave + 1, mipLevel) : nullptr, size, size - 0.001f };
    };
    const LevelView now = view(mip);
    const LevelView before = view(mipOld);
    const bool levelFade = mip != mipOld;
    const float* halfSine = tables.halfSine.data();

    float weight[maxCount];
    double amountAt[maxCount];
    float levelMix[maxCount];
    for (int j = 0; j < count; ++j)
    {
        const double r = (double) (j + 1) / count;
        weight[j] = crossfade ? e0 + (float) (j + 1) * (e1 - e0) / (float) count : 0.0f;
        amountAt[j] = amount0 + (j + 1) * ((double) amount - amount0) / count;
        levelMix[j] = (float) r;
    }

    const StepReads reads { now, before, halfSine, weight, amountAt, levelMix, count };
    float accL[maxCount], accR[maxCount];
    for (int j = 0; j < count; ++j)
        accL[j] = accR[j] = 0.0f;
    switch (readMode)
    {
        case warpBend: renderMode<warpBend>(*this, voices, reads, crossfade, levelFade, accL, accR); break;
        case warpMirror: renderMode<warpMirror>(*this, voices, reads, crossfade, levelFade, accL, accR); break;
        case warpSync: renderMode<warpSync>(*this, voices, reads, crossfade, levelFade, accL, accR); break;
        default: renderMode<warpNone>(*this, voices, reads, crossfade, levelFade, accL, accR); break;
    }

    for (int j = 0; j < count; ++j)
    {
        const double r = (double) (j + 1) / count;
        const double gain = (fadeFrom + ((double) j / count) * (fadeTo - fadeFrom)) * (level0 + r * (level - level0))
                            * (gain0 + r * (gainNew - gain0));
        outL[j] += (float) (accL[j] * gain);
        outR[j] += (float) (accR[j] * gain);
    }
    return voices > 1;
}
} // namespace velt

#include "engine/sources/GlassTable.h"

#include "engine/Lanes.h"
#include "engine/tables/MothTables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

// One voice's step: what the set-up found and what the sample loops read.
struct GlassCall
{
    GlassTable* table;
    float* outL;
    float* outR;
    int copies;
    int readMode;
    bool crossfade, levelFade;
    float fadeFrom, fadeTo;
    float level0, level, gain0, gainNew;
    float e0, e1;        // the wave crossfade's weight at the call's start and end
    float amount0, amount; // the Amount likewise
    float weight[maxCount];
    double amountAt[maxCount];
    float levelMix[maxCount];
    StepReads reads;
};

// The set-up of one voice's call: the copies' layout and increments, the band-limit level, the wave
// pair, the warp's loudness, the ramps. Returns false when the call has no samples.
bool setUpCall(GlassTable& g, const float* knobs, double pitch, double sampleRate, int count, float fadeFrom,
               float fadeTo, GlassCall& c)
{
    const MothTables& tables = MothTables::get();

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
    if ((uint32_t) voices != g.cachedVoices)
    {
        if (voices == 1)
        {
            g.ratio[0] = 1.0;
            g.gainL[0] = g.gainR[0] = 1.0f;
        }
        else
        {
            const double spread = std::sqrt(2.0) / std::sqrt((double) voices);
            for (int k = 0; k < voices; ++k)
            {
                const double s = 2.0 * k / (voices - 1) - 1.0;
                g.ratio[k] = std::pow(2.0, 12.0 * s / 1200.0);
                const double theta = (0.8 * s + 1.0) * pi / 4.0;
                g.gainL[k] = (float) (std::cos(theta) * spread);
                g.gainR[k] = (float) (std::sin(theta) * spread);
            }
        }
        layoutChanged = true;
    }
    if (layoutChanged || note != g.cachedNote || sampleRate != g.cachedRate)
    {
        g.baseFreq = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
        for (int k = 0; k < voices; ++k)
            g.inc[k] = std::min(g.ratio[k] * g.baseFreq / sampleRate, 0.49);
        g.cachedVoices = (uint32_t) voices;
        g.cachedNote = note;
        g.cachedRate = sampleRate;
    }

    // Highest frequency the step may play, for the level choice.
    double top = g.baseFreq;
    if (voices > 1)
        top *= std::pow(2.0, 0.01);
    const float amount0 = g.lastAmount < 0.0f ? amount : g.lastAmount;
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
    const int mipOld = g.lastMip < 0 ? mip : std::min((int) g.lastMip, 9);
    const float position0 = g.lastPosition < 0.0f ? position : g.lastPosition;
    g.lastMip = mip;
    g.lastPosition = position;
    g.lastAmount = amount;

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
    if (!(mode == g.warpGainMode && amount == g.warpGainAmount))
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
        g.warpGainMode = mode;
        g.warpGainAmount = amount;
        g.warpGainCached = gain;
    }
    const double warpGain = g.warpGainCached;
    c.gainNew = (float) warpGain;
    c.gain0 = g.lastWarpGain < 0.0f ? c.gainNew : g.lastWarpGain;
    g.lastWarpGain = c.gainNew;
    c.readMode = (amount <= 0.0f && amount0 <= 0.0f) ? (int) warpNone : mode;

    c.level0 = g.lastLevel < 0.0f ? level : g.lastLevel;
    c.level = level;
    g.lastLevel = level;
    const double lf = (double) level * fadeTo;
    g.power = lf * lf / 3.0;
    c.copies = voices;
    if (count == 0)
        return false;

    auto view = [&](int mipLevel) {
        const float size = (float) tables.levelSize[mipLevel];
        return LevelView { tables.table(family, waveA, mipLevel),
                           crossfade ? tables.table(family, wave + 1, mipLevel) : nullptr, size, size - 0.001f };
    };
    c.table = &g;
    c.crossfade = crossfade;
    c.levelFade = mip != mipOld;
    c.fadeFrom = fadeFrom;
    c.fadeTo = fadeTo;
    c.e0 = e0;
    c.e1 = e1;
    c.amount0 = amount0;
    c.amount = amount;
    // A single copy reads its ramps from tables (a stack works them out in its lanes).
    if (voices == 1)
        for (int j = 0; j < count; ++j)
        {
            const double r = (double) (j + 1) / count;
            c.weight[j] = crossfade ? e0 + (float) (j + 1) * (e1 - e0) / (float) count : 0.0f;
            c.amountAt[j] = amount0 + (j + 1) * ((double) amount - amount0) / count;
            c.levelMix[j] = (float) r;
        }
    c.reads = StepReads { view(mip), view(mipOld), tables.halfSine.data(), c.weight, c.amountAt, c.levelMix, count };
    return true;
}

// One copy's sum through the step's fade, level and warp loudness ramps into the voice's buffers.
void finishCall(const GlassCall& c, const float* accL, const float* accR, int count)
{
    for (int j = 0; j < count; ++j)
    {
        const double r = (double) (j + 1) / count;
        const double gain = (c.fadeFrom + ((double) j / count) * (c.fadeTo - c.fadeFrom)) * (c.level0 + r * (c.level - c.level0))
                            * (c.gain0 + r * (c.gainNew - c.gain0));
        c.outL[j] += (float) (accL[j] * gain);
        c.outR[j] += (float) (accR[j] * gain);
    }
}

template <int mode>
void renderSingle(GlassTable& g, const StepReads& s, bool crossfade, bool levelFade, float* accL, float* accR)
{
    if (crossfade)
    {
        if (levelFade)
            renderCopies<mode, true, true>(g, 1, s, accL, accR);
        else
            renderCopies<mode, true, false>(g, 1, s, accL, accR);
    }
    else if (levelFade)
        renderCopies<mode, false, true>(g, 1, s, accL, accR);
    else
        renderCopies<mode, false, false>(g, 1, s, accL, accR);
}

// The unison copies of several voices side by side, a voice in each lane of W floats (the doubles in
// two registers of W / 2), a copy after another: the same rules as renderCopies, up to rounding, and
// each lane computes to the bit what the copies of its voice compute four at a time in one SSE2
// register (its copies 0 to 3 in the register's lanes, then 4 to 6, lanes past the last copy at gain
// 0 and phase 0; the lanes added pairwise at the end). Lanes past the last voice repeat the first one
// and are not kept.
template <int W, int mode, bool crossfade>
struct CopyLanes
{
    static constexpr int H = W / 2;
    typedef typename Lanes<W>::Floats F;
    typedef typename Lanes<W>::Index I;
    typedef typename Lanes<H>::Value D;

    // One band-limit level per lane: the offset of its table in the store (a crossfade's second
    // table follows it one wave on), its size and the largest position.
    struct Level
    {
        I a;
        D sizeLo, sizeHi;
        F sizeMax;
    };

    // What the warps read from the ramped Amount, and the weights, of one sample.
    struct Sample
    {
        F e, mix;
        D bendLo, bendHi;   // Bend: 0.95 Amount
        D ratioLo, ratioHi; // Sync: the slave's speed 7 Amount + 1
        F mirror;           // Mirror: Amount
        F sync, syncRest;   // Sync: 4 (speed - 1) and 1 - that
        F syncShort;        // Sync: 1 where 4 (speed - 1) < 1
    };

    static VELT_LANES_INLINE F toFloat(D lo, D hi) { return joinFloats<H>(toFloats<D>(lo), toFloats<D>(hi)); }
    static VELT_LANES_INLINE D lowHalf(F f) { return toDoubles<D>(halfFloats<H>(f, false)); }
    static VELT_LANES_INLINE D highHalf(F f) { return toDoubles<D>(halfFloats<H>(f, true)); }

    // The interpolated reads at the lanes' positions (cycles) of their first table, crossfaded by e
    // with the next wave's table.
    static VELT_LANES_INLINE F readAt(const float* const* base, const Level& v, D lo, D hi, F e)
    {
        const F scaled = toFloat(lo * v.sizeLo, hi * v.sizeHi);
        const F u = scaled < v.sizeMax ? scaled : v.sizeMax;
        const I i = __builtin_convertvector(u, I);
        const F frac = u - __builtin_convertvector(i, F);
        F x[2], next[2];
        gatherPairs<W, crossfade ? 2 : 1>(base, v.a + i, x, next);
        const F a = x[0] + (next[0] - x[0]) * frac;
        if constexpr (!crossfade)
        {
            (void) e;
            return a;
        }
        else
            return (1.0f - e) * a + e * (x[1] + (next[1] - x[1]) * frac);
    }

    // cos(pi (p - 0.5)) = sin(pi p) by its Taylor polynomial of degree 10, for the Sync window.
    static VELT_LANES_INLINE F halfSine(D lo, D hi)
    {
        const F x = (toFloat(lo, hi) - 0.5f) * (float) pi;
        const F x2 = x * x;
        F r = F {} + -1.0f / 3628800.0f;
        r = r * x2 + 1.0f / 40320.0f;
        r = r * x2 + -1.0f / 720.0f;
        r = r * x2 + 1.0f / 24.0f;
        r = r * x2 + -0.5f;
        return r * x2 + 1.0f;
    }

    static VELT_LANES_INLINE F warped(const float* const* base, const Level& v, D lo, D hi, const Sample& a)
    {
        if constexpr (mode == warpBend)
        {
            const D top = D {} + 0.999999999;
            const D qlo = lo * (1.0 + a.bendLo * (1.0 - lo)), qhi = hi * (1.0 + a.bendHi * (1.0 - hi));
            return readAt(base, v, qlo < top ? qlo : top, qhi < top ? qhi : top, a.e);
        }
        else if constexpr (mode == warpMirror)
        {
            const F plain = readAt(base, v, lo, hi, a.e);
            const D flo = lo < 0.5 ? 2.0 * lo : 2.0 - 2.0 * lo, fhi = hi < 0.5 ? 2.0 * hi : 2.0 - 2.0 * hi;
            const F mirrored = readAt(base, v, flo, fhi, a.e);
            return a.mirror * mirrored + (1.0f - a.mirror) * plain;
        }
        else if constexpr (mode == warpSync)
        {
            const D xlo = lo * a.ratioLo, xhi = hi * a.ratioHi; // 0 <= x < 8
            const F slave = readAt(base, v, xlo - truncated(xlo), xhi - truncated(xhi), a.e);
            const F win = halfSine(lo, hi);
            return a.syncShort != 0.0f ? slave * (a.sync * win + a.syncRest) : slave * win;
        }
        else
            return readAt(base, v, lo, hi, a.e);
    }

    // The voices calls[0..voices-1] (at most W), every copy of theirs into the voices' buffers.
    static VELT_LANES_INLINE void run(GlassCall* const* calls, int voices, int count, bool levelFade)
    {
        const float* const base[2] = { MothTables::get().samples.data(),
                                       MothTables::get().samples.data() + MothTables::get().waveStride };
        const GlassCall* lane[(std::size_t) W];
        int copies = 0;
        for (int l = 0; l < W; ++l)
        {
            lane[l] = calls[l < voices ? l : 0];
            copies = std::max(copies, lane[l]->copies);
        }
        Level now, before;
        F e0, eSpan, level0, levelSpan, gain0, gainSpan;
        D amount0Lo, amount0Hi, amountSpanLo, amountSpanHi;
        for (int l = 0; l < W; ++l)
        {
            const GlassCall& c = *lane[l];
            auto put = [&](Level& v, const LevelView& view) __attribute__((always_inline)) {
                v.a[l] = (int32_t) (view.a - base[0]);
                (l < H ? v.sizeLo : v.sizeHi)[l % H] = (double) view.size;
                v.sizeMax[l] = view.sizeMax;
            };
            put(now, c.reads.now);
            put(before, c.reads.before);
            e0[l] = c.e0;
            eSpan[l] = c.e1 - c.e0;
            (l < H ? amount0Lo : amount0Hi)[l % H] = (double) c.amount0;
            (l < H ? amountSpanLo : amountSpanHi)[l % H] = (double) c.amount - (double) c.amount0;
            level0[l] = c.level0;
            levelSpan[l] = c.level - c.level0;
            gain0[l] = c.gain0;
            gainSpan[l] = c.gainNew - c.gain0;
        }

        // Per sample: the weights and what the warps read, as setUpCall ramps them.
        Sample at[maxCount];
        for (int j = 0; j < count; ++j)
        {
            Sample& a = at[j];
            if constexpr (crossfade)
                a.e = e0 + (float) (j + 1) * eSpan / (float) count;
            else
                a.e = F {};
            a.mix = F {} + (float) ((double) (j + 1) / count);
            const D ajLo = amount0Lo + (double) (j + 1) * amountSpanLo / (double) count;
            const D ajHi = amount0Hi + (double) (j + 1) * amountSpanHi / (double) count;
            if constexpr (mode == warpBend)
            {
                a.bendLo = 0.95 * ajLo;
                a.bendHi = 0.95 * ajHi;
            }
            if constexpr (mode == warpMirror)
                a.mirror = toFloat(ajLo, ajHi);
            if constexpr (mode == warpSync)
            {
                a.ratioLo = 7.0 * ajLo + 1.0;
                a.ratioHi = 7.0 * ajHi + 1.0;
                const D qLo = 4.0 * (a.ratioLo - 1.0), qHi = 4.0 * (a.ratioHi - 1.0);
                a.sync = toFloat(qLo, qHi);
                a.syncRest = toFloat(1.0 - qLo, 1.0 - qHi);
                a.syncShort = joinFloats<H>(toFloats<D>(qLo < 1.0 ? D {} + 1.0 : D {}), toFloats<D>(qHi < 1.0 ? D {} + 1.0 : D {}));
            }
        }

        // The four lanes of the single register per channel: copy k goes to lane k % 4.
        F sumL[4][maxCount], sumR[4][maxCount];
        for (int k = 0; k < copies; ++k)
        {
            D lo, hi, stepLo, stepHi;
            F gainL, gainR;
            for (int l = 0; l < W; ++l)
            {
                const GlassCall& c = *lane[l];
                const bool real = k < c.copies;
                (l < H ? lo : hi)[l % H] = real ? c.table->phase[k] : 0.0;
                (l < H ? stepLo : stepHi)[l % H] = real ? c.table->inc[k] : 0.0;
                gainL[l] = real ? c.table->gainL[k] : 0.0f;
                gainR[l] = real ? c.table->gainR[k] : 0.0f;
            }
            F* intoL = sumL[k % 4];
            F* intoR = sumR[k % 4];
            for (int j = 0; j < count; ++j)
            {
                F value = warped(base, now, lo, hi, at[j]);
                if (levelFade)
                {
                    const F old = warped(base, before, lo, hi, at[j]);
                    value = value * at[j].mix + old * (1.0f - at[j].mix);
                }
                if (k < 4)
                {
                    intoL[j] = 0.0f + gainL * value;
                    intoR[j] = 0.0f + gainR * value;
                }
                else
                {
                    intoL[j] += gainL * value;
                    intoR[j] += gainR * value;
                }
                lo += stepLo;
                hi += stepHi;
                lo -= lo >= 1.0 ? D {} + 1.0 : D {};
                hi -= hi >= 1.0 ? D {} + 1.0 : D {};
            }
            for (int l = 0; l < voices; ++l)
                if (k < lane[l]->copies)
                    lane[l]->table->phase[k] = (l < H ? lo : hi)[l % H];
        }
        // A register lane no copy reached holds +0.
        for (int k = copies; k < 4; ++k)
            for (int j = 0; j < count; ++j)
                sumL[k][j] = sumR[k][j] = F {};

        // The lanes pairwise, then the step's fade, level and warp loudness ramps.
        const double fadeSpan = lane[0]->fadeTo - lane[0]->fadeFrom;
        const double fadeFrom = lane[0]->fadeFrom;
        F outL[maxCount], outR[maxCount];
        for (int j = 0; j < count; ++j)
        {
            const F accL = 0.0f + ((sumL[0][j] + sumL[1][j]) + (sumL[2][j] + sumL[3][j]));
            const F accR = 0.0f + ((sumR[0][j] + sumR[1][j]) + (sumR[2][j] + sumR[3][j]));
            const double r = (double) (j + 1) / count;
            const double fade = fadeFrom + ((double) j / count) * fadeSpan;
            const D gainLo = fade * (lowHalf(level0) + r * lowHalf(levelSpan)) * (lowHalf(gain0) + r * lowHalf(gainSpan));
            const D gainHi = fade * (highHalf(level0) + r * highHalf(levelSpan)) * (highHalf(gain0) + r * highHalf(gainSpan));
            outL[j] = toFloat(lowHalf(accL) * gainLo, highHalf(accL) * gainHi);
            outR[j] = toFloat(lowHalf(accR) * gainLo, highHalf(accR) * gainHi);
        }
        for (int l = 0; l < voices; ++l)
            for (int j = 0; j < count; ++j)
            {
                lane[l]->outL[j] += outL[j][l];
                lane[l]->outR[j] += outR[j][l];
            }
    }
};

// The stacks of copies read one way, the widest registers the path has (narrower for a few voices).
struct CopyRun
{
    GlassCall* const* calls;
    int voices;
    int count;
    int mode;
    bool crossfade, levelFade;

    template <int W, int mode>
    VELT_LANES_INLINE void runMode() const
    {
        for (int first = 0; first < voices; first += W)
        {
            const int n = std::min(W, voices - first);
            if (crossfade)
                CopyLanes<W, mode, true>::run(calls + first, n, count, levelFade);
            else
                CopyLanes<W, mode, false>::run(calls + first, n, count, levelFade);
        }
    }

    template <int W>
    VELT_LANES_INLINE void runWidth() const
    {
        switch (mode)
        {
            case warpBend: runMode<W, warpBend>(); break;
            case warpMirror: runMode<W, warpMirror>(); break;
            case warpSync: runMode<W, warpSync>(); break;
            default: runMode<W, warpNone>(); break;
        }
    }

    // Four float lanes on SSE2, 8 on AVX2 and AVX-512 (sixteen keep more table indices in flight than
    // the registers hold, and run slower); four for up to four voices.
    template <int D>
    VELT_LANES_INLINE void operator()() const
    {
        if constexpr (D >= 4)
            if (voices > 4)
            {
                runWidth<8>();
                return;
            }
        runWidth<4>();
    }
};

// The calls' copies: a single copy on its own in double precision, stacks of copies side by side.
void renderCalls(GlassCall* const* calls, int callCount, int count)
{
    bool done[16] = {};
    for (int first = 0; first < callCount; ++first)
    {
        if (done[first])
            continue;
        const GlassCall& kind = *calls[first];
        if (kind.copies == 1)
        {
            float accL[maxCount] = {}, accR[maxCount] = {};
            switch (kind.readMode)
            {
                case warpBend: renderSingle<warpBend>(*kind.table, kind.reads, kind.crossfade, kind.levelFade, accL, accR); break;
                case warpMirror: renderSingle<warpMirror>(*kind.table, kind.reads, kind.crossfade, kind.levelFade, accL, accR); break;
                case warpSync: renderSingle<warpSync>(*kind.table, kind.reads, kind.crossfade, kind.levelFade, accL, accR); break;
                default: renderSingle<warpNone>(*kind.table, kind.reads, kind.crossfade, kind.levelFade, accL, accR); break;
            }
            finishCall(kind, accL, accR, count);
            done[first] = true;
            continue;
        }
        // Every stack read the same way as this one.
        GlassCall* members[16];
        int memberCount = 0;
        for (int i = first; i < callCount; ++i)
        {
            GlassCall& c = *calls[i];
            if (done[i] || c.copies == 1 || c.readMode != kind.readMode || c.crossfade != kind.crossfade
                || c.levelFade != kind.levelFade)
                continue;
            done[i] = true;
            members[memberCount++] = &c;
        }
        runLanes(CopyRun { members, memberCount, count, kind.readMode, kind.crossfade, kind.levelFade });
    }
}
} // namespace

bool GlassTable::render(const float* knobs, double pitch, double sampleRate, float* outL, float* outR, int count,
                        float fadeFrom, float fadeTo)
{
    GlassTable* const self[1] = { this };
    float* const left[1] = { outL };
    float* const right[1] = { outR };
    bool stereo;
    renderGroup(self, &knobs, &pitch, sampleRate, left, right, &stereo, 1, count, fadeFrom, fadeTo);
    return stereo;
}

void GlassTable::renderGroup(GlassTable* const* tables, const float* const* knobs, const double* pitch,
                             double sampleRate, float* const* outL, float* const* outR, bool* stereo, int voices,
                             int count, float fadeFrom, float fadeTo)
{
    constexpr int most = 16;
    if (voices > most)
    {
        for (int first = 0; first < voices; first += most)
            renderGroup(tables + first, knobs + first, pitch + first, sampleRate, outL + first, outR + first,
                        stereo + first, std::min(most, voices - first), count, fadeFrom, fadeTo);
        return;
    }
    count = std::clamp(count, 0, maxCount);
    GlassCall calls[most];
    GlassCall* sounding[most];
    int soundingCount = 0;
    for (int v = 0; v < voices; ++v)
    {
        GlassCall& c = calls[v];
        const bool samples = setUpCall(*tables[v], knobs[v], pitch[v], sampleRate, count, fadeFrom, fadeTo, c);
        stereo[v] = c.copies > 1;
        if (!samples)
            continue;
        c.outL = outL[v];
        c.outR = outR[v];
        sounding[soundingCount++] = &c;
    }
    if (soundingCount > 0)
        renderCalls(sounding, soundingCount, count);
}
} // namespace velt

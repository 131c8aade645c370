#include "engine/sources/GlassTable.h"

#include "engine/tables/MothTables.h"

#include <algorithm>
#include <cmath>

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

template <int mode>
void renderMode(GlassTable& g, int voices, const StepReads& s, bool crossfade, bool levelFade, float* accL, float* accR)
{
    if (crossfade)
    {
        if (levelFade)
            renderCopies<mode, true, true>(g, voices, s, accL, accR);
        else
            renderCopies<mode, true, false>(g, voices, s, accL, accR);
    }
    else if (levelFade)
        renderCopies<mode, false, true>(g, voices, s, accL, accR);
    else
        renderCopies<mode, false, false>(g, voices, s, accL, accR);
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
    double warpGain = 1.0;
    if (mode == warpMirror)
        warpGain = 1.0 / std::sqrt((double) amount * amount + (1.0 - amount) * (1.0 - amount));
    else if (mode == warpSync)
    {
        const double r = 7.0 * amount + 1.0, q = 4.0 * (r - 1.0);
        warpGain = q < 1.0 ? std::pow(r, -0.1) / std::sqrt(2.0 * q * (1.0 - q) * (2.0 / pi) + (1.0 - q) * (1.0 - q) + 0.5 * q * q)
                           : std::pow(r, -0.1) / 0.7071067811865476;
    }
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
    float accL[maxCount] = {}, accR[maxCount] = {};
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

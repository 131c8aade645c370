#include "engine/sources/HissBox.h"

#include "engine/Rng.h"
#include "engine/tables/HissTables.h"

#include <algorithm>
#include <cmath>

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

template <bool bandLimited, bool dusty>
void run(HissBox& h, const HissTables& t, const Frame& fr, float* outL, float* outR, int count)
{
    const int stride = std::clamp((int) t.stride, 1, 4);
    const double brownPole = t.brownPole, brownScale = t.brownGain * fr.wb;
    Rng noise { h.rng }, dust { h.dustRng };
    for (int n = 1; n <= count; ++n)
    {
        const double r = (double) n / count;
        double q[rampedCount];
        for (int i = 0; i < rampedCount; ++i)
            q[i] = fr.from[i] + r * (fr.to[i] - fr.from[i]);

        double w = (double) noise.draw() * sqrt3;
        if constexpr (bandLimited)
        {
            for (int s = 0; s < 4; ++s)
            {
                double* st = h.limitState[s];
                const double v = w - st[1];
                const double band = t.limitCoef[s][0] * st[0] + t.limitCoef[s][1] * v;
                const double low = st[1] + t.limitCoef[s][1] * st[0] + t.limitCoef[s][2] * v;
                st[0] = 2.0 * band - st[0];
                st[1] = 2.0 * low - st[1];
                w = low;
            }
        }

        h.brownState = h.brownState * brownPole + (1.0 - brownPole) * w;
        const double bright = (w - h.whiteHist[stride - 1]) * sqrtHalf;
        h.whiteHist[3] = h.whiteHist[2];
        h.whiteHist[2] = h.whiteHist[1];
        h.whiteHist[1] = h.whiteHist[0];
        h.whiteHist[0] = w;

        const double dry = (brownScale * h.brownState + fr.ww * w + fr.wr * bright) * q[rColourGain];
        double out = q[rDryMix] * dry;
        if (fr.resonate)
        {
            const double v = dry - h.resS2;
            const double band = q[rA1] * h.resS1 + q[rA2] * v;
            const double low = q[rA3] * v + q[rA2] * h.resS1 + h.resS2;
            h.resS1 = 2.0 * band - h.resS1;
            h.resS2 = 2.0 * low - h.resS2;
            out += band * q[rResMix] * q[rResGain] * q[rDamp];
        }

        h.click *= 0.6;
        if constexpr (dusty)
        {
            const float u = dust.draw() * 0.5f + 0.5f;
            if (fr.clickChance > (double) u)
            {
                const float v = dust.draw();
                const double size = ((double) std::abs(v) * 0.75 + 0.25) * 1.5;
                h.click += v < 0.0f ? -size : size;
            }
        }

        const double level = fr.level0 + r * (fr.level - fr.level0);
        const double fade = fr.fadeFrom + ((double) (n - 1) / count) * (fr.fadeTo - fr.fadeFrom);
        const float sample = (float) (level * fade * (out + h.click));
        outL[n - 1] += sample;
        outR[n - 1] += sample;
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

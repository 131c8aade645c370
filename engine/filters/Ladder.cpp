#include "engine/filters/Ladder.h"

#include "engine/filters/FilterShared.h"
#include "engine/tables/TanhTable.h"

#include <algorithm>
#include <cmath>

namespace velt
{
namespace
{
// Every quantity the sample loop ramps across one call.
struct LadderRamps
{
    LinearRamp g1, g2, g3, g4; // G and its powers, each ramped on its own
    LinearRamp k, halfK, loopNorm; // k, 1 + k / 2, 1 / (1 + k * G^4)
    LinearRamp gain, gainRecip, out;
};

template <bool slope24, bool wetOnly>
void runLadder(const LadderRamps& r, const TanhTable& table, float* buffer, int count, double* s, float fadeFrom,
               float fadeTo)
{
    double s1 = s[0], s2 = s[1], s3 = s[2], s4 = s[3];
    for (int j = 1; j <= count; ++j)
    {
        const double x = buffer[j - 1];
        const double g1 = r.g1.at(j), g2 = r.g2.at(j), g3 = r.g3.at(j), g4 = r.g4.at(j);
        const double oneMinusG = 1.0 - g1;
        const double sum = oneMinusG * (g3 * s1 + g2 * s2 + g1 * s3 + s4);
        const double u = r.gain.at(j) * (r.halfK.at(j) * x - r.k.at(j) * sum) * r.loopNorm.at(j);
        const double a = table.lookup(u) * r.gainRecip.at(j);
        const double y1 = g1 * a + oneMinusG * s1;
        const double y2 = g2 * a + oneMinusG * (g1 * s1 + s2);
        const double y3 = g3 * a + oneMinusG * (g2 * s1 + g1 * s2 + s3);
        const double y4 = g4 * a + sum;
        s1 = 2.0 * y1 - s1;
        s2 = 2.0 * y2 - s2;
        s3 = 2.0 * y3 - s3;
        s4 = 2.0 * y4 - s4;
        const double y = (slope24 ? y4 : y2) * r.out.at(j);
        if (wetOnly)
            buffer[j - 1] = (float) y;
        else
            buffer[j - 1] = (float) (x + fadeAt(fadeFrom, fadeTo, j, count) * (y - x));
    }
    s[0] = s1;
    s[1] = s2;
    s[2] = s3;
    s[3] = s4;
}

// Both channels of a stereo voice in one pass: the ramps are read once per sample and the two
// ladders, each a chain of dependent steps, run side by side. Every channel computes exactly what
// runLadder computes for it.
template <bool slope24, bool wetOnly>
void runLadderStereo(const LadderRamps& r, const TanhTable& table, float* left, float* right, int count, double* sl,
                     double* sr, float fadeFrom, float fadeTo)
{
    double l1 = sl[0], l2 = sl[1], l3 = sl[2], l4 = sl[3];
    double r1 = sr[0], r2 = sr[1], r3 = sr[2], r4 = sr[3];
    for (int j = 1; j <= count; ++j)
    {
        const double xl = left[j - 1];
        const double xr = right[j - 1];
        const double g1 = r.g1.at(j), g2 = r.g2.at(j), g3 = r.g3.at(j), g4 = r.g4.at(j);
        const double oneMinusG = 1.0 - g1;
        const double gain = r.gain.at(j), halfK = r.halfK.at(j), k = r.k.at(j), loopNorm = r.loopNorm.at(j);
        const double gainRecip = r.gainRecip.at(j), out = r.out.at(j);
        const double suml = oneMinusG * (g3 * l1 + g2 * l2 + g1 * l3 + l4);
        const double sumr = oneMinusG * (g3 * r1 + g2 * r2 + g1 * r3 + r4);
        const double ul = gain * (halfK * xl - k * suml) * loopNorm;
        const double ur = gain * (halfK * xr - k * sumr) * loopNorm;
        const double al = table.lookup(ul) * gainRecip;
        const double ar = table.lookup(ur) * gainRecip;
        const double yl1 = g1 * al + oneMinusG * l1;
        const double yr1 = g1 * ar + oneMinusG * r1;
        const double yl2 = g2 * al + oneMinusG * (g1 * l1 + l2);
        const double yr2 = g2 * ar + oneMinusG * (g1 * r1 + r2);
        const double yl3 = g3 * al + oneMinusG * (g2 * l1 + g1 * l2 + l3);
        const double yr3 = g3 * ar + oneMinusG * (g2 * r1 + g1 * r2 + r3);
        const double yl4 = g4 * al + suml;
        const double yr4 = g4 * ar + sumr;
        l1 = 2.0 * yl1 - l1;
        r1 = 2.0 * yr1 - r1;
        l2 = 2.0 * yl2 - l2;
        r2 = 2.0 * yr2 - r2;
        l3 = 2.0 * yl3 - l3;
        r3 = 2.0 * yr3 - r3;
        l4 = 2.0 * yl4 - l4;
        r4 = 2.0 * yr4 - r4;
        const double yl = (slope24 ? yl4 : yl2) * out;
        const double yr = (slope24 ? yr4 : yr2) * out;
        if (wetOnly)
        {
            left[j - 1] = (float) yl;
            right[j - 1] = (float) yr;
        }
        else
        {
            const double fade = fadeAt(fadeFrom, fadeTo, j, count);
            left[j - 1] = (float) (xl + fade * (yl - xl));
            right[j - 1] = (float) (xr + fade * (yr - xr));
        }
    }
    sl[0] = l1;
    sl[1] = l2;
    sl[2] = l3;
    sl[3] = l4;
    sr[0] = r1;
    sr[1] = r2;
    sr[2] = r3;
    sr[3] = r4;
}

using LadderLoop = void (*)(const LadderRamps&, const TanhTable&, float*, int, double*, float, float);
using LadderStereoLoop = void (*)(const LadderRamps&, const TanhTable&, float*, float*, int, double*, double*, float,
                                  float);

LadderStereoLoop pickStereoLoop(bool slope24, bool wetOnly)
{
    if (slope24)
        return wetOnly ? runLadderStereo<true, true> : runLadderStereo<true, false>;
    return wetOnly ? runLadderStereo<false, true> : runLadderStereo<false, false>;
}

LadderLoop pickLoop(bool slope24, bool wetOnly)
{
    if (slope24)
        return wetOnly ? runLadder<true, true> : runLadder<true, false>;
    return wetOnly ? runLadder<false, true> : runLadder<false, false>;
}
} // namespace

void Ladder::process(const float* knobs, double pitch, double sampleRate, float* left, float* right, int count,
                     float fadeFrom, float fadeTo, bool wetOnly, int channels, double levelHint)
{
    if (count <= 0)
        return;

    const double k = 4.6 * (double) knobs[1];
    const float slopeKnob = knobs[4];
    const bool slope24 = slopeKnob > 1.0f ? true : (slopeKnob < 0.0f ? false : std::round(slopeKnob) >= 1.0f);

    if (cacheDiffers(knobs[1], cacheRes) || cacheDiffers(knobs[2], cacheDrive) || cacheDiffers(sampleRate, cacheRate)
        || cacheDiffers(levelHint, cacheLevel))
    {
        const float d = knobs[2];
        const double driveDb = d < 0.0f ? 0.0 : (d > 1.0f ? 24.0 : 24.0 * (double) d);
        gain = 0.3 * std::pow(10.0, driveDb / 20.0);
        const double level = levelHint * (1.0 + k / 2.0) / (1.0 + k);
        outGain = tanhMakeup(gain, level) * gain;
        cacheRes = knobs[1];
        cacheDrive = knobs[2];
        cacheRate = sampleRate;
        cacheLevel = levelHint;
    }

    if (cacheDiffers(knobs[0], cacheCutoff) || cacheDiffers(knobs[3], cacheKey) || cacheDiffers(pitch, cachePitch)
        || cacheDiffers(sampleRate, cacheRate2))
    {
        const double x = std::clamp((double) knobs[0], 0.0, 1.0);
        const double fc = std::max(16.0, 20.0 * std::pow(1000.0, x) * std::pow(2.0, (pitch - 60.0) / 12.0 * (double) knobs[3]));
        const double w = std::tan(M_PI * std::min(0.45 * sampleRate, fc) / sampleRate);
        g = w / (1.0 + w);
        cacheCutoff = knobs[0];
        cacheKey = knobs[3];
        cachePitch = pitch;
        cacheRate2 = sampleRate;
    }

    const double g0 = gPrev >= 0.0 ? gPrev : g;
    const double k0 = kPrev >= 0.0 ? kPrev : k;
    const double gain0 = gainPrev >= 0.0 ? gainPrev : gain;
    const double out0 = outPrev >= 0.0 ? outPrev : outGain;
    gPrev = g;
    kPrev = k;
    gainPrev = gain;
    outPrev = outGain;

    LadderRamps r;
    const double g02 = g0 * g0, g2 = g * g;
    r.g1 = LinearRamp::between(g0, g, count);
    r.g2 = LinearRamp::between(g02, g2, count);
    r.g3 = LinearRamp::between(g02 * g0, g2 * g, count);
    r.g4 = LinearRamp::between(g02 * g02, g2 * g2, count);
    r.k = LinearRamp::between(k0, k, count);
    r.halfK = LinearRamp::between(1.0 + k0 / 2.0, 1.0 + k / 2.0, count);
    r.loopNorm = LinearRamp::between(1.0 / (1.0 + k0 * g02 * g02), 1.0 / (1.0 + k * g2 * g2), count);
    r.gain = LinearRamp::between(gain0, gain, count);
    r.gainRecip = LinearRamp::between(1.0 / gain0, 1.0 / gain, count);
    r.out = LinearRamp::between(out0, outGain, count);

    const TanhTable& table = TanhTable::get();
    if (channels == 2)
    {
        pickStereoLoop(slope24, wetOnly)(r, table, left, right, count, stage[0], stage[1], fadeFrom, fadeTo);
        return;
    }
    pickLoop(slope24, wetOnly)(r, table, left, count, stage[0], fadeFrom, fadeTo);
    if (channels == 1)
        for (int i = 0; i < 4; ++i)
            stage[1][i] = stage[0][i];
}
} // namespace velt

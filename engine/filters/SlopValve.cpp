#include "engine/filters/SlopValve.h"

#include "engine/filters/FilterShared.h"
#include "engine/tables/BlepTables.h"

#include <algorithm>
#include <cmath>

namespace velt
{
namespace
{
template <int mode, bool drive, bool wetOnly>
void slopLoop(const SlopValve::Coeffs& c, float* buffer, int count, double& ic1, double& ic2, SlopValve::Adaa& adaa)
{
    double s1 = ic1, s2 = ic2;
    double prevIn = adaa.prevIn, prevF = adaa.prevF;
    const double k = c.k;
    for (int j = 1; j <= count; ++j)
    {
        const double x = buffer[j - 1];
        const double jd = (double) j;
        double s = x;
        if (drive)
        {
            const double u = (c.gain0 + jd * c.dGain) * x;
            const double f = logCosh(u);
            const double du = u - prevIn;
            const double t = std::abs(du) > 1e-6 ? (f - prevF) / du : std::tanh((prevIn + u) / 2.0);
            s = x + (c.mix0 + jd * c.dMix) * ((c.makeup0 + jd * c.dMakeup) * t - x);
            prevIn = u;
            prevF = f;
        }
        const double a1 = c.a1 + jd * c.da1, a2 = c.a2 + jd * c.da2, a3 = c.a3 + jd * c.da3;
        const double h = s - s2;
        const double b = a1 * s1 + a2 * h;
        const double l = s2 + a2 * s1 + a3 * h;
        s1 = 2.0 * b - s1;
        s2 = 2.0 * l - s2;
        double y;
        if (mode == 0)
            y = l;
        else if (mode == 1)
            y = k * b;
        else if (mode == 2)
            y = s - k * b - l;
        else
            y = s - k * b;
        if (wetOnly)
            buffer[j - 1] = (float) y;
        else
            buffer[j - 1] = (float) (x + fadeAt(c.fadeFrom, c.fadeTo, j, count) * (y - x));
    }
    ic1 = s1;
    ic2 = s2;
    adaa.prevIn = prevIn;
    adaa.prevF = prevF;
}

double clampKnob(float v) { return std::clamp((double) v, 0.0, 1.0); }
} // namespace

template <int mode>
void SlopValve::runMode(bool drive, bool wetOnly, const Coeffs& c, float* buffer, int count, double& ic1, double& ic2,
                        Adaa& adaa)
{
    if (drive)
    {
        if (wetOnly)
            slopLoop<mode, true, true>(c, buffer, count, ic1, ic2, adaa);
        else
            slopLoop<mode, true, false>(c, buffer, count, ic1, ic2, adaa);
    }
    else
    {
        if (wetOnly)
            slopLoop<mode, false, true>(c, buffer, count, ic1, ic2, adaa);
        else
            slopLoop<mode, false, false>(c, buffer, count, ic1, ic2, adaa);
    }
}

template void SlopValve::runMode<0>(bool, bool, const Coeffs&, float*, int, double&, double&, Adaa&);
template void SlopValve::runMode<1>(bool, bool, const Coeffs&, float*, int, double&, double&, Adaa&);
template void SlopValve::runMode<2>(bool, bool, const Coeffs&, float*, int, double&, double&, Adaa&);
template void SlopValve::runMode<3>(bool, bool, const Coeffs&, float*, int, double&, double&, Adaa&);

void SlopValve::process(const float* knobs, double pitch, double sampleRate, float* left, float* right, int count,
                        float fadeFrom, float fadeTo, bool wetOnly, int channels, double levelHint)
{
    if (count <= 0)
        return;

    const double baseCutoff = 20.0 * std::pow(1000.0, clampKnob(knobs[0]));
    const double resonance = knobs[1];
    const float modeKnob = knobs[2];
    // A NaN knob selects the low-pass rather than an index out of range.
    const int mode = modeKnob > 1.0f ? 3 : (modeKnob >= 0.0f ? (int) std::round(3.0 * (double) modeKnob) : 0);
    const double keyAmount = knobs[3];
    const float d = knobs[4];

    if (cacheDiffers(d, cacheDrive) || cacheDiffers(sampleRate, cacheRate) || cacheDiffers(levelHint, cacheLevel))
    {
        const double driveDb = d < 0.0f ? 0.0 : (d > 1.0f ? 24.0 : 24.0 * (double) d);
        gain = std::pow(10.0, driveDb / 20.0);
        makeup = tanhMakeup(gain, levelHint);
        mix = std::clamp(driveDb / 6.0, 0.0, 1.0);
        cacheDrive = d;
        cacheRate = sampleRate;
        cacheLevel = levelHint;
    }

    const double gain0 = gainPrev >= 0.0 ? gainPrev : gain;
    const double makeup0 = makeupPrev >= 0.0 ? makeupPrev : makeup;
    const double mix0 = mixPrev >= 0.0 ? mixPrev : mix;
    gainPrev = gain;
    makeupPrev = makeup;
    mixPrev = mix;

    // Bilinear prewarp at the running rate up to 10 kHz; above it the corner keeps its 48 kHz curvature.
    double fc = baseCutoff * std::pow(2.0, (pitch - 60.0) / 12.0 * keyAmount);
    fc = std::clamp(fc, 16.0, 21600.0);
    const double fLow = std::min(fc, 10000.0);
    double g = std::tan(M_PI * fLow / sampleRate) * std::tan(M_PI * fc / 48000.0) / std::tan(M_PI * fLow / 48000.0);
    g = std::min(g, 6.313751514675041);
    const double g0 = gPrev >= 0.0 ? gPrev : g;
    gPrev = g;

    const double k = 2.0 - 1.96 * resonance;
    auto coefficients = [k](double gv, double& a1, double& a2, double& a3) {
        a1 = 1.0 / (1.0 + gv * (gv + k));
        a2 = gv * a1;
        a3 = gv * a2;
    };
    Coeffs c;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    coefficients(g0, c.a1, c.a2, c.a3);
    coefficients(g, a1, a2, a3);
    const double n = (double) count;
    c.da1 = (a1 - c.a1) / n;
    c.da2 = (a2 - c.a2) / n;
    c.da3 = (a3 - c.a3) / n;
    c.k = k;
    c.gain0 = gain0;
    c.dGain = (gain - gain0) / n;
    c.makeup0 = makeup0;
    c.dMakeup = (makeup - makeup0) / n;
    c.mix0 = mix0;
    c.dMix = (mix - mix0) / n;
    c.fadeFrom = fadeFrom;
    c.fadeTo = fadeTo;

    const bool drive = mix0 > 0.0 || mix > 0.0;
    if (channels <= 0)
    {
        driveWasOn = drive;
        return;
    }

    using Loop = void (*)(bool, bool, const Coeffs&, float*, int, double&, double&, Adaa&);
    static constexpr Loop loops[4] = { &SlopValve::runMode<0>, &SlopValve::runMode<1>, &SlopValve::runMode<2>,
                                       &SlopValve::runMode<3> };
    const int used = std::min(channels, 2);
    for (int ch = 0; ch < used; ++ch)
    {
        float* buffer = ch == 0 ? left : right;
        if (drive && !driveWasOn)
        {
            adaaIn[ch] = gain0 * lastIn[ch];
            adaaOut[ch] = logCosh(adaaIn[ch]);
        }
        const double last = buffer[count - 1];
        Adaa adaa { adaaIn[ch], adaaOut[ch] };
        loops[mode](drive, wetOnly, c, buffer, count, ic1[ch], ic2[ch], adaa);
        adaaIn[ch] = adaa.prevIn;
        adaaOut[ch] = adaa.prevF;
        lastIn[ch] = last;
    }

    driveWasOn = drive;
    if (channels == 1)
    {
        ic1[1] = ic1[0];
        ic2[1] = ic2[0];
        adaaIn[1] = adaaIn[0];
        adaaOut[1] = adaaOut[0];
        lastIn[1] = lastIn[0];
    }
}
} // namespace velt

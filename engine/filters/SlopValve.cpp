#include "engine/filters/SlopValve.h"

#include "engine/filters/FilterShared.h"
#include "engine/filters/TanhAdaa.h"
#include "engine/Lanes.h"
#include "engine/tables/BlepTables.h"

#include <algorithm>
#include <cmath>

namespace velt
{
namespace
{
// Calls are worked through in pieces of this many samples; the ramps count samples over the call.
constexpr int piece = 32;

// The filter's input for samples first + 1 .. first + n of the call (counted from 1): the driven
// curve mixed with the dry input when the drive is on, else the input itself.
void filterInput(const SlopValve::Coeffs& c, bool drive, const float* buffer, int first, int n, double* s,
                 SlopValve::Adaa& adaa)
{
    if (!drive)
    {
        for (int i = 0; i < n; ++i)
            s[i] = buffer[i];
        return;
    }
    double u[piece + 1], t[piece];
    for (int i = 0; i < n; ++i)
        u[i + 1] = (c.gain0 + (double) (first + i + 1) * c.dGain) * (double) buffer[i];
    adaaTanhRun(u, t, n, adaa.prevIn, adaa.prevF);
    for (int i = 0; i < n; ++i)
    {
        const double jd = (double) (first + i + 1);
        const double x = buffer[i];
        s[i] = x + (c.mix0 + jd * c.dMix) * ((c.makeup0 + jd * c.dMakeup) * t[i] - x);
    }
}

// The state-variable recursion over a piece, for one channel (V double) or both side by side
// (V Pair): s the filter's input per channel, buf the dry input in and the result out, and the
// integrators' memories one per channel.
template <int mode, bool wetOnly, class V>
void svfPiece(const SlopValve::Coeffs& c, const double* const* s, float* const* buf, int first, int n, int count,
              double* ic1, double* ic2)
{
    using C = Channels<V>;
    V s1 = C::of(ic1), s2 = C::of(ic2);
    const double k = c.k;
    for (int i = 0; i < n; ++i)
    {
        const int j = first + i + 1;
        const double jd = (double) j;
        const V x = C::at(buf, i);
        const V in = C::at(s, i);
        const double a1 = c.a1 + jd * c.da1, a2 = c.a2 + jd * c.da2, a3 = c.a3 + jd * c.da3;
        const V h = in - s2;
        const V b = a1 * s1 + a2 * h;
        const V l = s2 + a2 * s1 + a3 * h;
        s1 = 2.0 * b - s1;
        s2 = 2.0 * l - s2;
        V y;
        if (mode == 0)
            y = l;
        else if (mode == 1)
            y = k * b;
        else if (mode == 2)
            y = in - k * b - l;
        else
            y = in - k * b;
        if (!wetOnly)
            y = x + fadeAt(c.fadeFrom, c.fadeTo, j, count) * (y - x);
        C::put(buf, i, y);
    }
    C::keep(ic1, s1);
    C::keep(ic2, s2);
}

// A whole call of one mode: the driven input and the recursion piece by piece, the two channels
// of a stereo call side by side.
template <int mode, bool wetOnly>
void runMode(const SlopValve::Coeffs& c, bool drive, float* left, float* right, int channels, int count, double* ic1,
             double* ic2, SlopValve::Adaa* adaa)
{
    double sl[piece], sr[piece];
    const double* const s[2] = { sl, sr };
    for (int first = 0; first < count; first += piece)
    {
        const int n = std::min(piece, count - first);
        float* const buf[2] = { left + first, channels == 2 ? right + first : nullptr };
        filterInput(c, drive, buf[0], first, n, sl, adaa[0]);
        if (channels == 2)
        {
            filterInput(c, drive, buf[1], first, n, sr, adaa[1]);
            svfPiece<mode, wetOnly, Pair>(c, s, buf, first, n, count, ic1, ic2);
        }
        else
            svfPiece<mode, wetOnly, double>(c, s, buf, first, n, count, ic1, ic2);
    }
}

double clampKnob(float v) { return std::clamp((double) v, 0.0, 1.0); }
} // namespace

void SlopValve::process(const float* knobs, double pitch, double sampleRate, float* left, float* right, int count,
                        float fadeFrom, float fadeTo, bool wetOnly, int channels, double levelHint)
{
    if (count <= 0)
        return;

    if (cacheDiffers(knobs[0], cutoffSeen))
    {
        baseCutoff = 20.0 * std::pow(1000.0, clampKnob(knobs[0]));
        cutoffSeen = knobs[0];
    }
    const double resonance = knobs[1];
    const float modeKnob = knobs[2];
    // A NaN knob selects the low-pass rather than an index out of range.
    const int mode = modeKnob > 1.0f ? 3 : (modeKnob >= 0.0f ? (int) std::round(3.0 * (double) modeKnob) : 0);
    const float d = knobs[4];

    // The drive's gain and mix follow the Drive knob; the level correction also the level hint.
    const bool newDrive = cacheDiffers(d, cacheDrive);
    if (newDrive)
    {
        const double driveDb = d < 0.0f ? 0.0 : (d > 1.0f ? 24.0 : 24.0 * (double) d);
        gain = std::pow(10.0, driveDb / 20.0);
        mix = std::clamp(driveDb / 6.0, 0.0, 1.0);
        cacheDrive = d;
    }
    if (newDrive || cacheDiffers(levelHint, cacheLevel))
    {
        makeup = tanhMakeup(gain, levelHint);
        cacheLevel = levelHint;
    }

    const double gain0 = gainPrev >= 0.0 ? gainPrev : gain;
    const double makeup0 = makeupPrev >= 0.0 ? makeupPrev : makeup;
    const double mix0 = mixPrev >= 0.0 ? mixPrev : mix;
    gainPrev = gain;
    makeupPrev = makeup;
    mixPrev = mix;

    // Bilinear prewarp at the running rate up to 10 kHz; above it the corner keeps its 48 kHz curvature.
    if (cacheDiffers(knobs[3], keySeen) || cacheDiffers(pitch, keyPitchSeen))
    {
        keyFactor = std::pow(2.0, (pitch - 60.0) / 12.0 * (double) knobs[3]);
        keySeen = knobs[3];
        keyPitchSeen = pitch;
    }
    double fc = baseCutoff * keyFactor;
    fc = std::clamp(fc, 16.0, 21600.0);
    if (cacheDiffers(fc, fcSeen) || cacheDiffers(sampleRate, fcRateSeen))
    {
        const double fLow = std::min(fc, 10000.0);
        warped = std::tan(M_PI * fLow / sampleRate) * std::tan(M_PI * fc / 48000.0) / std::tan(M_PI * fLow / 48000.0);
        warped = std::min(warped, 6.313751514675041);
        fcSeen = fc;
        fcRateSeen = sampleRate;
    }
    const double g = warped;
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

    const int used = std::min(channels, 2);
    Adaa adaa[2];
    for (int ch = 0; ch < used; ++ch)
    {
        const float* buffer = ch == 0 ? left : right;
        if (drive && !driveWasOn)
        {
            adaaIn[ch] = gain0 * lastIn[ch];
            adaaOut[ch] = logCosh(adaaIn[ch]);
        }
        adaa[ch] = { adaaIn[ch], adaaOut[ch] };
        lastIn[ch] = buffer[count - 1];
    }

    using Loop = void (*)(const Coeffs&, bool, float*, float*, int, int, double*, double*, Adaa*);
    static constexpr Loop loops[2][4] = {
        { runMode<0, false>, runMode<1, false>, runMode<2, false>, runMode<3, false> },
        { runMode<0, true>, runMode<1, true>, runMode<2, true>, runMode<3, true> },
    };
    loops[wetOnly ? 1 : 0][mode](c, drive, left, right, used, count, ic1, ic2, adaa);
    for (int ch = 0; ch < used; ++ch)
    {
        adaaIn[ch] = adaa[ch].prevIn;
        adaaOut[ch] = adaa[ch].prevF;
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

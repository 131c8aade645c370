/*
 * Runs a block through a biased tanh curve, a one-pole low-pass and a DC blocker, then blends the
 * result with the dry input in place. The process method first refreshes the coefficients whose
 * knob, sample rate or level hint changed, then freezes start and end values for the block in a
 * KettleRamps. Each piece passes through curvePiece per channel, then tonePiece for one channel or
 * both together. Filter and curve memories carry over between pieces and calls, so a voice's
 * blocks must arrive in order.
 */
#include "engine/shapers/KettleDrive.h"

#include "engine/filters/FilterShared.h"
#include "engine/filters/TanhAdaa.h"
#include "engine/Lanes.h"

#include <algorithm>
#include <cmath>

namespace velt
{
namespace
{
// Calls are worked through in pieces of this many samples; the ramps count samples over the call.
constexpr int piece = 32;

// The ramps of one call: value0 + r * (value - value0) at r = (s + 1) / count.
struct KettleRamps
{
    double drive0, drive, bias0, bias, tanhBias0, tanhBias, makeup0, makeup, mix0, mix;
    double toneCoef, dcPole;
    float fadeFrom, fadeTo;
    double count;
};

// The curve's output (before the tone filter) for samples first .. first + n - 1 of the call.
void curvePiece(const KettleRamps& k, const float* buf, int first, int n, double* y, double& xp, double& fp)
{
    // Inputs start at x[1]; x[0] is not written here, and the preceding sample's state travels in
    // xp and fp.
    double x[piece + 1], curve[piece];
    for (int i = 0; i < n; ++i)
    {
        // Counting over the whole call keeps ramps continuous across pieces: with count 64, the
        // second piece starts at 33/64. The last sample reaches 1, exactly the value the next call
        // starts from.
        const double r = (double) (first + i + 1) / k.count;
        x[i + 1] = (k.drive0 + r * (k.drive - k.drive0)) * (double) buf[i] + (k.bias0 + r * (k.bias - k.bias0));
    }
    adaaTanhRun(x, curve, n, xp, fp);
    for (int i = 0; i < n; ++i)
    {
        const double r = (double) (first + i + 1) / k.count;
        // Removes the offset the bias adds, so silence under a steady bias gives tanh(bias) -
        // tanhBias = 0.
        y[i] = curve[i] - (k.tanhBias0 + r * (k.tanhBias - k.tanhBias0));
    }
}

// Tone low-pass, DC blocker, level and mixes over a piece, for one channel (V double) or both side
// by side (V Pair): y the curve's output per channel, buf the dry input in and the result out, and
// the filters' memories one per channel.
template <class V>
void tonePiece(const KettleRamps& k, const double* const* y, float* const* buf, int first, int n, double* toneMemory,
               double* toneLastMemory, double* dcMemory)
{
    using C = Channels<V>;
    V tone = C::of(toneMemory), toneLast = C::of(toneLastMemory), dc = C::of(dcMemory);
    for (int i = 0; i < n; ++i)
    {
        const int s = first + i;
        const double r = (double) (s + 1) / k.count;
        const V in = C::at(buf, i);
        tone += (C::at(y, i) - tone) * k.toneCoef;
        // Needs the previous tone value, so toneLast is updated only afterwards.
        dc = tone - toneLast + k.dcPole * dc;
        toneLast = tone;
        const V wet = (k.makeup0 + r * (k.makeup - k.makeup0)) * dc;
        const V shaped = in + (k.mix0 + r * (k.mix - k.mix0)) * (wet - in);
        // Uses s, not s + 1: a fade from 0 to 1 over 32 samples runs from 0 to 31/32, leaving
        // fadeTo itself for the next call's first sample.
        const double fade = (double) k.fadeFrom + ((double) s / k.count) * ((double) k.fadeTo - (double) k.fadeFrom);
        C::put(buf, i, in + fade * (shaped - in));
    }
    C::keep(toneMemory, tone);
    C::keep(toneLastMemory, toneLast);
    C::keep(dcMemory, dc);
}
} // namespace

void KettleDrive::process(const float* knobs, double sampleRate, float* bufL, float* bufR, int count, float fadeFrom,
                          float fadeTo, int channels, double levelHint)
{
    if (count <= 0)
        return;

    const bool newDrive = cacheDiffers(knobs[0], cachedDrive);
    if (newDrive)
    {
        // Maps the knob to 0 to 36 dB; 0.5 gives 18 dB, a gain of about 7.94.
        driveGain = std::pow(10.0, 36.0 * (double) knobs[0] / 20.0);
        cachedDrive = knobs[0];
    }
    if (cacheDiffers(knobs[1], cachedBias))
    {
        // Maps 0 to 1 onto -0.5 to 0.5; 0.75 gives 0.25.
        bias = (200.0 * (double) knobs[1] - 100.0) / 100.0 * 0.5;
        tanhBias = std::tanh(bias);
        cachedBias = knobs[1];
    }
    if (cacheDiffers(knobs[2], cachedTone) || cacheDiffers(sampleRate, cachedToneRate))
    {
        // Sweeps 800 Hz to 20 kHz exponentially, with 4 kHz at 0.5; the next line caps it at 0.45
        // of the sample rate.
        const double fc = 800.0 * std::pow(25.0, (double) knobs[2]);
        toneCoef = 1.0 - std::exp(-2.0 * M_PI * std::min(0.45 * sampleRate, fc) / sampleRate);
        cachedTone = knobs[2];
        cachedToneRate = sampleRate;
    }
    if (cacheDiffers(sampleRate, cachedRate))
    {
        dcPole = std::exp(-31.41592653589793 / sampleRate);
        cachedRate = sampleRate;
    }
    // Makeup depends on driveGain, so this must follow the drive update.
    if (newDrive || cacheDiffers(levelHint, cachedHint))
    {
        makeup = tanhMakeup(driveGain, levelHint);
        cachedHint = levelHint;
    }

    const double mix = knobs[3];
    // A negative last value means no earlier call, so the ramp starts at its target and stays
    // flat. Bias can itself be negative, hence its separate flag.
    const KettleRamps k { lastDrive < 0.0 ? driveGain : lastDrive,
                          driveGain,
                          hasLastBias ? lastBias : bias,
                          bias,
                          hasLastBias ? lastTanhBias : tanhBias,
                          tanhBias,
                          lastMakeup < 0.0 ? makeup : lastMakeup,
                          makeup,
                          lastMix < 0.0 ? mix : lastMix,
                          mix,
                          toneCoef,
                          dcPole,
                          fadeFrom,
                          fadeTo,
                          (double) count };
    // Stored before the channel check, so the ramp targets advance even when no channel is
    // processed.
    hasLastBias = true;
    lastDrive = driveGain;
    lastMakeup = makeup;
    lastMix = mix;
    lastBias = bias;
    lastTanhBias = tanhBias;

    const int used = std::min(channels, 2);
    if (used <= 0)
        return;
    double yl[piece], yr[piece];
    const double* const y[2] = { yl, yr };
    for (int first = 0; first < count; first += piece)
    {
        const int n = std::min(piece, count - first);
        float* const buf[2] = { bufL + first, used == 2 ? bufR + first : nullptr };
        curvePiece(k, buf[0], first, n, yl, xPrev[0], fPrev[0]);
        if (used == 2)
        {
            curvePiece(k, buf[1], first, n, yr, xPrev[1], fPrev[1]);
            tonePiece<Pair>(k, y, buf, first, n, toneState, tonePrev, dcState);
        }
        else
            tonePiece<double>(k, y, buf, first, n, toneState, tonePrev, dcState);
    }

    // Copies the left memories to the right, so a later switch to stereo continues from the mono
    // signal's state rather than stale values.
    if (channels == 1)
    {
        xPrev[1] = xPrev[0];
        fPrev[1] = fPrev[0];
        toneState[1] = toneState[0];
        tonePrev[1] = tonePrev[0];
        dcState[1] = dcState[0];
    }
}
} // namespace velt

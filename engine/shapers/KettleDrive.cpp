#include "engine/shapers/KettleDrive.h"

#include "engine/filters/FilterShared.h"
#include "engine/filters/TanhAdaa.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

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
    double x[piece + 1], curve[piece];
    for (int i = 0; i < n; ++i)
    {
        const double r = (double) (first + i + 1) / k.count;
        x[i + 1] = (k.drive0 + r * (k.drive - k.drive0)) * (double) buf[i] + (k.bias0 + r * (k.bias - k.bias0));
    }
    adaaTanhRun(x, curve, n, xp, fp);
    for (int i = 0; i < n; ++i)
    {
        const double r = (double) (first + i + 1) / k.count;
        y[i] = curve[i] - (k.tanhBias0 + r * (k.tanhBias - k.tanhBias0));
    }
}

// Tone low-pass, DC blocker, level and mixes of one channel over a piece.
void tonePiece(const KettleRamps& k, const double* y, float* buf, int first, int n, double* state)
{
    double tone = state[0], toneLast = state[1], dc = state[2];
    for (int i = 0; i < n; ++i)
    {
        const int s = first + i;
        const double r = (double) (s + 1) / k.count;
        const double in = buf[i];
        tone += (y[i] - tone) * k.toneCoef;
        dc = tone - toneLast + k.dcPole * dc;
        toneLast = tone;
        const double wet = (k.makeup0 + r * (k.makeup - k.makeup0)) * dc;
        const double shaped = in + (k.mix0 + r * (k.mix - k.mix0)) * (wet - in);
        const double fade = (double) k.fadeFrom + ((double) s / k.count) * ((double) k.fadeTo - (double) k.fadeFrom);
        buf[i] = (float) (in + fade * (shaped - in));
    }
    state[0] = tone;
    state[1] = toneLast;
    state[2] = dc;
}

// The same for both channels at once, left in the low and right in the high SSE2 lane.
void tonePiecePair(const KettleRamps& k, const double* yl, const double* yr, float* left, float* right, int first,
                   int n, double* stateL, double* stateR)
{
    __m128d tone = _mm_set_pd(stateR[0], stateL[0]), toneLast = _mm_set_pd(stateR[1], stateL[1]),
            dc = _mm_set_pd(stateR[2], stateL[2]);
    const __m128d coef = _mm_set1_pd(k.toneCoef), pole = _mm_set1_pd(k.dcPole);
    for (int i = 0; i < n; ++i)
    {
        const int s = first + i;
        const double r = (double) (s + 1) / k.count;
        const __m128d in = _mm_set_pd((double) right[i], (double) left[i]);
        tone = _mm_add_pd(tone, _mm_mul_pd(_mm_sub_pd(_mm_set_pd(yr[i], yl[i]), tone), coef));
        dc = _mm_add_pd(_mm_sub_pd(tone, toneLast), _mm_mul_pd(pole, dc));
        toneLast = tone;
        const __m128d wet = _mm_mul_pd(_mm_set1_pd(k.makeup0 + r * (k.makeup - k.makeup0)), dc);
        const __m128d shaped = _mm_add_pd(in, _mm_mul_pd(_mm_set1_pd(k.mix0 + r * (k.mix - k.mix0)), _mm_sub_pd(wet, in)));
        const double fade = (double) k.fadeFrom + ((double) s / k.count) * ((double) k.fadeTo - (double) k.fadeFrom);
        const __m128 out = _mm_cvtpd_ps(_mm_add_pd(in, _mm_mul_pd(_mm_set1_pd(fade), _mm_sub_pd(shaped, in))));
        left[i] = _mm_cvtss_f32(out);
        right[i] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
    }
    _mm_storel_pd(stateL, tone);
    _mm_storeh_pd(stateR, tone);
    _mm_storel_pd(stateL + 1, toneLast);
    _mm_storeh_pd(stateR + 1, toneLast);
    _mm_storel_pd(stateL + 2, dc);
    _mm_storeh_pd(stateR + 2, dc);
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
        driveGain = std::pow(10.0, 36.0 * (double) knobs[0] / 20.0);
        cachedDrive = knobs[0];
    }
    if (cacheDiffers(knobs[1], cachedBias))
    {
        bias = (200.0 * (double) knobs[1] - 100.0) / 100.0 * 0.5;
        tanhBias = std::tanh(bias);
        cachedBias = knobs[1];
    }
    if (cacheDiffers(knobs[2], cachedTone) || cacheDiffers(sampleRate, cachedToneRate))
    {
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
    if (newDrive || cacheDiffers(levelHint, cachedHint))
    {
        makeup = tanhMakeup(driveGain, levelHint);
        cachedHint = levelHint;
    }

    const double mix = knobs[3];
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
    hasLastBias = true;
    lastDrive = driveGain;
    lastMakeup = makeup;
    lastMix = mix;
    lastBias = bias;
    lastTanhBias = tanhBias;

    const int used = std::min(channels, 2);
    if (used <= 0)
        return;
    double state[2][3] = { { toneState[0], tonePrev[0], dcState[0] }, { toneState[1], tonePrev[1], dcState[1] } };
    double yl[piece], yr[piece];
    for (int first = 0; first < count; first += piece)
    {
        const int n = std::min(piece, count - first);
        curvePiece(k, bufL + first, first, n, yl, xPrev[0], fPrev[0]);
        if (used == 2)
        {
            curvePiece(k, bufR + first, first, n, yr, xPrev[1], fPrev[1]);
            tonePiecePair(k, yl, yr, bufL + first, bufR + first, first, n, state[0], state[1]);
        }
        else
            tonePiece(k, yl, bufL + first, first, n, state[0]);
    }
    for (int c = 0; c < used; ++c)
    {
        toneState[c] = state[c][0];
        tonePrev[c] = state[c][1];
        dcState[c] = state[c][2];
    }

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

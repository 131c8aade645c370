#include "engine/filters/Ladder.h"

#include "engine/filters/FilterShared.h"
#include "engine/tables/TanhTable.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Two quantities that ramp side by side: sample j holds start + j * step in each lane.
struct RampPair
{
    __m128d start, step;

    static RampPair of(const LinearRamp& a, const LinearRamp& b)
    {
        return { _mm_set_pd(b.start, a.start), _mm_set_pd(b.step, a.step) };
    }
    __attribute__((always_inline)) __m128d at(__m128d j) const { return _mm_add_pd(start, _mm_mul_pd(j, step)); }
};

__attribute__((always_inline)) inline __m128d lowLane(__m128d v) { return _mm_unpacklo_pd(v, v); }
__attribute__((always_inline)) inline __m128d highLane(__m128d v) { return _mm_unpackhi_pd(v, v); }

// TanhTable::lookup for the two lanes.
__attribute__((always_inline)) inline __m128d lookupPair(const TanhTable& table, __m128d u)
{
    const __m128d signBit = _mm_set1_pd(-0.0);
    const __m128d limit = _mm_set1_pd(1024.0);
    const __m128d scaled = _mm_mul_pd(_mm_set1_pd(TanhTable::pointsPerUnit), _mm_andnot_pd(signBit, u));
    const __m128d z = _mm_min_pd(scaled, limit); // the limit for NaN too, as in the scalar lookup
    const __m128i index = _mm_cvttpd_epi32(z);
    const int i0 = _mm_cvtsi128_si32(index);
    const int i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1));
    const __m128d pair0 = _mm_loadu_pd(table.entry + i0);
    const __m128d pair1 = _mm_loadu_pd(table.entry + i1);
    const __m128d lo = _mm_unpacklo_pd(pair0, pair1);
    const __m128d hi = _mm_unpackhi_pd(pair0, pair1);
    const __m128d y = _mm_add_pd(lo, _mm_mul_pd(_mm_sub_pd(z, _mm_cvtepi32_pd(index)), _mm_sub_pd(hi, lo)));
    const __m128d negative = _mm_cmplt_pd(u, _mm_setzero_pd());
    return _mm_xor_pd(y, _mm_and_pd(negative, signBit));
}

// Both channels of a stereo voice in one pass, left in the low lane and right in the high lane.
// Each lane performs exactly the operations of runLadder, in the same order, so each channel's
// result is the same to the bit; the ramps are read once per sample for both.
template <bool slope24, bool wetOnly>
__attribute__((always_inline)) inline void runLadderStereo(const LadderRamps& r, const TanhTable& table, float* left,
                                                           float* right, int count, double* sl, double* sr,
                                                           float fadeFrom, float fadeTo)
{
    __m128d s1 = _mm_set_pd(sr[0], sl[0]);
    __m128d s2 = _mm_set_pd(sr[1], sl[1]);
    __m128d s3 = _mm_set_pd(sr[2], sl[2]);
    __m128d s4 = _mm_set_pd(sr[3], sl[3]);
    const RampPair g12 = RampPair::of(r.g1, r.g2), g34 = RampPair::of(r.g3, r.g4);
    const RampPair kHalf = RampPair::of(r.k, r.halfK), normGain = RampPair::of(r.loopNorm, r.gain);
    const RampPair recipOut = RampPair::of(r.gainRecip, r.out);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d two = _mm_set1_pd(2.0);
    // Without a fade every sample's fade gain is the same number; it is worked out once.
    const bool fading = fadeFrom != fadeTo;
    const double steadyFade = fadeAt(fadeFrom, fadeTo, 1, count);
    for (int j = 1; j <= count; ++j)
    {
        const __m128d jj = _mm_set1_pd((double) j);
        const __m128d x = _mm_set_pd((double) right[j - 1], (double) left[j - 1]);
        const __m128d v12 = g12.at(jj), v34 = g34.at(jj), vk = kHalf.at(jj), vn = normGain.at(jj);
        const __m128d vr = recipOut.at(jj);
        const __m128d g1 = lowLane(v12), g2 = highLane(v12), g3 = lowLane(v34), g4 = highLane(v34);
        const __m128d oneMinusG = _mm_sub_pd(one, g1);
        const __m128d sum = _mm_mul_pd(
            oneMinusG,
            _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(g3, s1), _mm_mul_pd(g2, s2)), _mm_mul_pd(g1, s3)), s4));
        const __m128d u = _mm_mul_pd(
            _mm_mul_pd(highLane(vn), _mm_sub_pd(_mm_mul_pd(highLane(vk), x), _mm_mul_pd(lowLane(vk), sum))),
            lowLane(vn));
        const __m128d a = _mm_mul_pd(lookupPair(table, u), lowLane(vr));
        const __m128d y1 = _mm_add_pd(_mm_mul_pd(g1, a), _mm_mul_pd(oneMinusG, s1));
        const __m128d y2 = _mm_add_pd(_mm_mul_pd(g2, a), _mm_mul_pd(oneMinusG, _mm_add_pd(_mm_mul_pd(g1, s1), s2)));
        const __m128d y3 = _mm_add_pd(
            _mm_mul_pd(g3, a),
            _mm_mul_pd(oneMinusG, _mm_add_pd(_mm_add_pd(_mm_mul_pd(g2, s1), _mm_mul_pd(g1, s2)), s3)));
        const __m128d y4 = _mm_add_pd(_mm_mul_pd(g4, a), sum);
        s1 = _mm_sub_pd(_mm_mul_pd(two, y1), s1);
        s2 = _mm_sub_pd(_mm_mul_pd(two, y2), s2);
        s3 = _mm_sub_pd(_mm_mul_pd(two, y3), s3);
        s4 = _mm_sub_pd(_mm_mul_pd(two, y4), s4);
        const __m128d y = _mm_mul_pd(slope24 ? y4 : y2, highLane(vr));
        __m128 out;
        if (wetOnly)
            out = _mm_cvtpd_ps(y);
        else
        {
            const __m128d fade = _mm_set1_pd(fading ? fadeAt(fadeFrom, fadeTo, j, count) : steadyFade);
            out = _mm_cvtpd_ps(_mm_add_pd(x, _mm_mul_pd(fade, _mm_sub_pd(y, x))));
        }
        left[j - 1] = _mm_cvtss_f32(out);
        right[j - 1] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
    }
    _mm_storel_pd(sl + 0, s1);
    _mm_storeh_pd(sr + 0, s1);
    _mm_storel_pd(sl + 1, s2);
    _mm_storeh_pd(sr + 1, s2);
    _mm_storel_pd(sl + 2, s3);
    _mm_storeh_pd(sr + 2, s3);
    _mm_storel_pd(sl + 3, s4);
    _mm_storeh_pd(sr + 3, s4);
}
#endif

using LadderLoop = void (*)(const LadderRamps&, const TanhTable&, float*, int, double*, float, float);
#if defined(__SSE2__)
using LadderStereoLoop = void (*)(const LadderRamps&, const TanhTable&, float*, float*, int, double*, double*, float,
                                  float);

// The stereo pass compiled twice: for any x86-64 and, where the processor has it, with the AVX
// encoding of the same SSE2 operations (three-operand forms, fewer register copies; the same results).
template <bool slope24, bool wetOnly>
void ladderStereoSse2(const LadderRamps& r, const TanhTable& table, float* left, float* right, int count, double* sl,
                      double* sr, float fadeFrom, float fadeTo)
{
    runLadderStereo<slope24, wetOnly>(r, table, left, right, count, sl, sr, fadeFrom, fadeTo);
}

template <bool slope24, bool wetOnly>
__attribute__((target("avx"))) void ladderStereoAvx(const LadderRamps& r, const TanhTable& table, float* left,
                                                    float* right, int count, double* sl, double* sr, float fadeFrom,
                                                    float fadeTo)
{
    runLadderStereo<slope24, wetOnly>(r, table, left, right, count, sl, sr, fadeFrom, fadeTo);
}

LadderStereoLoop pickStereoLoop(bool slope24, bool wetOnly)
{
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
    {
        if (slope24)
            return wetOnly ? ladderStereoAvx<true, true> : ladderStereoAvx<true, false>;
        return wetOnly ? ladderStereoAvx<false, true> : ladderStereoAvx<false, false>;
    }
    if (slope24)
        return wetOnly ? ladderStereoSse2<true, true> : ladderStereoSse2<true, false>;
    return wetOnly ? ladderStereoSse2<false, true> : ladderStereoSse2<false, false>;
}
#endif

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
        // The key tracking's factor moves only with the note and the Key knob, not with the cutoff.
        if (cacheDiffers(knobs[3], keyFactorKey) || cacheDiffers(pitch, keyFactorPitch))
        {
            keyFactor = std::pow(2.0, (pitch - 60.0) / 12.0 * (double) knobs[3]);
            keyFactorKey = knobs[3];
            keyFactorPitch = pitch;
        }
        const double fc = std::max(16.0, 20.0 * std::pow(1000.0, x) * keyFactor);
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
#if defined(__SSE2__)
    if (channels == 2)
    {
        pickStereoLoop(slope24, wetOnly)(r, table, left, right, count, stage[0], stage[1], fadeFrom, fadeTo);
        return;
    }
#endif
    const LadderLoop loop = pickLoop(slope24, wetOnly);
    loop(r, table, left, count, stage[0], fadeFrom, fadeTo);
    if (channels == 2)
        loop(r, table, right, count, stage[1], fadeFrom, fadeTo);
    else if (channels == 1)
        for (int i = 0; i < 4; ++i)
            stage[1][i] = stage[0][i];
}
} // namespace velt

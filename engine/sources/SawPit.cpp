#include "engine/sources/SawPit.h"

#include "engine/Lanes.h"
#include "engine/filters/FilterShared.h"
#include "engine/tables/BlepTables.h"

#include <algorithm>
#include <cstddef>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velt
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double maxInc = 0.49;
constexpr double minPeriod = 2.0408163265306123; // 1 / 0.49
constexpr double reach = 8.0;                     // samples either side a correction reaches

double wrap01(double x) { return x - std::floor(x); }

// The eight knob values forced into 0..1 (a NaN reads as 0), so no input can make the set-up
// misbehave: x >= 0 ? (x <= 1 ? x : 1) : 0.
void knobs01(const float* knobs, double* out)
{
#if defined(__SSE2__)
    // Lane by lane; min(NaN, 1) is 1, and the mask then makes it 0.
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    for (int h = 0; h < 8; h += 4)
    {
        const __m128 x = _mm_loadu_ps(knobs + h);
        const __m128 c = _mm_and_ps(_mm_cmpge_ps(x, zero), _mm_min_ps(x, one));
        _mm_storeu_pd(out + h, _mm_cvtps_pd(c));
        _mm_storeu_pd(out + h + 2, _mm_cvtps_pd(_mm_movehl_ps(c, c)));
    }
#else
    for (int h = 0; h < 8; ++h)
        out[h] = knobs[h] >= 0.0f ? (knobs[h] <= 1.0f ? (double) knobs[h] : 1.0) : 0.0;
#endif
}

// std::round (halves away from zero, the sign of a zero kept) for |x| < 2^31, without a library call.
double roundSmall(double x)
{
    const double t = (double) (int) x; // toward zero
    const double r = x - t;            // exact
    return std::copysign(t + (r >= 0.5 ? 1.0 : (r <= -0.5 ? -1.0 : 0.0)), x);
}

// Sum of a residual over the crossings of one family within reach of the current sample; t is the
// time in samples since the family's last crossing, P the period.
template <typename Residual>
double crossingSum(double t, double P, const Residual& residual)
{
    double d = t - std::floor((t + reach) / P) * P;
    double sum = 0.0;
    for (int guard = 0; d < reach && guard < 16; ++guard, d += P)
        if (d > -reach)
            sum += residual(d);
    return sum;
}

// Periods of at least this many samples leave at most one crossing of a family within reach.
constexpr double longPeriod = 18.0;

// crossingSum for P >= longPeriod and 0 <= t <= P, without the division: there floor((t + reach) / P)
// is 0 or 1, and it is 1 exactly when t + reach >= P (a quotient below 1 never rounds up to 1), and
// the crossing after the nearest one lies beyond reach.
template <typename Residual>
__attribute__((always_inline)) inline double nearestCrossing(double t, double P, const Residual& residual)
{
    const double d = t - (t + reach >= P ? P : 0.0); // t - 0 is t
    return 0.0 + residual(d);
}

template <bool longP, typename Residual>
__attribute__((always_inline)) inline double crossings(double t, double P, const Residual& residual)
{
    return longP ? nearestCrossing(t, P, residual) : crossingSum(t, P, residual);
}

// Everything the sample loops of one call read.
struct Shape
{
    double A, Q, T, w; // wave weights and pulse width
};

struct Mix
{
    int count;
    float level0, level, sub0, sub, norm0, norm, fadeFrom, fadeTo;
    bool withSub;
    double sn, cs, sd, cd; // sub sine and cosine at the call's start, and of one sample's turn
};

// A straight stretch of N samples, b + sl * m, written to both parts with their gains, in passes of
// eight (one AVX or two SSE2 operations each). The parts and the ramp have room for a pass past the
// stretch's end: those samples are written again later in the call, or lie past its end.
__attribute__((always_inline)) inline void straightStretch(float b, float sl, float gl, float gr,
                                                           const float* __restrict ramp, float* __restrict partL,
                                                           float* __restrict partR, int N)
{
    for (int m = 0; m < N; m += 8)
        for (int l = m; l < m + 8; ++l)
        {
            const float v = b + sl * ramp[l];
            partL[l] = gl * v;
            partR[l] = gr * v;
        }
}

// W consecutive samples (phases) of a plain saw with a long period, with their band-limiting
// corrections, side by side in W lanes: lane by lane the operations of the single-sample path
// (nearestCrossing and stepResidual), written to partL/partR at 0..W-1 (the parts have room for
// lanes past the call's end).
template <int W>
__attribute__((always_inline)) inline void sawCrossingLanes(const double* phases, double P, double A, float gl,
                                                            float gr, const double* step, float* partL,
                                                            float* partR)
{
    typedef typename Lanes<W>::Value Value;
    const Value zero = {}, one = zero + 1.0, period = zero + P;
    Value p = {};
    for (int l = 0; l < W; ++l)
        p[l] = phases[l];
    const Value t0 = p * period;
    const Value d = t0 - (t0 + reach >= period ? period : zero);
    // A lane outside reach reads the table at its middle and is dropped. (The comparisons stand only
    // inside selections: see signBits in Lanes.h.)
    const Value distance = d < zero ? -d : d;
    const Value inside = distance < reach ? d : zero;
    const Value x = (inside + reach) * (double) BlepTables::pointsPerSample;
    Value lo = {}, hi = {}, whole = {};
    for (int l = 0; l < W; ++l)
    {
        const int index = (int) x[l];
        lo[l] = step[index];
        hi[l] = step[index + 1];
        whole[l] = index;
    }
    const Value v = lo + (hi - lo) * (x - whole);
    const Value residual = v - (d >= zero ? one : zero);
    const Value step0 = zero + (distance < reach ? residual : zero);
    const Value value = zero + ((2.0 * p - 1.0) - 2.0 * step0) * A;
    const Value l = (double) gl * value, r = (double) gr * value;
    for (int m = 0; m < W; ++m)
    {
        partL[m] = (float) l[m];
        partR[m] = (float) r[m];
    }
}

// One unison copy's samples written to partL/partR; returns the copy's phase after them. sawOnly: the
// shape is a plain saw (Q and T are 0). longP: the copy's period is at least longPeriod. W: the lanes
// of the plain saw's band-limited samples.
template <bool sawOnly, bool longP, int W>
__attribute__((always_inline)) inline double runCopy(double p, double i, double P, float gl, float gr,
                                                     const Shape& shape, const float* ramp, const BlepTables& blep,
                                                     float* partL, float* partR, int count)
{
    const double A = shape.A, w = shape.w;
    const double Q = sawOnly ? 0.0 : shape.Q;
    const double T = sawOnly ? 0.0 : shape.T;
    const bool hasA = sawOnly || A > 0.0;
    const bool hasQ = !sawOnly && Q > 0.0;
    const bool hasT = !sawOnly && T > 0.0;
    const auto stepAt = [&blep](double d) { return stepResidual(blep, d); };
    const auto rampAt = [&blep](double d) { return rampResidual(blep, d); };
    int j = 0;
    while (j < count)
    {
        // A straight stretch with no crossing within reach: one linear pass.
        if (longP)
        {
            const double t0 = p * P;
            bool clear = t0 >= reach;
            double room = P - reach - t0;
            if (hasQ)
            {
                const double tw = wrap01(p - w) * P;
                clear = clear && tw >= reach;
                room = std::min(room, P - reach - tw);
            }
            if (hasT)
            {
                const double th = wrap01(p + 0.5) * P;
                clear = clear && th >= reach;
                room = std::min(room, P - reach - th);
            }
            if (clear && room >= 0.0)
            {
                const int N = std::min(count - j, (int) std::min(room, 32.0) + 1);
                double base = 0.0;
                if (hasA)
                    base += A * (2.0 * p - 1.0);
                if (hasQ)
                    base += Q * ((p < w ? 1.0 : -1.0) - (2.0 * w - 1.0));
                if (hasT)
                    base += T * (1.0 - 4.0 * std::abs(p - 0.5));
                const float b = (float) base;
                // With T = 0 the triangle's term is a signed zero, which leaves the saw's slope as it is.
                const float sl = sawOnly ? (float) (2.0 * i * A)
                                         : (float) (2.0 * i * A + (p < 0.5 ? 4.0 : -4.0) * i * T);
                straightStretch(b, sl, gl, gr, ramp, partL + j, partR + j, N);
                p = p + N * i;
                j += N;
                continue;
            }
        }

        if (sawOnly && longP)
        {
            // This sample and the next W - 1 with the band-limiting corrections. Each of the next
            // ones counts unless it or one before it starts a straight stretch (which writes it
            // again), or the call ends first.
            double phases[Lanes<W>::count] = {p};
            int counted = 1;
            for (int l = 1; l < W; ++l)
            {
                double q = phases[l - 1] + i;
                q = q - (q >= 1.0 ? 1.0 : 0.0);
                phases[l] = q;
                const double t = q * P;
                if (counted == l && j + l < count && !(t >= reach && P - reach - t >= 0.0))
                    ++counted;
            }
            sawCrossingLanes<W>(phases, P, A, gl, gr, blep.step, partL + j, partR + j);
            j += counted;
            if (counted < W)
                p = phases[counted];
            else
            {
                p = phases[W - 1] + i;
                p = p - (p >= 1.0 ? 1.0 : 0.0);
            }
            continue;
        }

        // One sample with the band-limiting corrections.
        double value = 0.0;
        const double t0 = p * P;
        if (hasA || hasQ)
        {
            const double step0 = crossings<longP>(t0, P, stepAt);
            if (hasA)
                value += (2.0 * p - 1.0 - 2.0 * step0) * A;
            if (hasQ)
            {
                const double sq = (p < w ? 1.0 : -1.0) - (2.0 * w - 1.0);
                const double stepW = crossings<longP>(wrap01(p - w) * P, P, stepAt);
                value += (sq + 2.0 * (step0 - stepW)) * Q;
            }
        }
        if (hasT)
        {
            const double ramp0 = crossings<longP>(t0, P, rampAt);
            const double rampH = crossings<longP>(wrap01(p + 0.5) * P, P, rampAt);
            value += (1.0 - 4.0 * std::abs(p - 0.5) + 8.0 * i * (ramp0 - rampH)) * T;
        }
        partL[j] = (float) (gl * value);
        partR[j] = (float) (gr * value);
        p = p + i;
        p = p - (p >= 1.0 ? 1.0 : 0.0); // p - 0 is p
        ++j;
    }
    return p;
}

// The call's sample loops: every copy into the accumulators, then normalisation, sub, level and fade
// into the outputs. fullStep: the call renders a whole control step of 32 samples (the usual case,
// whose loops then have a fixed length).
template <bool fullStep, int W>
__attribute__((always_inline)) inline void renderSamples(SawPit& osc, int n, const Shape& shape, const Mix& mix,
                                                         float* outL, float* outR)
{
    const int count = fullStep ? 32 : mix.count;
    // Each copy writes its own part, and the parts are summed in the copies' order afterwards (the
    // same sums as adding each copy into the mix in turn, without reading back the last copy's
    // single-sample stores through wide loads). Only the samples of this call are written.
    float partL[7][RampIndex::size];
    float partR[7][RampIndex::size];
    const RampIndex& index = RampIndex::get();
    const BlepTables& blep = BlepTables::get();
    const bool sawOnly = !(shape.Q > 0.0) && !(shape.T > 0.0);
    // The sub sine's rotation is a chain of dependent multiplies and adds; it advances a share of the
    // samples before each copy, so the processor works through it alongside the copies' own work.
    double sine[32];
    double sn = mix.sn, cs = mix.cs;
    const double sd = mix.sd, cd = mix.cd;
    int rotated = 0;
    for (int k = 0; k < n; ++k)
    {
        if (mix.withSub)
            for (const int upTo = count * (k + 1) / n; rotated < upTo; ++rotated)
            {
                sine[rotated] = sn;
                const double sn2 = sn * cd + cs * sd;
                cs = cs * cd - sn * sd;
                sn = sn2;
            }
        const double p = osc.phase[k], i = osc.inc[k], P = osc.period[k];
        const float gl = osc.gainL[k], gr = osc.gainR[k];
        if (P >= longPeriod)
            osc.phase[k] = sawOnly ? runCopy<true, true, W>(p, i, P, gl, gr, shape, index.r, blep, partL[k], partR[k], count)
                                   : runCopy<false, true, W>(p, i, P, gl, gr, shape, index.r, blep, partL[k], partR[k], count);
        else
            osc.phase[k] = sawOnly ? runCopy<true, false, W>(p, i, P, gl, gr, shape, index.r, blep, partL[k], partR[k], count)
                                   : runCopy<false, false, W>(p, i, P, gl, gr, shape, index.r, blep, partL[k], partR[k], count);
    }
    float accL[32];
    float accR[32];
    for (int m = 0; m < count; ++m)
    {
        accL[m] = 0.0f + partL[0][m];
        accR[m] = 0.0f + partR[0][m];
    }
    for (int k = 1; k < n; ++k)
        for (int m = 0; m < count; ++m)
        {
            accL[m] += partL[k][m];
            accR[m] += partR[k][m];
        }

    // Normalisation and sub ramp from the previous call's values to this call's at sample m + 1,
    // level at m + 1 and the fade at m.
    const double* f = index.fraction[count];
    const float* ff = index.fractionFloat[count];
    const double norm0 = mix.norm0, normStep = (double) mix.norm - norm0;
    const float level0 = mix.level0, levelStep = mix.level - mix.level0;
    const float fadeFrom = mix.fadeFrom, fadeStep = mix.fadeTo - mix.fadeFrom;
    if (mix.withSub)
    {
        const double sub0 = mix.sub0, subStep = (double) mix.sub - sub0;
        for (int m = 0; m < count; ++m)
        {
            const double g = norm0 + f[m + 1] * normStep;
            const double v = (sub0 + f[m + 1] * subStep) * sine[m];
            const float l = (float) (accL[m] * g + v);
            const float r = (float) (accR[m] * g + v);
            const float gain = (level0 + ff[m + 1] * levelStep) * (fadeFrom + ff[m] * fadeStep);
            outL[m] += l * gain;
            outR[m] += r * gain;
        }
    }
    else
    {
        for (int m = 0; m < count; ++m)
        {
            const double g = norm0 + f[m + 1] * normStep;
            const float l = (float) (accL[m] * g);
            const float r = (float) (accR[m] * g);
            const float gain = (level0 + ff[m + 1] * levelStep) * (fadeFrom + ff[m] * fadeStep);
            outL[m] += l * gain;
            outR[m] += r * gain;
        }
    }
}

using SampleLoops = void (*)(SawPit&, int, const Shape&, const Mix&, float*, float*);

// The sample loops compiled twice: for any x86-64 and, where the processor has it, with the AVX
// encoding of the same operations (the same results).
void samplesSse2(SawPit& osc, int n, const Shape& shape, const Mix& mix, float* outL, float* outR)
{
    if (mix.count == 32)
        renderSamples<true, 2>(osc, n, shape, mix, outL, outR);
    else
        renderSamples<false, 2>(osc, n, shape, mix, outL, outR);
}

#if defined(__x86_64__)
__attribute__((target("avx"))) void samplesAvx(SawPit& osc, int n, const Shape& shape, const Mix& mix, float* outL,
                                               float* outR)
{
    if (mix.count == 32)
        renderSamples<true, 4>(osc, n, shape, mix, outL, outR);
    else
        renderSamples<false, 4>(osc, n, shape, mix, outL, outR);
}
#endif

#if defined(__x86_64__)
// Eight lanes of corrected saw samples at a time where the processor has AVX-512.
VELT_TARGET_AVX512 void samplesAvx512(SawPit& osc, int n, const Shape& shape, const Mix& mix, float* outL, float* outR)
{
    if (mix.count == 32)
        renderSamples<true, 8>(osc, n, shape, mix, outL, outR);
    else
        renderSamples<false, 8>(osc, n, shape, mix, outL, outR);
}
#endif

SampleLoops sampleLoops()
{
#if defined(__x86_64__)
    switch (lanePath())
    {
        case LanePath::avx512: return samplesAvx512;
        case LanePath::avx2: return samplesAvx;
        case LanePath::sse2: break;
    }
#endif
    return samplesSse2;
}

// Mean square of the mixed, mean-free wave for the weights A (saw), Q (pulse, width w), T (triangle).
double meanSquare(double A, double Q, double T, double w)
{
    const double c = w <= 0.5 ? 2.0 * w * w - w : 3.0 * w - 2.0 * w * w - 1.0;
    const double ww = w * (1.0 - w);
    return (A * A + T * T) / 3.0 + 4.0 * Q * Q * ww - 4.0 * A * Q * ww + 4.0 * T * Q * c;
}
} // namespace

bool SawPit::render(const float* knobs, double pitch, double sampleRate, float* outL, float* outR, int count,
                    float fadeFrom, float fadeTo)
{
    // Knobs to physical values.
    double k01[8];
    knobs01(knobs, k01);
    const double s = k01[0];
    const double widthKnob = k01[1];
    const bool shapeChanged = s != normShape || widthKnob != normWidth;
    if (shapeChanged)
        width = (90.0 * widthKnob + 5.0) / 100.0;
    const double w = width;
    const double octave = 12.0 * roundSmall(6.0 * k01[2] - 3.0);
    const double fine = (200.0 * k01[3] - 100.0) / 100.0;
    const int n = (int) roundSmall(6.0 * k01[4] + 1.0);
    const double detune = 50.0 * k01[5] * k01[5];
    const float sub = 0.7f * (float) k01[6];
    const float level = (float) k01[7];
    const double note = pitch + octave + fine;

    if (n != cachedVoices)
    {
        for (int k = 0; k < n; ++k)
        {
            if (n == 1)
            {
                gainL[k] = 1.0f;
                gainR[k] = 1.0f;
                continue;
            }
            const double theta = (((2.0 * k / (n - 1)) - 1.0) * 0.8 + 1.0) * pi / 4.0;
            const double scale = std::sqrt(2.0) / std::sqrt((double) n);
            gainL[k] = (float) (std::cos(theta) * scale);
            gainR[k] = (float) (std::sin(theta) * scale);
        }
    }

    // The copies' pitch ratios follow only the unison count and the detune, not the note (which a
    // glide or a vibrato moves at every step).
    if (n != ratioVoices || detune != ratioDetune)
    {
        for (int k = 0; k < n; ++k)
            ratio[k] = n == 1 ? 1.0 : std::pow(2.0, ((2.0 * k / (n - 1)) - 1.0) * detune / 1200.0);
        ratioVoices = n;
        ratioDetune = detune;
    }

    if (n != cachedVoices || note != cachedNote || detune != cachedDetune || sampleRate != cachedRate)
    {
        const double freq = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
        for (int k = 0; k < n; ++k)
        {
            double i = ratio[k] * freq / sampleRate;
            if (i < 0.0)
                i = 0.0; // only a negative rate gets here; a copy then stands still
            if (i < maxInc)
            {
                inc[k] = i;
                period[k] = std::min(1.0 / i, 1e300); // a standing copy gets a finite, unreachable period
            }
            else
            {
                inc[k] = maxInc;
                period[k] = minPeriod;
            }
        }
        cachedVoices = n;
        cachedNote = note;
        cachedDetune = detune;
        cachedRate = sampleRate;
        const double si = 0.5 * freq / sampleRate;
        subInc = si < maxInc ? std::max(si, 0.0) : maxInc;
    }

    // Wave weights.
    double A, Q, T;
    if (s < 0.5)
    {
        A = 1.0 - 2.0 * s;
        Q = 2.0 * s;
        T = 0.0;
    }
    else
    {
        A = 0.0;
        Q = 2.0 - 2.0 * s;
        T = 2.0 * s - 1.0;
    }

    count = std::clamp(count, 0, 32);

    // Loudness normalisation: every shape as loud as a plain saw.
    if (shapeChanged)
    {
        const double ms = meanSquare(A, Q, T, w);
        shapeNorm = ms < 1e-12 ? 577350.25f : (float) (0.5773502691896258 / std::sqrt(ms));
        normShape = s;
        normWidth = widthKnob;
    }
    const float norm = shapeNorm;

    power = (0.5 * (double) sub * (double) sub + 1.0 / 3.0) * ((double) level * fadeTo) * ((double) level * fadeTo);
    if (count == 0)
    {
        // No samples: the copies' phases stand.
        return n > 1;
    }

    Mix mix;
    mix.count = count;
    mix.level0 = lastLevel < 0.0f ? level : lastLevel;
    mix.sub0 = lastSub < 0.0f ? sub : lastSub;
    mix.norm0 = lastNorm < 0.0f ? norm : lastNorm;
    mix.level = level;
    mix.sub = sub;
    mix.norm = norm;
    mix.fadeFrom = fadeFrom;
    mix.fadeTo = fadeTo;
    lastNorm = norm;
    lastLevel = level;
    lastSub = sub;
    mix.withSub = sub > 0.0f || mix.sub0 > 0.0f;
    mix.sn = mix.cs = mix.sd = mix.cd = 0.0;
    if (mix.withSub)
    {
        mix.sn = std::sin(2.0 * pi * subPhase);
        mix.cs = std::cos(2.0 * pi * subPhase);
        // One sample's turn moves only with the note.
        const double d = 2.0 * pi * subInc;
        mix.sd = subTurnSin.of(d, [](double a) { return std::sin(a); });
        mix.cd = subTurnCos.of(d, [](double a) { return std::cos(a); });
    }

    sampleLoops()(*this, n, Shape { A, Q, T, w }, mix, outL, outR);

    if (mix.withSub)
    {
        const double x = subPhase + count * subInc;
        subPhase = x - std::floor(x);
    }
    return n > 1;
}
} // namespace velt

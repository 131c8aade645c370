#include "engine/sources/SawPit.h"

#include "engine/tables/BlepTables.h"

#include <algorithm>
#include <cmath>

namespace velt
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double maxInc = 0.49;
constexpr double minPeriod = 2.0408163265306123; // 1 / 0.49
constexpr double reach = 8.0;                     // samples either side a correction reaches

double wrap01(double x) { return x - std::floor(x); }

// A knob value forced into 0..1 (a NaN reads as 0), so no input can make the set-up misbehave.
double knob01(float x) { return x >= 0.0f ? (x <= 1.0f ? (double) x : 1.0) : 0.0; }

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
    const double s = knob01(knobs[0]);
    const double w = (90.0 * knob01(knobs[1]) + 5.0) / 100.0;
    const double octave = 12.0 * std::round(6.0 * knob01(knobs[2]) - 3.0);
    const double fine = (200.0 * knob01(knobs[3]) - 100.0) / 100.0;
    const int n = (int) std::round(6.0 * knob01(knobs[4]) + 1.0);
    const double detune = 50.0 * knob01(knobs[5]) * knob01(knobs[5]);
    const float sub = 0.7f * (float) knob01(knobs[6]);
    const float level = (float) knob01(knobs[7]);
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
    // Only the samples of this call are cleared (a whole-array initialiser compiles to a slow
    // string store here).
    float accL[32];
    float accR[32];
    for (int m = 0; m < count; ++m)
    {
        accL[m] = 0.0f;
        accR[m] = 0.0f;
    }
    const float* ramp = RampIndex::get().r;
    const BlepTables& blep = BlepTables::get();
    const auto stepAt = [&blep](double d) { return stepResidual(blep, d); };
    const auto rampAt = [&blep](double d) { return rampResidual(blep, d); };

    for (int k = 0; k < n; ++k)
    {
        double p = phase[k];
        const double i = inc[k];
        const double P = period[k];
        const float gl = gainL[k];
        const float gr = gainR[k];
        int j = 0;
        while (j < count)
        {
            // A straight stretch with no crossing within reach: one linear pass.
            if (P >= 18.0)
            {
                const double t0 = p * P;
                bool clear = t0 >= reach;
                double room = P - reach - t0;
                if (Q > 0.0)
                {
                    const double tw = wrap01(p - w) * P;
                    clear = clear && tw >= reach;
                    room = std::min(room, P - reach - tw);
                }
                if (T > 0.0)
                {
                    const double th = wrap01(p + 0.5) * P;
                    clear = clear && th >= reach;
                    room = std::min(room, P - reach - th);
                }
                if (clear && room >= 0.0)
                {
                    const int N = std::min(count - j, (int) std::min(room, 32.0) + 1);
                    double base = 0.0;
                    if (A > 0.0)
                        base += A * (2.0 * p - 1.0);
                    if (Q > 0.0)
                        base += Q * ((p < w ? 1.0 : -1.0) - (2.0 * w - 1.0));
                    if (T > 0.0)
                        base += T * (1.0 - 4.0 * std::abs(p - 0.5));
                    const float b = (float) base;
                    const float sl = (float) (2.0 * i * A + (p < 0.5 ? 4.0 : -4.0) * i * T);
                    for (int m = 0; m < N; ++m)
                    {
                        const float v = b + sl * ramp[m];
                        accL[j + m] += gl * v;
                        accR[j + m] += gr * v;
                    }
                    p = p + N * i;
                    j += N;
                    continue;
                }
            }

            // One sample with the band-limiting corrections.
            double value = 0.0;
            const double t0 = p * P;
            if (A > 0.0 || Q > 0.0)
            {
                const double step0 = crossingSum(t0, P, stepAt);
                if (A > 0.0)
                    value += (2.0 * p - 1.0 - 2.0 * step0) * A;
                if (Q > 0.0)
                {
                    const double sq = (p < w ? 1.0 : -1.0) - (2.0 * w - 1.0);
                    const double stepW = crossingSum(wrap01(p - w) * P, P, stepAt);
                    value += (sq + 2.0 * (step0 - stepW)) * Q;
                }
            }
            if (T > 0.0)
            {
                const double ramp0 = crossingSum(t0, P, rampAt);
                const double rampH = crossingSum(wrap01(p + 0.5) * P, P, rampAt);
                value += (1.0 - 4.0 * std::abs(p - 0.5) + 8.0 * i * (ramp0 - rampH)) * T;
            }
            accL[j] += (float) (gl * value);
            accR[j] += (float) (gr * value);
            p = p + i;
            if (p >= 1.0)
                p = p - 1.0;
            ++j;
        }
        phase[k] = p;
    }

    // Loudness normalisation: every shape as loud as a plain saw.
    const double ms = meanSquare(A, Q, T, w);
    const float norm = ms < 1e-12 ? 577350.25f : (float) (0.5773502691896258 / std::sqrt(ms));

    power = (0.5 * (double) sub * (double) sub + 1.0 / 3.0) * ((double) level * fadeTo) * ((double) level * fadeTo);
    if (count == 0)
        return n > 1;

    const float level0 = lastLevel < 0.0f ? level : lastLevel;
    const float sub0 = lastSub < 0.0f ? sub : lastSub;
    const float norm0 = lastNorm < 0.0f ? norm : lastNorm;
    lastNorm = norm;
    lastLevel = level;
    lastSub = sub;

    if (sub > 0.0f || sub0 > 0.0f)
    {
        double sn = std::sin(2.0 * pi * subPhase);
        double cs = std::cos(2.0 * pi * subPhase);
        const double d = 2.0 * pi * subInc;
        const double sd = std::sin(d), cd = std::cos(d);
        for (int m = 1; m <= count; ++m)
        {
            const double f = (double) m / count;
            const double g = norm0 + f * ((double) norm - norm0);
            const double v = (sub0 + f * ((double) sub - sub0)) * sn;
            accL[m - 1] = (float) (accL[m - 1] * g + v);
            accR[m - 1] = (float) (accR[m - 1] * g + v);
            const double sn2 = sn * cd + cs * sd;
            cs = cs * cd - sn * sd;
            sn = sn2;
        }
        const double x = subPhase + count * subInc;
        subPhase = x - std::floor(x);
    }
    else
    {
        for (int m = 1; m <= count; ++m)
        {
            const double f = (double) m / count;
            const double g = norm0 + f * ((double) norm - norm0);
            accL[m - 1] = (float) (accL[m - 1] * g);
            accR[m - 1] = (float) (accR[m - 1] * g);
        }
    }

    const float fc = (float) count;
    for (int m = 0; m < count; ++m)
    {
        const float gain = (level0 + ((float) (m + 1) / fc) * (level - level0))
                           * (fadeFrom + ((float) m / fc) * (fadeTo - fadeFrom));
        outL[m] += accL[m] * gain;
        outR[m] += accR[m] * gain;
    }
    return n > 1;
}
} // namespace velt

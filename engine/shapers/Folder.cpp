#include "engine/shapers/Folder.h"

#include "engine/filters/FilterShared.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

namespace velt
{
namespace
{
constexpr double halfPi = 1.5707963267948966;

// Position inside the fold period: z = (u + 1) mod 4, 0 <= z < 4.
double foldPhase(double u)
{
    const double v = u + 1.0;
    double z = v - 4.0 * std::floor(v / 4.0);
    if (z >= 4.0) // rounding of a tiny negative v
        z = 0.0;
    return z;
}

// sin(pi/2 * u) and cos(pi/2 * u) without a library call: u splits exactly into a whole number of
// quarter turns n and a rest r in -1/2..1/2, whose sine or cosine comes from its Taylor series (the
// first term left out is below 1e-19). Away from the fold range the library takes over.
double sinSeries(double y)
{
    const double y2 = y * y;
    return y * (1.0 + y2 * (-1.0 / 6.0 + y2 * (1.0 / 120.0 + y2 * (-1.0 / 5040.0 + y2 * (1.0 / 362880.0
           + y2 * (-1.0 / 39916800.0 + y2 * (1.0 / 6227020800.0 + y2 * (-1.0 / 1307674368000.0
           + y2 * (1.0 / 355687428096000.0)))))))));
}

double cosSeries(double y)
{
    const double y2 = y * y;
    return 1.0 + y2 * (-0.5 + y2 * (1.0 / 24.0 + y2 * (-1.0 / 720.0 + y2 * (1.0 / 40320.0 + y2 * (-1.0 / 3628800.0
           + y2 * (1.0 / 479001600.0 + y2 * (-1.0 / 87178291200.0 + y2 * (1.0 / 20922789888000.0))))))));
}

// The quarter turns of u (0..3) and the rest as an angle.
int quarterTurns(double u, double& rest)
{
    const double n = std::floor(u + 0.5);
    rest = halfPi * (u - n);
    return (int) ((int64_t) n & 3);
}

double quarterTurnSin(double u)
{
    if (!(std::abs(u) < 1e12))
        return std::sin(halfPi * u);
    double y;
    const int q = quarterTurns(u, y);
    const double v = (q & 1) != 0 ? cosSeries(y) : sinSeries(y);
    return q >= 2 ? -v : v;
}

double quarterTurnCos(double u)
{
    if (!(std::abs(u) < 1e12))
        return std::cos(halfPi * u);
    double y;
    const int q = quarterTurns(u, y);
    const double v = (q & 1) != 0 ? sinSeries(y) : cosSeries(y);
    return q == 1 || q == 2 ? -v : v;
}
} // namespace

double Folder::fold(double u, double s)
{
    const double z = foldPhase(u);
    const double triangle = z < 2.0 ? z - 1.0 : 3.0 - z;
    return (1.0 - s) * triangle + s * quarterTurnSin(u);
}

namespace
{
// The two parts of the fold's antiderivative at one input, which do not depend on Smooth: the
// triangle folds' integral and the cosine of the sine folds' integral.
struct FoldParts
{
    double triangle;
    double cosine;

    static FoldParts at(double u)
    {
        const double z = foldPhase(u);
        return { z < 2.0 ? (z - 1.0) * (z - 1.0) / 2.0 : 3.0 * z + 0.5 - z * z / 2.0 - 4.0, quarterTurnCos(u) };
    }

    // The antiderivative for Smooth s.
    double with(double s) const { return (1.0 - s) * triangle - (2.0 * s / M_PI) * cosine; }
};
} // namespace

// Two lanes of the scalar functions above, each lane computing exactly what they compute.
namespace lanes
{
inline __m128d select(__m128d mask, __m128d a, __m128d b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }

// floor for |x| < 2^51: rounding to a whole number by adding and taking away 1.5 * 2^52, then one
// down where that rounded up. (A -0 comes out as +0, which no caller below can tell apart.)
inline __m128d floor(__m128d x)
{
    const __m128d magic = _mm_set1_pd(6755399441055744.0);
    const __m128d r = _mm_sub_pd(_mm_add_pd(x, magic), magic);
    return _mm_sub_pd(r, _mm_and_pd(_mm_cmpgt_pd(r, x), _mm_set1_pd(1.0)));
}

inline __m128d sinSeries(__m128d y)
{
    const __m128d y2 = _mm_mul_pd(y, y);
    __m128d t = _mm_mul_pd(y2, _mm_set1_pd(1.0 / 355687428096000.0));
    for (double c : { -1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0, -1.0 / 5040.0,
                      1.0 / 120.0, -1.0 / 6.0 })
        t = _mm_mul_pd(y2, _mm_add_pd(_mm_set1_pd(c), t));
    return _mm_mul_pd(y, _mm_add_pd(_mm_set1_pd(1.0), t));
}

inline __m128d cosSeries(__m128d y)
{
    const __m128d y2 = _mm_mul_pd(y, y);
    __m128d t = _mm_mul_pd(y2, _mm_set1_pd(1.0 / 20922789888000.0));
    for (double c : { -1.0 / 87178291200.0, 1.0 / 479001600.0, -1.0 / 3628800.0, 1.0 / 40320.0, -1.0 / 720.0,
                      1.0 / 24.0, -0.5 })
        t = _mm_mul_pd(y2, _mm_add_pd(_mm_set1_pd(c), t));
    return _mm_add_pd(_mm_set1_pd(1.0), t);
}

// Whether both lanes lie inside the range the series cover (else the caller takes the scalar path).
inline bool inRange(__m128d u)
{
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), u);
    return _mm_movemask_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(1e12))) == 3;
}

// foldPhase.
inline __m128d phase(__m128d u)
{
    const __m128d four = _mm_set1_pd(4.0);
    const __m128d v = _mm_add_pd(u, _mm_set1_pd(1.0));
    const __m128d z = _mm_sub_pd(v, _mm_mul_pd(four, floor(_mm_mul_pd(v, _mm_set1_pd(0.25)))));
    return _mm_andnot_pd(_mm_cmpge_pd(z, four), z);
}

// quarterTurnSin (sine true) or quarterTurnCos (sine false).
inline __m128d quarterTurn(__m128d u, bool sine)
{
    const __m128d one = _mm_set1_pd(1.0), four = _mm_set1_pd(4.0);
    const __m128d n = floor(_mm_add_pd(u, _mm_set1_pd(0.5)));
    const __m128d y = _mm_mul_pd(_mm_set1_pd(halfPi), _mm_sub_pd(u, n));
    const __m128d q = _mm_sub_pd(n, _mm_mul_pd(four, floor(_mm_mul_pd(n, _mm_set1_pd(0.25)))));
    const __m128d q1 = _mm_cmpeq_pd(q, one), q2 = _mm_cmpeq_pd(q, _mm_set1_pd(2.0));
    const __m128d q3 = _mm_cmpeq_pd(q, _mm_set1_pd(3.0));
    const __m128d odd = _mm_or_pd(q1, q3);
    const __m128d value = sine ? select(odd, cosSeries(y), sinSeries(y)) : select(odd, sinSeries(y), cosSeries(y));
    const __m128d negative = sine ? _mm_or_pd(q2, q3) : _mm_or_pd(q1, q2);
    return _mm_xor_pd(value, _mm_and_pd(negative, _mm_set1_pd(-0.0)));
}

// FoldParts::at for both lanes; false (and nothing written) outside the series' range.
inline bool foldParts(__m128d u, __m128d& triangle, __m128d& cosine)
{
    if (! inRange(u))
        return false;
    const __m128d one = _mm_set1_pd(1.0), four = _mm_set1_pd(4.0), half = _mm_set1_pd(0.5);
    const __m128d z = phase(u);
    const __m128d zm1 = _mm_sub_pd(z, one);
    const __m128d low = _mm_mul_pd(_mm_mul_pd(zm1, zm1), half);
    const __m128d high = _mm_sub_pd(
        _mm_sub_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(3.0), z), half), _mm_mul_pd(_mm_mul_pd(z, z), half)), four);
    triangle = select(_mm_cmplt_pd(z, _mm_set1_pd(2.0)), low, high);
    cosine = quarterTurn(u, false);
    return true;
}

// Folder::fold for both lanes at one Smooth; false outside the series' range.
inline bool fold(__m128d u, double s, __m128d& value)
{
    if (! inRange(u))
        return false;
    const __m128d z = phase(u);
    const __m128d triangle = select(_mm_cmplt_pd(z, _mm_set1_pd(2.0)), _mm_sub_pd(z, _mm_set1_pd(1.0)),
                                    _mm_sub_pd(_mm_set1_pd(3.0), z));
    value = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(1.0 - s), triangle), _mm_mul_pd(_mm_set1_pd(s), quarterTurn(u, true)));
    return true;
}
} // namespace lanes

double Folder::foldAntiderivative(double u, double s) { return FoldParts::at(u).with(s); }

void Folder::process(const float* knobs, double sampleRate, float* left, float* right, int count, float fadeFrom,
                     float fadeTo, int channels, double levelHint)
{
    const double hint = levelHint <= 1e-9 ? 0.46188021535170065 : levelHint;
    const double bias = (200.0 * (double) knobs[1] - 100.0) / 100.0;
    const double smooth = knobs[2];
    const double mix = knobs[3];

    if (cacheDiffers(knobs[0], cachedFold) || cacheDiffers(knobs[1], cachedSymmetry)
        || cacheDiffers(knobs[2], cachedSmooth) || cacheDiffers(hint, cachedHint))
    {
        drive = std::pow(10.0, 24.0 * (double) knobs[0] / 20.0);
        // The input is taken as a saw of RMS `hint`, spread evenly over [bias - P, bias + P].
        const double p = std::max(1e-6, hint * 1.7320508075688772 * drive);
        centre = (foldAntiderivative(bias + p, smooth) - foldAntiderivative(bias - p, smooth)) / (2.0 * p);
        // Two points at a time; the squares are summed in the points' order.
        double meanSquare = 0.0;
        for (int k = 0; k < 64; k += 2)
        {
            const double u0 = bias - p + ((double) k + 0.5) * 2.0 * p / 64.0;
            const double u1 = bias - p + ((double) (k + 1) + 0.5) * 2.0 * p / 64.0;
            alignas(16) double f[2];
            __m128d pair;
            if (lanes::fold(_mm_set_pd(u1, u0), smooth, pair))
                _mm_store_pd(f, pair);
            else
            {
                f[0] = fold(u0, smooth);
                f[1] = fold(u1, smooth);
            }
            meanSquare += f[0] * f[0];
            meanSquare += f[1] * f[1];
        }
        meanSquare /= 64.0;
        const double variance = meanSquare - centre * centre;
        const double sigma = variance < 1e-12 ? 1e-6 : std::sqrt(variance);
        makeup = hint / sigma;
        cachedFold = knobs[0];
        cachedSymmetry = knobs[1];
        cachedSmooth = knobs[2];
        cachedHint = hint;
    }

    const bool wasReset = lastDrive < 0.0;
    const double drive0 = wasReset ? drive : lastDrive;
    const double bias0 = wasReset ? bias : lastBias;
    const double smooth0 = wasReset ? smooth : lastSmooth;
    const double centre0 = wasReset ? centre : lastCentre;
    const double makeup0 = lastMakeup < 0.0 ? makeup : lastMakeup;
    const double mix0 = lastMix < 0.0 ? mix : lastMix;
    lastDrive = drive;
    lastBias = bias;
    lastSmooth = smooth;
    lastCentre = centre;
    lastMakeup = makeup;
    lastMix = mix;

    if (cacheDiffers(sampleRate, cachedRate) || channels != cachedChannels)
    {
        dcCoef = std::exp(-2.0 * M_PI * 5.0 / sampleRate);
        followCoef = 1.0 - std::exp(-1.0 / ((double) channels * sampleRate * 0.05));
        lowCoef = 1.0 - std::exp(-2.0 * M_PI * 1500.0 / sampleRate);
        shelfGain = 0.5848931924611136;
        cachedRate = sampleRate;
        cachedChannels = channels;
    }

    const double trim = std::clamp(std::sqrt((dryPower + 1e-12) / (1e-12 + wetPower)), 0.25, 4.0);
    const double trim0 = lastTrim < 0.0 ? trim : lastTrim;
    lastTrim = trim;

    if (channels < 1 || count <= 0)
        return;

    // While Smooth moves, both ends of each difference quotient are taken with the same Smooth, so
    // the quotient stays the mean of one fold function between the two inputs (no spikes).
    const bool smoothMoves = smooth0 != smooth;
    const double n = (double) count;
    const int used = std::min(channels, 2);
    // What ramps across the call, for sample j (counted from 0); both channels use the same
    // numbers, so a call of up to one control step works them out once.
    struct Ramps
    {
        double smooth, drive, bias, centre, makeup, mix, trim, gain;
    };
    auto rampsAt = [&](int j) {
        const double t = (double) (j + 1) / n;
        Ramps r;
        r.smooth = smooth0 + t * (smooth - smooth0);
        r.drive = drive0 + t * (drive - drive0);
        r.bias = bias0 + t * (bias - bias0);
        r.centre = centre0 + t * (centre - centre0);
        r.makeup = makeup0 + t * (makeup - makeup0);
        r.mix = mix0 + t * (mix - mix0);
        r.trim = trim0 + t * (trim - trim0);
        r.gain = (double) fadeFrom + ((double) j / n) * ((double) fadeTo - (double) fadeFrom);
        return r;
    };

    // The loudness trackers of the dry and the blended signal, one sample of channel c.
    auto track = [&](int c, double x, double blend) {
        dryLow[c] += (x - dryLow[c]) * lowCoef;
        const double d = x + shelfGain * (x - dryLow[c]);
        dryPower += (d * d - dryPower) * followCoef;
        wetLow[c] += (blend - wetLow[c]) * lowCoef;
        const double b = blend + shelfGain * (blend - wetLow[c]);
        wetPower += (b * b - wetPower) * followCoef;
    };

    auto runChannel = [&](int c, auto&& ramps) {
        float* buf = c == 0 ? left : right;
        if (wasReset)
            foldIntegral[c] = foldAntiderivative(foldIn[c], smooth);
        // A moving Smooth takes the previous input's antiderivative again at this sample's Smooth;
        // its Smooth-free parts are kept from the sample before, so each sample takes one cosine.
        FoldParts previousParts = smoothMoves ? FoldParts::at(foldIn[c]) : FoldParts { 0.0, 0.0 };
        for (int j = 0; j < count; ++j)
        {
            const Ramps& r = ramps(j);
            const double x = buf[j];
            const double s = r.smooth;
            const double u = x * r.drive + r.bias;
            const double previous = foldIn[c];
            const FoldParts parts = FoldParts::at(u);
            const double previousIntegral = smoothMoves ? previousParts.with(s) : foldIntegral[c];
            const double integral = parts.with(s);
            previousParts = parts;
            const double a = std::abs(u - previous) > 1e-6 ? (integral - previousIntegral) / (u - previous)
                                                            : fold((u + previous) / 2.0, s);
            foldIn[c] = u;
            foldIntegral[c] = integral;

            const double wet = (a - r.centre) * r.makeup;
            const double y = wet - dcIn[c] + dcCoef * dcOut[c];
            dcIn[c] = wet;
            dcOut[c] = y;
            const double blend = x + r.mix * (y - x);
            buf[j] = (float) (x + r.gain * (r.trim * blend - x));
            track(c, x, blend);
        }
    };

    constexpr int tabled = tabledSamples;
    // Both channels at once, left in the low lane and right in the high lane, each lane running the
    // operations of runChannel in the same order. The loudness trackers follow afterwards, channel
    // by channel, from the kept dry and blended samples, in the order runChannel updates them.
    auto runStereo = [&](const Ramps* table) {
        for (int c = 0; c < 2; ++c)
            if (wasReset)
                foldIntegral[c] = foldAntiderivative(foldIn[c], smooth);
        FoldParts startParts[2] = { { 0.0, 0.0 }, { 0.0, 0.0 } };
        if (smoothMoves)
            for (int c = 0; c < 2; ++c)
                startParts[c] = FoldParts::at(foldIn[c]);
        __m128d previousTriangle = _mm_set_pd(startParts[1].triangle, startParts[0].triangle);
        __m128d previousCosine = _mm_set_pd(startParts[1].cosine, startParts[0].cosine);
        __m128d in = _mm_set_pd(foldIn[1], foldIn[0]);
        __m128d integralV = _mm_set_pd(foldIntegral[1], foldIntegral[0]);
        __m128d dcInV = _mm_set_pd(dcIn[1], dcIn[0]);
        __m128d dcOutV = _mm_set_pd(dcOut[1], dcOut[0]);
        const __m128d dcCoefV = _mm_set1_pd(dcCoef);
        const __m128d tiny = _mm_set1_pd(1e-6);
        double dry[2][tabled], wetBlend[2][tabled];
        for (int j = 0; j < count; ++j)
        {
            const Ramps& r = table[j];
            const __m128d x = _mm_set_pd((double) right[j], (double) left[j]);
            const __m128d u = _mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(r.drive)), _mm_set1_pd(r.bias));
            __m128d triangle, cosine;
            if (! lanes::foldParts(u, triangle, cosine))
            {
                alignas(16) double uu[2];
                _mm_store_pd(uu, u);
                const FoldParts a = FoldParts::at(uu[0]), b = FoldParts::at(uu[1]);
                triangle = _mm_set_pd(b.triangle, a.triangle);
                cosine = _mm_set_pd(b.cosine, a.cosine);
            }
            const __m128d keep = _mm_set1_pd(1.0 - r.smooth);
            const __m128d sine = _mm_set1_pd(2.0 * r.smooth / M_PI);
            const __m128d previousIntegral =
                smoothMoves ? _mm_sub_pd(_mm_mul_pd(keep, previousTriangle), _mm_mul_pd(sine, previousCosine))
                            : integralV;
            const __m128d integral = _mm_sub_pd(_mm_mul_pd(keep, triangle), _mm_mul_pd(sine, cosine));
            previousTriangle = triangle;
            previousCosine = cosine;
            const __m128d step = _mm_sub_pd(u, in);
            __m128d a = _mm_div_pd(_mm_sub_pd(integral, previousIntegral), step);
            const __m128d steep = _mm_cmpgt_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), step), tiny);
            if (_mm_movemask_pd(steep) != 3)
            {
                alignas(16) double aa[2], uu[2], pp[2];
                _mm_store_pd(aa, a);
                _mm_store_pd(uu, u);
                _mm_store_pd(pp, in);
                const int mask = _mm_movemask_pd(steep);
                for (int c = 0; c < 2; ++c)
                    if ((mask & (1 << c)) == 0)
                        aa[c] = fold((uu[c] + pp[c]) / 2.0, r.smooth);
                a = _mm_load_pd(aa);
            }
            in = u;
            integralV = integral;

            const __m128d wet = _mm_mul_pd(_mm_sub_pd(a, _mm_set1_pd(r.centre)), _mm_set1_pd(r.makeup));
            const __m128d y = _mm_add_pd(_mm_sub_pd(wet, dcInV), _mm_mul_pd(dcCoefV, dcOutV));
            dcInV = wet;
            dcOutV = y;
            const __m128d blend = _mm_add_pd(x, _mm_mul_pd(_mm_set1_pd(r.mix), _mm_sub_pd(y, x)));
            const __m128 out = _mm_cvtpd_ps(_mm_add_pd(
                x, _mm_mul_pd(_mm_set1_pd(r.gain), _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(r.trim), blend), x))));
            left[j] = _mm_cvtss_f32(out);
            right[j] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
            _mm_storel_pd(&dry[0][j], x);
            _mm_storeh_pd(&dry[1][j], x);
            _mm_storel_pd(&wetBlend[0][j], blend);
            _mm_storeh_pd(&wetBlend[1][j], blend);
        }
        _mm_storel_pd(&foldIn[0], in);
        _mm_storeh_pd(&foldIn[1], in);
        _mm_storel_pd(&foldIntegral[0], integralV);
        _mm_storeh_pd(&foldIntegral[1], integralV);
        _mm_storel_pd(&dcIn[0], dcInV);
        _mm_storeh_pd(&dcIn[1], dcInV);
        _mm_storel_pd(&dcOut[0], dcOutV);
        _mm_storeh_pd(&dcOut[1], dcOutV);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < count; ++j)
                track(c, dry[c][j], wetBlend[c][j]);
    };
    runSharedValues<Ramps>(count, used, rampsAt, runStereo, runChannel);

    if (channels == 1)
    {
        foldIn[1] = foldIn[0];
        foldIntegral[1] = foldIntegral[0];
        dcIn[1] = dcIn[0];
        dcOut[1] = dcOut[0];
    }
}
} // namespace velt

/*
 * Turns a stretch of arguments into antialiased tanh values by dividing differences of log cosh by
 * differences of the arguments. adaaTanhRun cuts the stretch into short runs and hands each to the
 * AVX or SSE2 worker, which first fills a local array with log cosh values and then forms the
 * quotients from neighbouring entries. Neighbouring runs share one argument: the last of one is
 * x[0] of the next, and its log cosh travels in prevF. Runs must therefore go in order, and t must
 * not overlap x, which is read again after t is written.
 */
#include "engine/filters/TanhAdaa.h"

#include "engine/Lanes.h"
#include "engine/tables/BlepTables.h"

#include <cmath>
#include <immintrin.h>

namespace velt
{
namespace
{
// Sizes the workers' stack arrays, so no run may be longer. Being a multiple of four, it lets a
// full run pass through the AVX worker without a two-lane tail.
constexpr int runLength = 32;
constexpr double ln2 = 0.6931471805599453;

// The quotient's stand-in where two arguments lie too close (or are not numbers): the tanh of
// their mean, which is the mean itself when that is a zero. A held input (silence, or a bias
// alone) gives the same mean sample after sample; its tanh is kept for the run.
struct NearQuotient
{
    double mean = 0.0;
    double value = 0.0;

    double operator()(double before, double x)
    {
        const double m = (before + x) / 2.0;
        // Returning m itself keeps the sign of a negative zero and skips the tanh for silence. It
        // also means the initial mean of 0.0 never counts as a stored result.
        if (m == 0.0)
            return m;
        // Written as a negated equality so that a NaN, which equals nothing, is computed afresh
        // and a NaN left in mean cannot match a later argument.
        if (!(m == mean))
        {
            mean = m;
            value = std::tanh(m);
        }
        return value;
    }
};

// logCosh of two arguments: |x| - ln 2 plus the table's cubic Hermite correction below |x| = 16.
inline __m128d logCoshPair(const LogCoshTable& t, __m128d x)
{
    // Clearing the sign bit gives |x|, which is enough because log cosh is even.
    const __m128d a = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
    const __m128d inside = _mm_cmplt_pd(a, _mm_set1_pd(16.0)); // false for a NaN
    // The table has 128 steps per unit. Lanes at 16 and beyond, or NaN, are masked to position 0
    // so that their index stays inside the table; their correction is dropped further down. The
    // largest index is 2047, and entry 2048 is read as its neighbour.
    const __m128d p = _mm_and_pd(inside, _mm_mul_pd(_mm_set1_pd(128.0), a));
    const __m128i i = _mm_cvttpd_epi32(p);
    // The fraction between the two entries: |x| = 2.50390625 gives p = 320.5, so entries 320 and
    // 321 with u = 0.5.
    const __m128d u = _mm_sub_pd(p, _mm_cvtepi32_pd(i));
    const int i0 = _mm_cvtsi128_si32(i);
    const int i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(i, 1));
    // Each lane's two neighbouring entries in one load, then regrouped by entry.
    const __m128d v0 = _mm_loadu_pd(t.value + i0), v1 = _mm_loadu_pd(t.value + i1);
    const __m128d s0 = _mm_loadu_pd(t.slope + i0), s1 = _mm_loadu_pd(t.slope + i1);
    const __m128d value0 = _mm_unpacklo_pd(v0, v1), value1 = _mm_unpackhi_pd(v0, v1);
    const __m128d slope0 = _mm_unpacklo_pd(s0, s1), slope1 = _mm_unpackhi_pd(s0, s1);
    const __m128d u2 = _mm_mul_pd(u, u), u3 = _mm_mul_pd(u2, u);
    const __m128d two = _mm_set1_pd(2.0), three = _mm_set1_pd(3.0);
    // Hermite weights for the left slope, left value, right value and right slope; at u = 0.5 they
    // are 0.125, 0.5, 0.5 and -0.125. The slopes enter unscaled, so the table must hold them per
    // table step, not per unit of x.
    const __m128d w0 = _mm_add_pd(_mm_sub_pd(u3, _mm_mul_pd(two, u2)), u);
    const __m128d w1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(two, u3), _mm_mul_pd(three, u2)), _mm_set1_pd(1.0));
    const __m128d w2 = _mm_sub_pd(_mm_mul_pd(three, u2), _mm_mul_pd(two, u3));
    const __m128d w3 = _mm_sub_pd(u3, u2);
    __m128d h = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(w0, slope0), _mm_mul_pd(w1, value0)), _mm_mul_pd(w2, value1)),
                           _mm_mul_pd(w3, slope1));
    // Outside the table the correction becomes zero, leaving |x| - ln 2. A NaN still comes
    // through, by way of a.
    h = _mm_and_pd(inside, h);
    return _mm_sub_pd(_mm_add_pd(a, h), _mm_set1_pd(ln2));
}

// One run of at most runLength arguments, two lanes at a time; x[0] holds the previous argument.
void shortRunSse2(const LogCoshTable& table, const double* x, double* t, int count, double& prevF,
                  NearQuotient& nearQuotient)
{
    double f[runLength + 2];
    f[0] = prevF;
    int i = 1;
    for (; i + 1 <= count; i += 2)
        _mm_storeu_pd(f + i, logCoshPair(table, _mm_loadu_pd(x + i)));
    // An odd count leaves one argument; it fills both lanes and the low one is kept, so it takes
    // the same arithmetic as the others.
    if (i == count)
        f[i] = _mm_cvtsd_f64(logCoshPair(table, _mm_set1_pd(x[i])));

    const __m128d absMask = _mm_set1_pd(-0.0), limit = _mm_set1_pd(1e-6);
    i = 0;
    for (; i + 1 < count; i += 2)
    {
        const __m128d du = _mm_sub_pd(_mm_loadu_pd(x + i + 1), _mm_loadu_pd(x + i));
        _mm_storeu_pd(t + i, _mm_div_pd(_mm_sub_pd(_mm_loadu_pd(f + i + 1), _mm_loadu_pd(f + i)), du));
        // Not-greater-than is also true for a NaN difference, as with two equal infinities, whose
        // mean then gives a tanh of 1 or -1. Such lanes, and those divided by zero just above, are
        // overwritten below.
        const int near = _mm_movemask_pd(_mm_cmpngt_pd(_mm_andnot_pd(absMask, du), limit));
        for (int lane = 0; near != 0 && lane < 2; ++lane)
            if (near & (1 << lane))
                t[i + lane] = nearQuotient(x[i + lane], x[i + lane + 1]);
    }
    for (; i < count; ++i)
    {
        const double du = x[i + 1] - x[i];
        // The same test as in the lanes: a NaN difference fails the comparison and goes to
        // nearQuotient.
        t[i] = std::abs(du) > 1e-6 ? (f[i + 1] - f[i]) / du : nearQuotient(x[i], x[i + 1]);
    }
    prevF = f[count];
}

// logCosh of four arguments, as logCoshPair.
__attribute__((target("avx"))) inline __m256d logCoshQuad(const LogCoshTable& t, __m256d x)
{
    const __m256d a = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    const __m256d inside = _mm256_cmp_pd(a, _mm256_set1_pd(16.0), _CMP_LT_OQ);
    const __m256d p = _mm256_and_pd(inside, _mm256_mul_pd(_mm256_set1_pd(128.0), a));
    const __m128i i = _mm256_cvttpd_epi32(p);
    const __m256d u = _mm256_sub_pd(p, _mm256_cvtepi32_pd(i));
    const int i0 = _mm_cvtsi128_si32(i), i1 = _mm_extract_epi32(i, 1), i2 = _mm_extract_epi32(i, 2),
              i3 = _mm_extract_epi32(i, 3);
    // Lanes 0 and 2, 1 and 3 loaded together, then regrouped by entry.
    const __m256d v02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(t.value + i0)),
                                             _mm_loadu_pd(t.value + i2), 1);
    const __m256d v13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(t.value + i1)),
                                             _mm_loadu_pd(t.value + i3), 1);
    const __m256d s02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(t.slope + i0)),
                                             _mm_loadu_pd(t.slope + i2), 1);
    const __m256d s13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(t.slope + i1)),
                                             _mm_loadu_pd(t.slope + i3), 1);
    // The 256-bit unpacks work within each 128-bit half, so pairing lanes 0 with 2 and 1 with 3
    // above makes the results come out in the order 0, 1, 2, 3.
    const __m256d value0 = _mm256_unpacklo_pd(v02, v13), value1 = _mm256_unpackhi_pd(v02, v13);
    const __m256d slope0 = _mm256_unpacklo_pd(s02, s13), slope1 = _mm256_unpackhi_pd(s02, s13);
    const __m256d u2 = _mm256_mul_pd(u, u), u3 = _mm256_mul_pd(u2, u);
    const __m256d two = _mm256_set1_pd(2.0), three = _mm256_set1_pd(3.0);
    const __m256d w0 = _mm256_add_pd(_mm256_sub_pd(u3, _mm256_mul_pd(two, u2)), u);
    const __m256d w1 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(two, u3), _mm256_mul_pd(three, u2)),
                                     _mm256_set1_pd(1.0));
    const __m256d w2 = _mm256_sub_pd(_mm256_mul_pd(three, u2), _mm256_mul_pd(two, u3));
    const __m256d w3 = _mm256_sub_pd(u3, u2);
    __m256d h = _mm256_add_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(w0, slope0), _mm256_mul_pd(w1, value0)), _mm256_mul_pd(w2, value1)),
        _mm256_mul_pd(w3, slope1));
    h = _mm256_and_pd(inside, h);
    return _mm256_sub_pd(_mm256_add_pd(a, h), _mm256_set1_pd(ln2));
}

// One run, four lanes at a time; the last one to three arguments go through the two-lane run.
__attribute__((target("avx"))) void shortRunAvx(const LogCoshTable& table, const double* x, double* t, int count,
                                                double& prevF, NearQuotient& nearQuotient)
{
    // Rounds down to a multiple of four: a count of 31 gives 28 here and 3 for the two-lane
    // worker.
    const int wide = count & ~3;
    if (wide > 0)
    {
        double f[runLength + 1];
        f[0] = prevF;
        for (int i = 1; i <= wide; i += 4)
            _mm256_storeu_pd(f + i, logCoshQuad(table, _mm256_loadu_pd(x + i)));
        const __m256d absMask = _mm256_set1_pd(-0.0), limit = _mm256_set1_pd(1e-6);
        for (int i = 0; i < wide; i += 4)
        {
            const __m256d du = _mm256_sub_pd(_mm256_loadu_pd(x + i + 1), _mm256_loadu_pd(x + i));
            _mm256_storeu_pd(t + i, _mm256_div_pd(_mm256_sub_pd(_mm256_loadu_pd(f + i + 1), _mm256_loadu_pd(f + i)), du));
            const int near = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_andnot_pd(absMask, du), limit, _CMP_NGT_UQ));
            for (int lane = 0; near != 0 && lane < 4; ++lane)
                if (near & (1 << lane))
                    t[i + lane] = nearQuotient(x[i + lane], x[i + lane + 1]);
        }
        // Must be set before the tail runs, whose x[0] is x[wide] and which needs the log cosh of
        // exactly that argument.
        prevF = f[wide];
    }
    if (wide < count)
        shortRunSse2(table, x + wide, t + wide, count - wide, prevF, nearQuotient);
}
} // namespace

// On entry prevF must be the log cosh of prevIn, since the first quotient uses both. With a count
// of 70 the runs are 32, 32 and 6, and in AVX the last splits into 4 and 2. A count of zero leaves
// both references unchanged, though x[0] is still written.
void adaaTanhRun(double* x, double* t, int count, double& prevIn, double& prevF)
{
    // The AVX worker is compiled for that instruction set by its target attribute, so it may be
    // entered only after this check.
    const bool avx = lanePath() != LanePath::sse2;
    const LogCoshTable& table = LogCoshTable::get();
    x[0] = prevIn;
    // Lives across the runs of this call, so a held input costs one tanh per call rather than one
    // per run.
    NearQuotient nearQuotient;
    for (int done = 0; done < count; done += runLength)
    {
        const int n = count - done < runLength ? count - done : runLength;
        if (avx)
            shortRunAvx(table, x + done, t + done, n, prevF, nearQuotient);
        else
            shortRunSse2(table, x + done, t + done, n, prevF, nearQuotient);
    }
    if (count > 0)
        prevIn = x[count];
}
} // namespace velt

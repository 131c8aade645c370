#include "engine/filters/TanhAdaa.h"

#include "engine/tables/BlepTables.h"

#include <cmath>
#include <emmintrin.h>

namespace velt
{
namespace
{
constexpr int runLength = 32;

// logCosh of two arguments: |x| - ln 2 plus the table's cubic Hermite correction below |x| = 16.
inline __m128d logCoshPair(const LogCoshTable& t, __m128d x)
{
    const __m128d a = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
    const __m128d inside = _mm_cmplt_pd(a, _mm_set1_pd(16.0)); // false for a NaN
    const __m128d p = _mm_and_pd(inside, _mm_mul_pd(_mm_set1_pd(128.0), a));
    const __m128i i = _mm_cvttpd_epi32(p);
    const __m128d u = _mm_sub_pd(p, _mm_cvtepi32_pd(i));
    const int i0 = _mm_cvtsi128_si32(i);
    const int i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(i, 1));
    const __m128d u2 = _mm_mul_pd(u, u), u3 = _mm_mul_pd(u2, u);
    const __m128d two = _mm_set1_pd(2.0), three = _mm_set1_pd(3.0);
    const __m128d w0 = _mm_add_pd(_mm_sub_pd(u3, _mm_mul_pd(two, u2)), u);
    const __m128d w1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(two, u3), _mm_mul_pd(three, u2)), _mm_set1_pd(1.0));
    const __m128d w2 = _mm_sub_pd(_mm_mul_pd(three, u2), _mm_mul_pd(two, u3));
    const __m128d w3 = _mm_sub_pd(u3, u2);
    const __m128d slope0 = _mm_set_pd(t.slope[i1], t.slope[i0]);
    const __m128d value0 = _mm_set_pd(t.value[i1], t.value[i0]);
    const __m128d value1 = _mm_set_pd(t.value[i1 + 1], t.value[i0 + 1]);
    const __m128d slope1 = _mm_set_pd(t.slope[i1 + 1], t.slope[i0 + 1]);
    __m128d h = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(w0, slope0), _mm_mul_pd(w1, value0)), _mm_mul_pd(w2, value1)),
                           _mm_mul_pd(w3, slope1));
    h = _mm_and_pd(inside, h);
    return _mm_sub_pd(_mm_add_pd(a, h), _mm_set1_pd(0.6931471805599453));
}

// One run of at most runLength arguments.
void adaaShortRun(const LogCoshTable& table, const double* u, double* t, int count, double& prevIn, double& prevF)
{
    // Arguments and their log cosh with the previous ones in front: x[0] = u[-1].
    double x[runLength + 2], f[runLength + 2];
    x[0] = prevIn;
    f[0] = prevF;
    for (int i = 0; i < count; ++i)
        x[i + 1] = u[i];
    x[count + 1] = 0.0;
    for (int i = 1; i <= count; i += 2)
        _mm_storeu_pd(f + i, logCoshPair(table, _mm_loadu_pd(x + i)));

    const __m128d absMask = _mm_set1_pd(-0.0), limit = _mm_set1_pd(1e-6);
    int i = 0;
    for (; i + 1 < count; i += 2)
    {
        const __m128d du = _mm_sub_pd(_mm_loadu_pd(x + i + 1), _mm_loadu_pd(x + i));
        const __m128d q = _mm_div_pd(_mm_sub_pd(_mm_loadu_pd(f + i + 1), _mm_loadu_pd(f + i)), du);
        _mm_storeu_pd(t + i, q);
        // Arguments too close for the quotient (or NaN) take the tanh of their mean.
        const int near = _mm_movemask_pd(_mm_cmpngt_pd(_mm_andnot_pd(absMask, du), limit));
        if (near & 1)
            t[i] = std::tanh((x[i] + x[i + 1]) / 2.0);
        if (near & 2)
            t[i + 1] = std::tanh((x[i + 1] + x[i + 2]) / 2.0);
    }
    for (; i < count; ++i)
    {
        const double du = x[i + 1] - x[i];
        t[i] = std::abs(du) > 1e-6 ? (f[i + 1] - f[i]) / du : std::tanh((x[i] + x[i + 1]) / 2.0);
    }
    prevIn = x[count];
    prevF = f[count];
}
} // namespace

void adaaTanhRun(const double* u, double* t, int count, double& prevIn, double& prevF)
{
    const LogCoshTable& table = LogCoshTable::get();
    for (int done = 0; done < count; done += runLength)
    {
        const int n = count - done < runLength ? count - done : runLength;
        adaaShortRun(table, u + done, t + done, n, prevIn, prevF);
    }
}
} // namespace velt

/*
 * Fills three constant lookup tables and evaluates the functions that read them. A windowed sinc
 * kernel is integrated once into a band-limited step and again into a ramp, while two smaller
 * builders fill the fraction tables and the log-cosh correction. Each accessor constructs its
 * table in a function-local static on the first call and returns that same object afterwards.
 * logCosh interpolates its table, and adaaTanh divides the difference of two logCosh values by the
 * difference of their arguments.
 */
#include "engine/tables/BlepTables.h"

#include <cmath>

namespace velt
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double ln2 = 0.6931471805599453;
constexpr double besselI0Of8 = 427.56411572180474;

// Kaiser window (beta 8) at x in -8..8, normalised to 1 at the centre.
double kaiserWindow(double x, bool centre)
{
    const double q = 1.0 - (x / 8.0) * (x / 8.0);
    const double h = (centre || q > 0.0) ? 8.0 * std::sqrt(q) : 0.0;
    // Power series of the modified Bessel function I0(h). At x = -8 and x = 8, h is 0 and the sum
    // stays 1, so the window ends at 1 / 427.56, not at 0.
    double sum = 1.0, term = 1.0;
    for (int n = 1; n <= 39; ++n)
    {
        const double f = h / (2.0 * n);
        term = term * (f * f);
        sum = sum + term;
    }
    return sum / besselI0Of8;
}

void buildBlep(BlepTables& t)
{
    constexpr int n = BlepTables::size;
    static double kernel[n + 1]; // scratch, only touched inside the one-time build
    for (int j = 0; j <= n; ++j)
    {
        const double x = j / 256.0 - 8.0;
        const double b = 0.9 * x;
        const bool centre = std::abs(b) < 1e-12;
        const double s = centre ? 0.9 : 0.9 * std::sin(pi * b) / (pi * b);
        kernel[j] = kaiserWindow(x, centre) * s;
    }

    t.step[0] = 0.0;
    for (int j = 1; j <= n; ++j)
        t.step[j] = t.step[j - 1] + (kernel[j - 1] + kernel[j]) * 0.5 / 256.0;

    const double total = t.step[n];
    for (int j = 0; j < n; ++j)
        t.step[j] /= total;
    t.step[n] = t.step[n] / t.step[n];

    // Averages mirrored entries so that step[i] + step[n - i] = 1. The ramp relies on this: its
    // trapezoid sum over 16 samples then ends at 8, which cancels the ideal ramp at d = 8.
    for (int i = 0; i < n / 2; ++i)
    {
        t.step[i] = (t.step[i] + 1.0 - t.step[n - i]) / 2.0;
        t.step[n - i] = 1.0 - t.step[i];
    }
    t.step[n / 2] = 0.5;

    t.ramp[0] = 0.0;
    for (int j = 1; j <= n; ++j)
        t.ramp[j] = t.ramp[j - 1] + (t.step[j - 1] + t.step[j]) * 0.5 / 256.0;

    t.step[n + 1] = t.step[n];
    t.ramp[n + 1] = t.ramp[n];
}

void buildRampIndex(RampIndex& r)
{
    for (int i = 0; i < RampIndex::size; ++i)
        r.r[i] = (float) i;
    for (int count = 1; count <= RampIndex::maxCount; ++count)
        for (int m = 0; m <= RampIndex::maxCount; ++m)
        {
            r.fraction[count][m] = (double) m / count;
            r.fractionFloat[count][m] = (float) m / (float) count;
        }
}

void buildLogCosh(LogCoshTable& t)
{
    for (int j = 0; j < LogCoshTable::size + 2; ++j)
    {
        const double e = std::exp(-2.0 * j / 128.0);
        t.value[j] = std::log1p(e);
        t.slope[j] = -2.0 * e / (e + 1.0) / 128.0;
    }
}

// Builds a table in place inside its static storage (no large temporary on the caller's stack).
template <typename Table, void (*build)(Table&)>
struct Built
{
    Table table;
    Built() { build(table); }
};
} // namespace

const BlepTables& BlepTables::get()
{
    static const Built<BlepTables, buildBlep> t;
    return t.table;
}

const RampIndex& RampIndex::get()
{
    static const Built<RampIndex, buildRampIndex> r;
    return r.table;
}

const LogCoshTable& LogCoshTable::get()
{
    static const Built<LogCoshTable, buildLogCosh> t;
    return t.table;
}

double stepResidual(double d) { return stepResidual(BlepTables::get(), d); }

double rampResidual(double d) { return rampResidual(BlepTables::get(), d); }

double logCosh(double x)
{
    const double a = std::abs(x);
    double h = 0.0;
    // From 16 up the correction is below e^-32, about 1.3e-14, so it is dropped. The limit also
    // keeps i + 1 at 2048 or less.
    if (a < 16.0)
    {
        const LogCoshTable& t = LogCoshTable::get();
        const double p = 128.0 * a;
        const int i = (int) p;
        const double u = p - i;
        const double u2 = u * u, u3 = u2 * u;
        h = (u3 - 2.0 * u2 + u) * t.slope[i] + (2.0 * u3 - 3.0 * u2 + 1.0) * t.value[i]
            + (3.0 * u2 - 2.0 * u3) * t.value[i + 1] + (u3 - u2) * t.slope[i + 1];
    }
    return a + h - ln2;
}

double adaaTanh(double x, double xPrev, double fPrev)
{
    // For nearly equal arguments the quotient would magnify table and rounding errors, so tanh of
    // the midpoint replaces it.
    if (std::abs(x - xPrev) > 1e-6)
        return (logCosh(x) - fPrev) / (x - xPrev);
    return std::tanh((x + xPrev) / 2.0);
}
} // namespace velt

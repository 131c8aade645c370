#pragma once

// Process-wide, read-only lookup tables for band-limited discontinuities and the anti-aliased tanh.
// Each is built on the first call of its accessor (thread-safe one-time initialisation of a
// function-local static); prepareToPlay touches every accessor so the audio thread only reads.
namespace velt
{
// A band-limited unit step and its running integral (the band-limited unit ramp), sampled at time
// offsets d = j/256 - 8 samples, j = 0..4096. The extra last entry repeats the one before it so an
// interpolation at the very end may read one past the last point.
struct BlepTables
{
    static constexpr int pointsPerSample = 256;
    static constexpr int halfWidth = 8;
    static constexpr int size = 4096; // intervals

    double step[size + 2] = {};
    double ramp[size + 2] = {};

    static const BlepTables& get();
};

// The numbers 0 to 39 as floats, for rendering straight stretches of a control step in one pass (in
// lanes of eight, which may run up to seven samples past the step's end), and
// the fractions m / count of a control step (count 1..32, m 0..32), each rounded as the division of
// the two numbers in that type would round it, for ramps across a step without a division per sample.
struct RampIndex
{
    static constexpr int maxCount = 32;
    static constexpr int size = maxCount + 8;

    float r[size] = {};
    double fraction[maxCount + 1][maxCount + 1] = {};       // [count][m] = (double) m / count
    float fractionFloat[maxCount + 1][maxCount + 1] = {};   // [count][m] = (float) m / (float) count

    static const RampIndex& get();
};

// ln(1 + e^(-2x)), the correction term of log(cosh(x)) = |x| - ln 2 + ln(1 + e^(-2|x|)), at x = j/128,
// with its derivative times the table step for cubic Hermite interpolation.
struct LogCoshTable
{
    static constexpr int pointsPerUnit = 128;
    static constexpr int size = 2048; // intervals over 0 <= x < 16

    double value[size + 2] = {};
    double slope[size + 2] = {};

    static const LogCoshTable& get();
};

// Band-limited step minus the ideal unit step at a time offset d in samples, for -8 < d < 8
// (d >= 0: the jump lies d samples in the past). Outside that interval the residual is 0.
double stepResidual(double d);

// Band-limited ramp minus the ideal unit ramp max(d, 0), for -8 < d < 8; 0 outside.
double rampResidual(double d);

// Linear interpolation of a band-limited table at offset d (the caller has checked -8 < d < 8).
inline double blepInterpolate(const double* table, double d)
{
    const double p = (d + 8.0) * 256.0;
    const int i = (int) p;
    return table[i] + (table[i + 1] - table[i]) * (p - i);
}

// The two residuals above, read from tables the caller already holds (for per-sample loops).
inline double stepResidual(const BlepTables& t, double d)
{
    if (!(d > -8.0 && d < 8.0))
        return 0.0;
    const double v = blepInterpolate(t.step, d);
    return v - (d >= 0.0 ? 1.0 : 0.0); // v - 0 is v
}

inline double rampResidual(const BlepTables& t, double d)
{
    if (!(d > -8.0 && d < 8.0))
        return 0.0;
    const double v = blepInterpolate(t.ramp, d);
    return v - (d > 0.0 ? d : 0.0);
}

// log(cosh(x)) through the table (exact |x| - ln 2 for |x| >= 16).
double logCosh(double x);

// First-order antiderivative tanh between the previous argument and this one; fPrev is
// logCosh(xPrev) from the caller's previous call.
double adaaTanh(double x, double xPrev, double fPrev);
} // namespace velt

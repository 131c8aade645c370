/*
 * Computes loudness corrections for filtered noise by integrating its K-weighted power spectrum
 * numerically. buildBase derives the filter constants, samples the weighting curve and sets a gain
 * per colour; build then matches those gains to a 48 kHz reference and integrates the same spectra
 * through a band-pass for a grid of frequencies and sharpnesses. The order matters, because the
 * integrals read the pole, stride, weighting curve and band limit that buildBase has stored in the
 * same object. With an unusable rate the result is a default-constructed, empty object.
 */
#include "engine/tables/HissTables.h"

#include <algorithm>
#include <cmath>

namespace velt
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

// The coefficients are not normalised: a0 is generally not 1, and power() allows for that by
// evaluating the whole denominator.
struct Biquad
{
    double b0, b1, b2, a0, a1, a2;

    // Squared magnitude at w radians per sample (denominator floored at 1e-30).
    double power(double w) const
    {
        const double c1 = std::cos(w), c2 = std::cos(2.0 * w), s1 = std::sin(w), s2 = std::sin(2.0 * w);
        const double nr = b0 + b1 * c1 + b2 * c2, ni = b1 * s1 + b2 * s2;
        const double dr = a0 + a1 * c1 + a2 * c2, di = a1 * s1 + a2 * s2;
        return (nr * nr + ni * ni) / std::max(dr * dr + di * di, 1e-30);
    }
};

// The two stages of the K-weighting, designed at `rate` with the audio-EQ-cookbook formulas.
Biquad kShelf(double rate)
{
    const double a = 1.2589140960092773;
    const double w0 = twoPi * 1681.974450955533 / rate;
    const double cw = std::cos(w0), alpha = std::sin(w0) / 1.4143504739108392, sa = 2.0 * std::sqrt(a) * alpha;
    // The gain is 1 at zero frequency and a * a at half the sample rate, about 1.585 or +4 dB.
    return { a * ((a + 1.0) + (a - 1.0) * cw + sa), -2.0 * a * ((a - 1.0) + (a + 1.0) * cw),
             a * ((a + 1.0) + (a - 1.0) * cw - sa), (a + 1.0) - (a - 1.0) * cw + sa,
             2.0 * ((a - 1.0) - (a + 1.0) * cw), (a + 1.0) - (a - 1.0) * cw - sa };
}

Biquad kHighPass(double rate)
{
    const double w0 = twoPi * 38.13547087602444 / rate;
    const double cw = std::cos(w0), alpha = std::sin(w0) / 1.0006540746477546;
    return { (1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha };
}

// The responses of the three noise components at one frequency, in the forms the tables need.
struct Components
{
    double brownPower, brownRe, brightPower, brightRe;
};

// For white noise the power is 1, so it needs no field. The real parts are the cross terms with
// white; brown with bright has none here because colourWeights never makes both weights non-zero.
Components components(const HissTables& t, double w)
{
    const double p = t.brownPole;
    const double den = 1.0 - 2.0 * p * std::cos(w) + p * p;
    const double scale = t.brownGain * (1.0 - p);
    const double cs = std::cos(t.stride * w);
    return { scale * scale / den, scale * (1.0 - p * std::cos(w)) / den, 1.0 - cs, (1.0 - cs) / std::sqrt(2.0) };
}

// |Hc|^2 for the colour weights.
double colouredPower(const HissTables& t, double w, double wb, double ww, double wr)
{
    const double p = t.brownPole;
    const double den = 1.0 - 2.0 * p * std::cos(w) + p * p;
    const double scale = t.brownGain * (1.0 - p) / den;
    const double hbRe = scale * (1.0 - p * std::cos(w)), hbIm = -scale * p * std::sin(w);
    const double s = (double) t.stride;
    const double hrRe = (1.0 - std::cos(s * w)) / std::sqrt(2.0), hrIm = std::sin(s * w) / std::sqrt(2.0);
    // The three components share one noise input, so their complex responses are added before
    // squaring. Adding their powers would lose the cross terms.
    const double re = ww + wb * hbRe + wr * hrRe, im = wb * hbIm + wr * hrIm;
    return re * re + im * im;
}

// Power of the 24 kHz band-limit low-pass (1 when the tables do not band-limit).
double limitPower(const HissTables& t, double w)
{
    if (!t.bandLimit)
        return 1.0;
    // Squared response of an eighth-order Butterworth low-pass: at the cut-off x is 1 and the
    // result is 0.5. It models the four two-pole sections whose coefficients buildBase stores in
    // limitCoef.
    double x = std::tan(w / 2.0) / t.limitG;
    x *= x; // ^2
    x *= x; // ^4
    x *= x; // ^8
    x *= x; // ^16
    return 1.0 / (1.0 + x);
}

// (1/pi) * integral over 0..w_top of |Hc|^2 K B, at 2048 midpoints.
double bandPower(const HissTables& t, double c)
{
    double wb, ww, wr;
    HissTables::colourWeights(c, wb, ww, wr);
    // The limit is fixed in hertz, so that two sample rates are compared over practically the same
    // audible band.
    const double top = twoPi * std::min(0.4999 * t.rate, 22050.0) / t.rate;
    const double step = top / HissTables::weightPoints;
    double sum = 0.0;
    for (int l = 0; l < HissTables::weightPoints; ++l)
    {
        const double w = (l + 0.5) * step;
        sum += colouredPower(t, w, wb, ww, wr) * t.weightAt(w) * limitPower(t, w);
    }
    return sum * step / pi;
}
} // namespace

void HissTables::colourWeights(double c, double& wb, double& ww, double& wr)
{
    c = std::clamp(c, 0.0, 1.0);
    // Crossfades brown to white in the lower half and white to bright in the upper half, with
    // weights that sum to 1. For example c = 0.25 gives 0.5, 0.5, 0 and c = 0.75 gives 0, 0.5,
    // 0.5.
    if (c < 0.5)
    {
        wb = 1.0 - 2.0 * c;
        ww = 2.0 * c;
        wr = 0.0;
    }
    else
    {
        wb = 0.0;
        ww = 2.0 - 2.0 * c;
        wr = 2.0 * c - 1.0;
    }
}

double HissTables::weightAt(double w) const
{
    const double pos = weightPoints * w / pi;
    // At w = pi, pos is 2048; capping i at 2047 reads the last entry with a fraction of 1 and
    // keeps i + 1 inside the table.
    const int i = std::min((int) pos, weightPoints - 1);
    return kWeight[i] + (kWeight[i + 1] - kWeight[i]) * (pos - i);
}

void HissTables::buildBase(double sampleRate)
{
    rate = sampleRate;
    brownPole = std::exp(-twoPi * 30.0 / rate);
    // The one-pole low-pass with gain 1 - p turns unit white noise into power (1 - p) / (1 + p);
    // this factor brings it back to 1.
    brownGain = std::sqrt((1.0 + brownPole) / (1.0 - brownPole));
    // Keeps the delay of the bright difference about equal in time: 1 sample at 48 kHz, 2 at 96
    // kHz and 4 at 192 kHz all last 1/48000 s.
    stride = rate > 140000.0 ? 4 : rate > 66000.0 ? 2 : 1;

    const Biquad shelf = kShelf(rate), highPass = kHighPass(rate);
    for (int j = 0; j <= weightPoints; ++j)
    {
        double f = ((double) j / weightPoints) * 0.5 * rate;
        f = std::min(std::max(f, 1.0), 0.4999 * rate);
        const double w = twoPi * f / rate;
        kWeight[j] = shelf.power(w) * highPass.power(w);
    }

    // Needs kWeight complete. s / weightPoints is the mean weighted power over 0..pi for unit
    // white noise, and the gain brings that power to 1/3 for each colour.
    for (int k = 0; k <= colourSteps; ++k)
    {
        double wb, ww, wr;
        colourWeights((double) k / colourSteps, wb, ww, wr);
        double s = 0.0;
        for (int l = 0; l < weightPoints; ++l)
        {
            const double w = pi * (l + 0.5) / weightPoints;
            s += colouredPower(*this, w, wb, ww, wr) * weightAt(w);
        }
        colourNorm[k] = std::sqrt((1.0 / 3.0) / (s / weightPoints));
    }

    bandLimit = rate > 50000.0;
    const double fl = std::min(0.45 * rate, 24000.0);
    limitG = std::tan(pi * fl / rate);
    static constexpr double damps[4] = { 1.9615705608064609, 1.6629392246050905, 1.1111404660392046,
                                         0.39018064403225666 };
    for (int i = 0; i < 4; ++i)
    {
        // One row per two-pole section of a trapezoidal state-variable filter. The rows are filled
        // even when bandLimit is false.
        const double a1 = 1.0 / (1.0 + limitG * (limitG + damps[i]));
        limitCoef[i][0] = a1;
        limitCoef[i][1] = limitG * a1;
        limitCoef[i][2] = limitG * limitCoef[i][1];
    }
}

void HissTables::build(double sampleRate)
{
    // The negated comparison rejects NaN as well as zero and negative rates.
    if (!(sampleRate > 0.0))
    {
        // No usable rate: leave the tables empty, so that the Hiss Box adds nothing.
        *this = HissTables {};
        return;
    }
    buildBase(sampleRate);

    if (sampleRate != 48000.0)
    {
        HissTables reference;
        reference.buildBase(48000.0);
        for (int k = 0; k <= colourSteps; ++k)
        {
            const double c = (double) k / colourSteps;
            // At 96 kHz white noise spreads over twice the bandwidth, so its audible band holds
            // about half the power and the gain rises by about 1.41. bandPower does not read
            // colourNorm, so overwriting it in this loop is harmless.
            colourNorm[k] = reference.colourNorm[k] * std::sqrt(bandPower(reference, c) / bandPower(*this, c));
        }
    }

    resLowOctave = 4.0;
    // Rows are a sixth of an octave apart from 16 Hz up. At 48 kHz the top is 21600 Hz, so 62.4
    // rounds up to 63 and there are 64 rows, the last one clamped to the top.
    resRows = (int32_t) std::ceil((std::log2(0.45 * rate) - resLowOctave) * 6.0) + 1;
    resTable.assign((size_t) resRows * resColumns * resValues, 0.0);

    constexpr int peakPoints = 32, sidePoints = 48;
    const double sqrt5 = std::sqrt(5.0);
    const double wA = twoPi * 5.0 / rate;
    const double wB = 0.999 * pi * (rate > 48000.0 ? 48000.0 / rate : 1.0);

    // The five weighted factors (K * B times brown, white, bright, brown-white, white-bright).
    auto factors = [this](double w, double* out) {
        const Components c = components(*this, w);
        const double kb = weightAt(w) * limitPower(*this, w);
        out[0] = kb * c.brownPower;
        out[1] = kb;
        out[2] = kb * c.brightPower;
        out[3] = kb * c.brownRe;
        out[4] = kb * c.brightRe;
    };

    // Points below and above the peak depend only on the row; cache their factors and tangents.
    struct SidePoint
    {
        double t, weight, f[resValues];
    };
    SidePoint below[sidePoints], above[sidePoints];

    for (int i = 0; i < resRows; ++i)
    {
        const double fc = std::min(std::pow(2.0, resLowOctave + i / 6.0), 0.45 * rate);
        const double g = std::tan(pi * fc / rate);

        // At these two edges t / g - g / t is -4 and 4, exactly where the peak integral below
        // starts and stops, so the three ranges meet without gap or overlap.
        const double wLo = 2.0 * std::atan(g * (sqrt5 - 2.0));
        const double wHi = 2.0 * std::atan(g * (sqrt5 + 2.0));
        const bool hasBelow = wA < wLo, hasAbove = wHi < wB;
        auto fillSide = [&](SidePoint* pts, double from, double to) {
            // Midpoints are evenly spaced in log frequency; the weight w * step is dw for such a
            // step.
            const double step = (std::log(to) - std::log(from)) / sidePoints;
            for (int l = 0; l < sidePoints; ++l)
            {
                const double w = std::exp(std::log(from) + (l + 0.5) * step);
                pts[l].t = std::tan(w / 2.0);
                pts[l].weight = w * step;
                factors(w, pts[l].f);
            }
        };
        if (hasBelow)
            fillSide(below, wA, wLo);
        if (hasAbove)
            fillSide(above, wHi, wB);

        for (int m = 0; m < resColumns; ++m)
        {
            const double q = std::pow(2.0, m / 8.0);
            double acc[resValues] = {};
            double f[resValues];

            // tan(span) / (2q) is 2 for every q, so the peak range covers the same frequencies in
            // each column while the points crowd towards the centre as q grows.
            const double span = std::atan(4.0 * q);
            const double dTheta = 2.0 * span / peakPoints;
            for (int l = 0; l < peakPoints; ++l)
            {
                const double theta = -span + (l + 0.5) * dTheta;
                const double x = std::tan(theta) / (2.0 * q);
                const double root = std::sqrt(x * x + 1.0);
                const double t = g * (x + root);
                const double w = 2.0 * std::atan(t);
                // This is dw for a step in theta. The band-pass power cos(theta)^2 does not appear
                // because it cancels the 1 / cos(theta)^2 from differentiating tan(theta), leaving
                // a smooth integrand that 32 points can follow even at q = 256.
                const double weight = (2.0 / (1.0 + t * t)) * g * (1.0 + x / root) / (2.0 * q) * dTheta;
                factors(w, f);
                for (int n = 0; n < resValues; ++n)
                    acc[n] += f[n] * weight;
            }

            auto addSide = [&](const SidePoint* pts) {
                for (int l = 0; l < sidePoints; ++l)
                {
                    // Band-pass power with unit gain at the centre, where t equals g and d is 0.
                    // It is written out here because the side points are not spaced in theta.
                    const double d = pts[l].t / g - g / pts[l].t;
                    const double hq = 1.0 / (1.0 + q * q * d * d);
                    for (int n = 0; n < resValues; ++n)
                        acc[n] += pts[l].f[n] * hq * pts[l].weight;
                }
            };
            if (hasBelow)
                addSide(below);
            if (hasAbove)
                addSide(above);

            // Cells run by frequency row, then sharpness column, then the five values in the order
            // of factors. Readers must use the same layout.
            double* cell = &resTable[(size_t) ((i * resColumns + m) * resValues)];
            for (int n = 0; n < resValues; ++n)
                cell[n] = acc[n] / pi;
        }
    }
}
} // namespace velt

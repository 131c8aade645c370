/*
 * Runs a tuned feedback comb over one or two channels in place. process retunes when an input
 * changed, then ramps the loop values from those of the previous call. For each channel it reads
 * the delay line in runs, filters and limits the feedback and writes it back. A second pass mixes,
 * measures loudness and applies the automatic gain. The write position advances once, after both
 * channels, so they share the same line indices.
 */
#include "engine/filters/CombFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace velt
{
namespace
{
using Complex = std::complex<double>;

// Derivative over w of |1 - L(D)|^2 for the loop gain L(D) = G e^(-i w D), zero at the resonance peak.
double peakSlope(Complex loop, Complex logDerivative, double w, double d)
{
    // The derivative of the loop gain is the gain times its logarithmic derivative, to which the
    // delay contributes -i d. The squared distance from 1 then has slope 2 Re(L' conj(L - 1)).
    const Complex l = loop * std::polar(1.0, -w * d);
    const Complex dl = l * (logDerivative - Complex(0.0, d));
    return 2.0 * std::real(dl * std::conj(l - 1.0));
}

// The four-point Hermite curve through xm1, x0, x1, x2 at t (0..1) between x0 and x1.
double hermiteCurve(double xm1, double x0, double x1, double x2, double t)
{
    // The curve passes through x0 at t = 0 and x1 at t = 1, with slopes taken from the neighbours.
    // It can overshoot: points 0, 1, 1, 0 give 1.125 at t = 0.5.
    const double c1 = 0.5 * (x1 - xm1);
    const double c2 = xm1 - 2.5 * x0 + 2.0 * x1 - 0.5 * x2;
    const double c3 = 0.5 * (x2 - xm1) + 1.5 * (x0 - x1);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

double softLimit(double w)
{
    // Values up to 2 in magnitude pass unchanged; beyond that tanh bends them toward 3, so an
    // input of -3 gives about -2.76. A NaN fails the comparison and passes through.
    const double a = std::abs(w);
    if (a > 2.0)
        return std::copysign(2.0 + std::tanh(a - 2.0), w);
    return w;
}
} // namespace

double CombFilter::hermite(const float* line, int length, double position)
{
    const double len = (double) length;
    // fmod keeps the sign, so negative remainders need the length added. With a length of 8, -1.5
    // becomes 6.5 and the taps are 5, 6, 7 and 0.
    double p = std::fmod(position, len);
    if (p < 0.0)
        p += len;
    if (!(p >= 0.0 && p < len)) // NaN, or a tiny negative that rounded up to the length
        p = 0.0;
    const int i = (int) p;
    const double t = p - (double) i;
    return hermiteCurve(line[i == 0 ? length - 1 : i - 1], line[i], line[i + 1 < length ? i + 1 : i + 1 - length],
                        line[i + 2 < length ? i + 2 : i + 2 - length], t);
}

void CombFilter::readAhead(const float* line, int length, int writePos, const LinearRamp& delayRamp, int first, int n,
                           double* out)
{
    const double upper = (double) length - 3.0;
    for (int m = 0; m < n; ++m)
    {
        const int j = first + m;
        // Sample j is written at writePos + j - 1, and its read lies the ramped delay behind that.
        // A NaN position fails both range tests and is handled by hermite.
        const double p = (double) (writePos + j - 1) - delayRamp.at(j);
        if (p >= 1.0 && p < upper)
        {
            // No wrap: the four points lie inside the line as they are.
            const int i = (int) p;
            const double t = p - (double) i;
            out[m] = hermiteCurve(line[i - 1], line[i], line[i + 1], line[i + 2], t);
        }
        else
        {
            out[m] = hermite(line, length, p);
        }
    }
}

void CombFilter::reset(float* lineLeft, float* lineRight, int lineLength)
{
    *this = CombFilter {};
    // Assigning a fresh record also resets the gain control base and sets delayPrev negative, so
    // the next call starts without ramps. Null lines are skipped, and a negative length clears
    // nothing.
    for (float* line : { lineLeft, lineRight })
        if (line != nullptr)
            std::fill(line, line + std::max(0, lineLength), 0.0f);
}

void CombFilter::tune(const float* knobs, double pitch, double sampleRate)
{
    const float tuneKnob = knobs[0];
    // The knob spans two octaves either way, with 0.5 as no shift. With full key tracking, pitch
    // 69 gives about 440 Hz.
    const double semis = tuneKnob < 0.0f ? -24.0 : (tuneKnob > 1.0f ? 24.0 : 48.0 * (double) tuneKnob - 24.0);
    const double keyAmount = knobs[3];
    double f = 261.6255653005986 * std::pow(2.0, ((pitch - 60.0) * keyAmount + semis) / 12.0);
    f = std::min(std::max(f, 20.0), sampleRate / 8.0);

    const float fbKnob = knobs[1];
    fb = fbKnob < 0.0f ? -0.99 : (fbKnob > 1.0f ? 0.99 : (2.0 * (double) fbKnob - 1.0) * 0.99);
    // Negative feedback flips the sign on each pass, so two passes make one period and the delay
    // is halved. At 48 kHz, 440 Hz needs about 109.1 samples, or 54.5 when negative.
    const double period = fb >= 0.0 ? sampleRate / f : 0.5 * sampleRate / f;

    if (cacheDiffers(knobs[2], dampKnob))
    {
        dampMul = std::pow(2.0, 8.0 * (1.0 - (double) knobs[2]));
        dampKnob = knobs[2];
    }
    // The damping cutoff follows the note: from 256 times its frequency at knob 0 down to the
    // frequency itself at knob 1.
    c = 1.0 - std::exp(-2.0 * M_PI * dampMul * f / sampleRate);
    const double q = 1.0 - c;

    const double w = 2.0 * M_PI * f / sampleRate;
    const Complex e = std::polar(1.0, -w);
    // This is the response of the damping low-pass at the note. It delays the loop by phase / w
    // samples, which the line must give up to stay in tune.
    const Complex h = c / (1.0 - q * e);
    const double phase = std::atan2(q * std::sin(w), 1.0 - q * std::cos(w));
    const double magnitude = c / std::sqrt(1.0 - 2.0 * q * std::cos(w) + q * q);

    // The period less the damping low-pass's phase delay, refined by secant steps onto the peak.
    const double d0 = period - phase / w;
    const Complex loop = fb * h;
    const Complex logDerivative = Complex(0.0, -1.0) * q * e / (1.0 - q * e);
    double dOld = d0, d = d0 - 0.05;
    double sOld = peakSlope(loop, logDerivative, w, dOld);
    double s = peakSlope(loop, logDerivative, w, d);
    // Equal slopes would divide by zero in the secant step, so they end the search.
    for (int step = 0; step < 8 && s != sOld; ++step)
    {
        const double dNew = d - (d - dOld) * s / (s - sOld);
        dOld = d;
        d = dNew;
        if (std::abs(d - dOld) < 1e-7)
            break;
        sOld = s;
        s = peakSlope(loop, logDerivative, w, d);
    }
    // A result that is not finite or strays more than a quarter from the first estimate is dropped
    // for that estimate.
    const double refined = std::isfinite(d) && std::abs(d - d0) <= 0.25 * d0 ? d : d0;

    delay = std::max(3.0, refined);
    // Scaling the input by one minus the loop gain offsets the resonant build-up, which grows as
    // feedback nears 0.99.
    inGain = 1.0 - std::abs(fb) * magnitude;

    cacheTune = knobs[0];
    cacheFb = knobs[1];
    cacheDamp = knobs[2];
    cacheKey = knobs[3];
    cachePitch = pitch;
    cacheRate = sampleRate;
}

void CombFilter::process(const float* knobs, double pitch, double sampleRate, float* left, float* right, int count,
                         float* lineLeft, float* lineRight, int lineLength, float fadeFrom, float fadeTo, bool wetOnly,
                         int channels)
{
    // A line too short to hold the shortest delay (or none at all) leaves the signal alone.
    if (count <= 0 || lineLeft == nullptr || lineRight == nullptr || lineLength < 8)
        return;
    // The split also keeps each call within the 32-entry work arrays below. For 80 samples fading
    // 0 to 1, the pieces of 32, 32 and 16 end at 0.4, 0.8 and 1.
    if (count > 32)
    {
        // Calls are at most one control step long; a longer one is taken in steps, the fade spread over them.
        for (int start = 0; start < count; start += 32)
        {
            const int n = std::min(32, count - start);
            const float from = (float) (fadeFrom + (fadeTo - fadeFrom) * (double) start / count);
            const float to = (float) (fadeFrom + (fadeTo - fadeFrom) * (double) (start + n) / count);
            process(knobs, pitch, sampleRate, left + start, right + start, n, lineLeft, lineRight, lineLength, from, to,
                    wetOnly, channels);
        }
        return;
    }
    // The stored position may not fit a line shorter than the one used before.
    if (writePos < 0 || writePos >= lineLength)
        writePos = 0;

    if (cacheDiffers(knobs[0], cacheTune) || cacheDiffers(knobs[1], cacheFb) || cacheDiffers(knobs[2], cacheDamp)
        || cacheDiffers(knobs[3], cacheKey) || cacheDiffers(pitch, cachePitch) || cacheDiffers(sampleRate, cacheRate))
        tune(knobs, pitch, sampleRate);

    // Every read stays inside what the line holds: the delay lies between 3 and the length less 3.
    double delayNow = std::min(delay, (double) lineLength - 3.0);
    // Interpolation reaches two samples past its index. With a delay of 3 the newest tap is the
    // sample written just before, so a shorter delay could read a slot not yet written.
    if (!(delayNow >= 3.0))
        delayNow = 3.0;
    const double mix = knobs[4];
    double delay0 = delayNow, fb0 = fb, c0 = c, in0 = inGain, mix0 = mix;
    if (delayPrev >= 0.0)
    {
        // Small delay changes glide, while one above a quarter of the new delay jumps. Going from
        // 100 to 109 glides; from 54 to 109 does not.
        delay0 = std::abs(delayNow - delayPrev) > 0.25 * delayNow ? delayNow : std::min(delayPrev, (double) lineLength - 3.0);
        fb0 = fbPrev;
        c0 = cPrev;
        in0 = inPrev;
        mix0 = mixPrev;
    }
    delayPrev = delayNow;
    fbPrev = fb;
    cPrev = c;
    inPrev = inGain;
    mixPrev = mix;

    const int used = std::max(1, std::min(channels, 2));
    // This must precede the channel loop, since it sets the coefficients measure uses and the gain
    // ramp gainAt reads. The gain comes from power measured in earlier calls.
    beginCall(sampleRate, used, count);

    const LinearRamp rDelay = LinearRamp::between(delay0, delayNow, count);
    const LinearRamp rFb = LinearRamp::between(fb0, fb, count);
    const LinearRamp rC = LinearRamp::between(c0, c, count);
    const LinearRamp rIn = LinearRamp::between(in0, inGain, count);
    const LinearRamp rMix = LinearRamp::between(mix0, mix, count);
    // Reads of a run this long only touch samples written before the run starts.
    const int run = std::max(1, (int) std::min(delay0, delayNow) - 3);

    double wet[32];
    double reads[32];
    for (int ch = 0; ch < used; ++ch)
    {
        float* buffer = ch == 0 ? left : right;
        float* line = ch == 0 ? lineLeft : lineRight;
        double state = damp[ch];
        for (int first = 1; first <= count;)
        {
            const int n = std::min(std::min(run, 32), count - first + 1);
            readAhead(line, lineLength, writePos, rDelay, first, n, reads);
            for (int m = 0; m < n; ++m)
            {
                const int j = first + m;
                state += rC.at(j) * (reads[m] - state);
                // The limiter sits inside the loop, so the limited value is both what is heard and
                // what is fed back.
                const double w = softLimit(rIn.at(j) * (double) buffer[j - 1] + rFb.at(j) * state);
                const int at = (writePos + j - 1) % lineLength;
                line[at] = (float) w;
                // A mono call keeps the right line and damping state equal to the left, so a later
                // stereo call continues from the same history.
                if (used == 1)
                    lineRight[at] = (float) w;
                wet[j - 1] = w;
            }
            first += n;
        }
        damp[ch] = state;

        for (int j = 1; j <= count; ++j)
        {
            const double x = buffer[j - 1];
            const double m = x + rMix.at(j) * (wet[j - 1] - x);
            // Loudness is measured before the gain is applied, so the gain does not feed into its
            // own measurement.
            measure(ch, x, m);
            const double o = gainAt(j, count) * m;
            buffer[j - 1] = (float) (wetOnly ? o : x + fadeAt(fadeFrom, fadeTo, j, count) * (o - x));
        }
    }
    if (used == 1)
        damp[1] = damp[0];

    writePos = (int32_t) ((writePos + count) % lineLength);
}
} // namespace velt

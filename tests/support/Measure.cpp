/*
 * Measures rendered audio: level, pitch, the strength of one tone and a whole spectrum. Functions
 * taking a range pass it through clampRange first, so the default end means the end of the buffer,
 * and an empty range reads as 0. powerSpectrum takes a start and a size instead and fills up with
 * zeros past the end. Nothing is kept between calls.
 */
#include "Measure.h"
#include <juce_dsp/juce_dsp.h>
#include <algorithm>
#include <cmath>

namespace murktest
{
namespace
{
// The end is limited first because the start is then limited by it. With 100 samples, 150 to
// (size_t) -1 becomes 100 to 100: an empty range, never a reversed one.
void clampRange(const std::vector<float>& x, std::size_t& from, std::size_t& to)
{
    to = std::min(to, x.size());
    from = std::min(from, to);
}
} // namespace

double rms(const float* x, std::size_t n)
{
    if (n == 0)
        return 0.0;
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    return std::sqrt(s / (double) n);
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    clampRange(x, from, to);
    return rms(x.data() + from, to - from);
}

double peak(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    clampRange(x, from, to);
    double p = 0.0;
    for (std::size_t i = from; i < to; ++i)
        p = std::max(p, (double) std::abs(x[i]));
    return p;
}

// The floor of 1e-30 keeps the logarithm finite: silence reads -600 dB.
double toDb(double linear) { return 20.0 * std::log10(std::max(linear, 1e-30)); }

bool allFinite(const std::vector<float>& x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

double estimateFrequency(const std::vector<float>& x, double sampleRate, double minHz, double maxHz,
                         std::size_t from, std::size_t to)
{
    clampRange(x, from, to);
    const std::size_t n = to - from;
    // At 48000 Hz, 5000 Hz gives lag 9 and 20 Hz gives lag 2400, so at least 4800 samples are
    // needed. The minimum of 2 keeps the neighbour at lag - 1 above lag 0, where any signal
    // matches itself.
    const int minLag = std::max(2, (int) std::floor(sampleRate / maxHz));
    const int maxLag = (int) std::ceil(sampleRate / minHz);
    if (n < (std::size_t) maxLag * 2)
        return 0.0;
    const float* s = x.data() + from;
    // Every lag sums the same number of products, and the furthest read, window - 1 + maxLag + 1,
    // is the last sample, n - 1.
    const std::size_t window = n - (std::size_t) maxLag - 1;
    std::vector<double> r((std::size_t) maxLag + 2, 0.0);
    double energy = 0.0;
    for (std::size_t i = 0; i < window; ++i)
        energy += (double) s[i] * s[i];
    if (energy <= 0.0)
        return 0.0;
    // One lag beyond each end, so that the peak test and the parabola below have both neighbours.
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double acc = 0.0, e2 = 0.0;
        for (std::size_t i = 0; i < window; ++i)
        {
            acc += (double) s[i] * s[i + (std::size_t) lag];
            e2 += (double) s[i + (std::size_t) lag] * s[i + (std::size_t) lag];
        }
        // Divided by the energy of both stretches, so a note that swells or decays does not favour
        // some lags by loudness alone.
        r[(std::size_t) lag] = acc / std::sqrt(energy * std::max(e2, 1e-30));
    }
    // The first lag whose correlation is near the best one avoids octave errors.
    double best = -1.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
        best = std::max(best, r[(std::size_t) lag]);
    int chosen = -1;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        // A tone with a period of 100 samples matches about as well at 200 and 300; the first
        // local peak within 90 % of the best is 100.
        if (r[(std::size_t) lag] >= 0.9 * best && r[(std::size_t) lag] >= r[(std::size_t) lag - 1]
            && r[(std::size_t) lag] >= r[(std::size_t) lag + 1])
        {
            chosen = lag;
            break;
        }
    }
    if (chosen < 0)
        return 0.0;
    const double a = r[(std::size_t) chosen - 1], b = r[(std::size_t) chosen], c = r[(std::size_t) chosen + 1];
    const double denom = a - 2.0 * b + c;
    // Vertex of the parabola through the three points: 0.8, 1.0, 0.9 gives 0.5 * -0.1 / -0.3 =
    // +0.17 lag, towards the higher neighbour. Nearly flat points keep the whole lag.
    const double shift = std::abs(denom) > 1e-12 ? 0.5 * (a - c) / denom : 0.0;
    return sampleRate / ((double) chosen + shift);
}

double toneMagnitude(const std::vector<float>& x, double sampleRate, double hz, std::size_t from, std::size_t to)
{
    clampRange(x, from, to);
    const std::size_t n = to - from;
    if (n < 2)
        return 0.0;
    double re = 0.0, im = 0.0, wsum = 0.0;
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double win = 0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * (double) i / (double) (n - 1));
        const double v = x[from + i] * win;
        re += v * std::cos(w * (double) i);
        im -= v * std::sin(w * (double) i);
        wsum += win;
    }
    // Dividing by the window's sum makes the reading independent of the range's length.
    return std::sqrt(re * re + im * im) / wsum;
}

std::vector<double> powerSpectrum(const std::vector<float>& x, std::size_t from, int order)
{
    const int size = 1 << order;
    juce::dsp::FFT fft(order);
    // JUCE's transform works in place and needs room for twice the size. Order 10 takes 1024
    // samples and leaves 513 bins, bin k at k * sampleRate / 1024; the powers are not scaled by
    // the size.
    std::vector<float> data((std::size_t) size * 2, 0.0f);
    for (int i = 0; i < size; ++i)
    {
        const std::size_t k = from + (std::size_t) i;
        const float v = k < x.size() ? x[k] : 0.0f;
        const double win = 0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / (size - 1));
        data[(std::size_t) i] = (float) (v * win);
    }
    fft.performFrequencyOnlyForwardTransform(data.data());
    std::vector<double> out((std::size_t) size / 2 + 1);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = (double) data[i] * data[i];
    return out;
}

double cents(double hz, double referenceHz) { return 1200.0 * std::log2(hz / referenceHz); }
} // namespace murktest

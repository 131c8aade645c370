#pragma once
// Helpers shared by the source module tests: block rendering, K-weighted loudness and a
// low-leakage spectrum for alias checks.
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sourcetest
{
struct Stereo
{
    std::vector<float> left, right;
};

// Calls call(outL, outR, count) in control steps of 32 samples until `samples` are rendered.
template <typename Call>
Stereo renderSteps(int samples, Call&& call)
{
    Stereo s;
    s.left.assign((size_t) samples, 0.0f);
    s.right.assign((size_t) samples, 0.0f);
    for (int pos = 0; pos < samples; pos += 32)
    {
        const int n = std::min(32, samples - pos);
        call(s.left.data() + pos, s.right.data() + pos, n);
    }
    return s;
}

struct Biquad
{
    double b0, b1, b2, a1, a2; // normalised by a0
    double z1 = 0.0, z2 = 0.0;

    double process(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two stages of the K-weighting (a high shelf of +4 dB above about 1.7 kHz and a high-pass at
// about 38 Hz), designed at `rate`.
inline void kWeighting(double rate, Biquad& shelf, Biquad& highPass)
{
    const double pi = 3.141592653589793;
    {
        const double a = std::pow(10.0, 3.999843853973347 / 40.0);
        const double w0 = 2.0 * pi * 1681.974450955533 / rate;
        const double cw = std::cos(w0), alpha = std::sin(w0) / (2.0 * 0.7071752369554196);
        const double sa = 2.0 * std::sqrt(a) * alpha;
        const double a0 = (a + 1.0) - (a - 1.0) * cw + sa;
        shelf = { a * ((a + 1.0) + (a - 1.0) * cw + sa) / a0, -2.0 * a * ((a - 1.0) + (a + 1.0) * cw) / a0,
                  a * ((a + 1.0) + (a - 1.0) * cw - sa) / a0, 2.0 * ((a - 1.0) - (a + 1.0) * cw) / a0,
                  ((a + 1.0) - (a - 1.0) * cw - sa) / a0 };
    }
    {
        const double w0 = 2.0 * pi * 38.13547087602444 / rate;
        const double cw = std::cos(w0), alpha = std::sin(w0) / (2.0 * 0.5003270373238773);
        const double a0 = 1.0 + alpha;
        highPass = { (1.0 + cw) / 2.0 / a0, -(1.0 + cw) / a0, (1.0 + cw) / 2.0 / a0, -2.0 * cw / a0,
                     (1.0 - alpha) / a0 };
    }
}

// Mean square of the K-weighted signal from sample `from` on (the filters run from the start).
inline double kWeightedPower(const std::vector<float>& x, double rate, size_t from)
{
    Biquad shelf {}, highPass {};
    kWeighting(rate, shelf, highPass);
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double y = highPass.process(shelf.process(x[i]));
        if (i >= from)
        {
            sum += y * y;
            ++n;
        }
    }
    return n > 0 ? sum / (double) n : 0.0;
}

// Power spectrum with a four-term Blackman-Harris window (side lobes below -92 dB).
inline std::vector<double> lowLeakSpectrum(const std::vector<float>& x, size_t from, int order)
{
    const int size = 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<juce::dsp::Complex<float>> in((size_t) size), out((size_t) size);
    const double pi = 3.141592653589793;
    for (int i = 0; i < size; ++i)
    {
        const double t = 2.0 * pi * i / (size - 1);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2.0 * t) - 0.01168 * std::cos(3.0 * t);
        const size_t k = from + (size_t) i;
        in[(size_t) i] = { (float) (w * (k < x.size() ? x[k] : 0.0f)), 0.0f };
    }
    fft.perform(in.data(), out.data(), false);
    std::vector<double> p((size_t) size / 2 + 1);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = (double) std::norm(out[i]);
    return p;
}

// Energy of the bins below maxHz that lie more than `guard` bins from every harmonic of f0 (and DC),
// over the energy of all bins below maxHz.
inline double strayRatio(const std::vector<double>& spectrum, double rate, int order, double f0, double maxHz,
                         int guard)
{
    const double binHz = rate / (double) (1 << order);
    double stray = 0.0, total = 0.0;
    for (size_t i = 1; i < spectrum.size(); ++i)
    {
        const double hz = (double) i * binHz;
        if (hz > maxHz)
            break;
        total += spectrum[i];
        const double nearest = std::round(hz / f0) * f0; // 0 Hz counts as harmonic 0
        if (std::abs(hz - nearest) > guard * binHz)
            stray += spectrum[i];
    }
    return total > 0.0 ? stray / total : 0.0;
}

inline double noteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }
} // namespace sourcetest

#pragma once
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

// Test signals and block rendering shared by the filter and shaper tests.
namespace filtertest
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine(double hz, double sampleRate, int n, double amplitude = 0.5, double phase = 0.0)
{
    std::vector<float> x((std::size_t) n);
    for (int i = 0; i < n; ++i)
        x[(std::size_t) i] = (float) (amplitude * std::sin(2.0 * pi * hz * i / sampleRate + phase));
    return x;
}

// A naive saw from -amplitude to +amplitude (RMS amplitude / sqrt 3).
inline std::vector<float> saw(double hz, double sampleRate, int n, double amplitude = 0.5)
{
    std::vector<float> x((std::size_t) n);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        x[(std::size_t) i] = (float) (amplitude * (2.0 * phase - 1.0));
        phase += hz / sampleRate;
        if (phase >= 1.0)
            phase -= 1.0;
    }
    return x;
}

inline std::vector<float> noise(int n, double amplitude = 0.5, uint32_t seed = 12345u)
{
    std::vector<float> x((std::size_t) n);
    uint32_t s = seed;
    for (int i = 0; i < n; ++i)
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        x[(std::size_t) i] = (float) (amplitude * ((double) s / 2147483648.0 - 1.0));
    }
    return x;
}

inline std::vector<float> impulse(int n, float height = 1.0f)
{
    std::vector<float> x((std::size_t) n, 0.0f);
    if (n > 0)
        x[0] = height;
    return x;
}

// Runs `call(left, right, count)` over the buffers in control steps of `block` samples.
template <class Call>
void renderBlocks(std::vector<float>& left, std::vector<float>& right, Call&& call, int block = 32)
{
    const int n = (int) left.size();
    for (int start = 0; start < n; start += block)
    {
        const int count = n - start < block ? n - start : block;
        call(left.data() + start, right.data() + start, count);
    }
}

template <class Call>
void renderBlocks(std::vector<float>& mono, Call&& call, int block = 32)
{
    std::vector<float> unused(mono.size(), 0.0f);
    renderBlocks(mono, unused, call, block);
}

// Writes a slot's eight knob values: the given ones first, the rest 0.
inline void fillKnobs(float* k, std::initializer_list<float> values)
{
    int i = 0;
    for (float v : values)
        k[i++] = v;
    for (; i < 8; ++i)
        k[i] = 0.0f;
}

// Runs a shaper over a mono signal in control steps at full gain.
template <class Shaper>
std::vector<float> runShaper(Shaper& shaper, std::vector<float> x, const float* knobs, double rate, double levelHint)
{
    renderBlocks(x, [&](float* l, float* r, int n) { shaper.process(knobs, rate, l, r, n, 1.0f, 1.0f, 1, levelHint); });
    return x;
}

// Normalised knob position of a frequency on a 20 Hz .. 20 kHz exponential curve.
inline float cutoffKnob(double hz) { return (float) (std::log(hz / 20.0) / std::log(1000.0)); }

inline double mean(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double s = 0.0;
    for (std::size_t i = from; i < to; ++i)
        s += x[i];
    return s / (double) (to - from);
}
} // namespace filtertest

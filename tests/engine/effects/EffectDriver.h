#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

// Drives one effect the way the engine does: setup() at the start of every 32-sample control step,
// then processRange() over the pieces of the step, in place on two buffers.
namespace efxtest
{
constexpr int stepLength = 32;

struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo(size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
    size_t size() const { return left.size(); }
};

// Knob values for the six routed knobs of an effect slot.
struct Knobs
{
    float value[6] = { 0, 0, 0, 0, 0, 0 };
};

// Renders `io` in place from sample `from` to `to`, starting a control step at every multiple of 32
// counted from `from`. `split` > 0 cuts every step into pieces at that position (as events do).
template <typename Effect>
void run(Effect& fx, Stereo& io, const Knobs& knobs, double bpm = 120.0, size_t from = 0,
         size_t to = (size_t) -1, int split = 0, float fadeFrom = 1.0f, float fadeTo = 1.0f)
{
    if (to > io.size())
        to = io.size();
    for (size_t pos = from; pos < to; pos += stepLength)
    {
        fx.setup(knobs.value, bpm);
        const int n = (int) std::min<size_t>(stepLength, to - pos);
        int done = 0;
        while (done < n)
        {
            int c = n - done;
            if (split > 0 && done < split && split < n)
                c = split - done;
            fx.processRange(io.left.data() + pos + done, io.right.data() + pos + done, done, c, fadeFrom, fadeTo);
            done += c;
        }
    }
}

inline std::vector<float> noise(size_t n, float amp, uint32_t seed);

// Plays `program` twice: on a freshly prepared effect, and on one that first played `usedSeconds` of
// loud noise with `usedKnobs` and was then reset (the second run cut into pieces at `split`).
template <typename Effect>
void playFreshAndAfterReset(double rate, const Stereo& program, const Knobs& knobs, const Knobs& usedKnobs,
                            double usedSeconds, int split, Stereo& fresh, Stereo& afterReset)
{
    Effect a;
    a.prepare(rate);
    fresh = program;
    run(a, fresh, knobs);

    Effect b;
    b.prepare(rate);
    Stereo before((size_t) (rate * usedSeconds));
    before.left = noise(before.size(), 1.5f, 1);
    before.right = noise(before.size(), 1.5f, 2);
    run(b, before, usedKnobs);
    b.reset();
    afterReset = program;
    run(b, afterReset, knobs, 120.0, 0, (size_t) -1, split);
}

// Plays `soundSeconds` of noise and then `silenceSeconds` of silence into `fx`.
template <typename Effect>
void playThenFallSilent(Effect& fx, double rate, const Knobs& knobs, double soundSeconds, double silenceSeconds)
{
    Stereo sound((size_t) (rate * soundSeconds));
    sound.left = noise(sound.size(), 0.8f, 4);
    sound.right = sound.left;
    run(fx, sound, knobs);
    Stereo silence((size_t) (rate * silenceSeconds));
    run(fx, silence, knobs);
}

// Deterministic white noise in -amp..amp.
inline std::vector<float> noise(size_t n, float amp, uint32_t seed)
{
    std::vector<float> x(n);
    uint32_t s = seed ? seed : 1u;
    for (auto& v : x)
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        v = amp * (float) ((double) s / 2147483648.0 - 1.0);
    }
    return x;
}

inline std::vector<float> sine(size_t n, double hz, double sampleRate, float amp = 0.5f)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amp * (float) std::sin(2.0 * 3.14159265358979323846 * hz * (double) i / sampleRate);
    return x;
}

inline bool bitIdentical(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return false;
    return true;
}

inline double maxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double d = a.size() == b.size() ? 0.0 : 1e30;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        d = std::max(d, std::fabs((double) a[i] - b[i]));
    return d;
}

// Energy of x over [from, to).
inline double energy(const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        e += (double) x[i] * x[i];
    return e;
}

// Phase delay in samples of `y` against `x` at `hz` (both mostly sinusoidal there), from Goertzel
// correlations over [from, to).
inline double phaseDelay(const std::vector<float>& x, const std::vector<float>& y, double hz, double sampleRate,
                         size_t from, size_t to)
{
    const double w = 2.0 * 3.14159265358979323846 * hz / sampleRate;
    double xr = 0, xi = 0, yr = 0, yi = 0;
    for (size_t i = from; i < to; ++i)
    {
        const double c = std::cos(w * (double) i), s = std::sin(w * (double) i);
        xr += x[i] * c;
        xi -= x[i] * s;
        yr += y[i] * c;
        yi -= y[i] * s;
    }
    double d = std::atan2(xi, xr) - std::atan2(yi, yr);
    while (d < 0)
        d += 2.0 * 3.14159265358979323846;
    return d / w;
}
} // namespace efxtest

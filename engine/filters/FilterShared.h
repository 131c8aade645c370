#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

// Small pieces the filter and shaper modules share: cache checks, per-call ramps, the level
// correction of a tanh curve and the slow automatic gain control of the resonant filters.
namespace velt
{
// A cached set-up is recomputed when one of its inputs differs; a NaN always differs.
inline bool cacheDiffers(double value, double cached) { return !(value == cached); }

// The last input and result of a function of one number, so that voices with the same input (to the
// bit) share one computation of it: the same input gives the same result, whatever the function.
struct LastResult
{
    uint64_t inputBits = 0;
    bool valid = false;
    double output = 0.0;

    template <class Function>
    double of(double x, const Function& f)
    {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        if (!valid || bits != inputBits)
        {
            output = f(x);
            inputBits = bits;
            valid = true;
        }
        return output;
    }
};

// A value that moves linearly across one call: sample j (counted from 1) is start + j * step,
// so the last sample of the call holds the new value.
struct LinearRamp
{
    double start = 0.0;
    double step = 0.0;

    static LinearRamp between(double from, double to, int count) { return { from, (to - from) / (double) count }; }
    double at(int j) const { return start + (double) j * step; }
};

// The slot's crossfade gain for sample j counted from 1: it starts at fadeFrom on the first sample.
inline double fadeAt(float fadeFrom, float fadeTo, int j, int count)
{
    return (double) fadeFrom + ((double) fadeTo - (double) fadeFrom) * (double) (j - 1) / (double) count;
}

// The gain that brings tanh(gain * x) back to the RMS `level` of its input x, taking x as spread
// evenly over +-sqrt(3) * level. Silence (level below 1e-9) gives 1 / gain.
inline double tanhMakeup(double gain, double level)
{
    if (level < 1e-9)
        return 1.0 / gain;
    const double n = 1.7320508075688772 * gain * level;
    const double p = n < 0.001 ? n * n / 3.0 * (1.0 - 0.4 * n * n) : 1.0 - std::tanh(n) / n;
    const double root = p < 1e-30 ? 1e-15 : std::sqrt(p);
    return level / root;
}

// The longest call whose per-sample values are worked out once for both channels.
constexpr int tabledSamples = 32;

// Runs one call's channels with per-sample values they share. valuesAt(i) gives the values of
// sample i (counted from 0). A call of up to tabledSamples samples works them out once into a table
// and hands it to stereo(table) when there are two channels, else to channel(c, values) for each
// channel; a longer call lets each channel work them out itself through channel(c, valuesAt).
template <typename Values, typename ValuesAt, typename Stereo, typename Channel>
void runSharedValues(int count, int channels, const ValuesAt& valuesAt, const Stereo& stereo, const Channel& channel)
{
    if (count > tabledSamples)
    {
        for (int c = 0; c < channels; ++c)
            channel(c, valuesAt);
        return;
    }
    Values table[tabledSamples];
    for (int i = 0; i < count; ++i)
        table[i] = valuesAt(i);
    if (channels == 2)
    {
        stereo(static_cast<const Values*>(table));
        return;
    }
    for (int c = 0; c < channels; ++c)
        channel(c, [&](int i) -> const Values& { return table[i]; });
}

// Two loudness followers side by side, of a signal x (an input) and y (an output): each a one-pole
// low-pass whose difference to the signal lifts the highs by `shelf`, and the mean of the square of
// that, both with their own coefficients. V is a double, or a register of lanes (Lanes.h).
template <class V>
struct LoudnessFollowers
{
    V lowX, lowY, powerX, powerY;
    V lowCoef, shelf, powerCoef;

    __attribute__((always_inline)) void follow(V x, V y)
    {
        lowX += lowCoef * (x - lowX);
        lowY += lowCoef * (y - lowY);
        const V ex = x + shelf * (x - lowX);
        const V ey = y + shelf * (y - lowY);
        powerX += powerCoef * (ex * ex - powerX);
        powerY += powerCoef * (ey * ey - powerY);
    }
};

// Slow automatic gain control: follows the weighted power of a filter's input and of its mixed
// output and, once per call, moves a gain toward the square root of their ratio (x0.25..x4).
// Used by the Vowel Throat and the Comb, which hold it as their base so its fields sit in the record.
struct AutoGain
{
    double powIn = 0.0;
    double powOut = 0.0;
    double agc = -1.0;
    double agcFrom = 1.0;
    double agcTo = 1.0;
    double coefPow = 0.0;
    double coefLp = 0.0;
    double emph = 0.0;
    double lpIn[2] = { 0.0, 0.0 };
    double lpOut[2] = { 0.0, 0.0 };
    int fastCalls = 0;
    double coefFast = 0.0;
    double coefSlow = 0.0;
    double cacheRate2 = -1.0;
    int cacheChannels = -1;
    int cacheCount = -1;

    // A legato note change: forget the measured powers and track quickly for the next 80 ms.
    void noteChange()
    {
        powIn = 0.0;
        powOut = 0.0;
        fastCalls = -1;
    }

    // Start of a call: tracking coefficients, the fast phase and the gain ramp agcFrom..agcTo.
    void beginCall(double sampleRate, int channels, int count)
    {
        if (cacheDiffers(sampleRate, cacheRate2) || channels != cacheChannels || count != cacheCount)
        {
            coefSlow = 1.0 - std::exp(-(double) count / (0.05 * sampleRate));
            coefPow = 1.0 - std::exp(-1.0 / ((double) channels * 0.05 * sampleRate));
            coefLp = 1.0 - std::exp(-9424.77796076938 / sampleRate);
            emph = 0.5848931924611136;
            coefFast = 1.0 - std::exp(-(double) count / (0.008 * sampleRate));
            cacheRate2 = sampleRate;
            cacheChannels = channels;
            cacheCount = count;
        }
        if (fastCalls < 0)
            fastCalls = (int) std::ceil(0.08 * sampleRate / (double) count);

        const double ratio = (powIn + 1e-12) / (powOut + 1e-12);
        double target = std::sqrt(ratio);
        target = target < 0.25 ? 0.25 : (target > 4.0 ? 4.0 : target);
        if (!(target == target)) // a NaN power ratio holds the gain at 1
            target = 1.0;
        agcFrom = agc < 0.0 ? 1.0 : agc;
        if (fastCalls < 1)
        {
            agc = agcFrom + (target - agcFrom) * coefSlow;
        }
        else
        {
            fastCalls -= 1;
            agc = agcFrom + (target - agcFrom) * coefFast;
        }
        agcTo = agc;
    }

    // Measures one sample of channel c: x the filter's input, m its mixed output before the gain.
    void measure(int c, double x, double m)
    {
        lpIn[c] += coefLp * (x - lpIn[c]);
        lpOut[c] += coefLp * (m - lpOut[c]);
        const double eIn = x + emph * (x - lpIn[c]);
        const double eOut = m + emph * (m - lpOut[c]);
        powIn += coefPow * (eIn * eIn - powIn);
        powOut += coefPow * (eOut * eOut - powOut);
    }

    // The gain for sample j (counted from 1) of a call of `count` samples.
    double gainAt(int j, int count) const { return agcFrom + (agcTo - agcFrom) * (double) j / (double) count; }
};
} // namespace velt

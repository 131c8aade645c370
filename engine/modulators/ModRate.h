#pragma once
#include <cmath>
#include <limits>

namespace velt
{
// Knob positions reaching the modulators are normalised; NaN and anything below 0 count as 0.
inline double clampUnit(double x) { return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0; }
inline float clampUnit(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// A clock phase that is not a number in 0..1 (a non-finite rate reached it) restarts at 0.
inline double saneWrap(double phase)
{
    if (phase >= 1.0)
        phase -= std::floor(phase);
    return (phase >= 0.0 && phase < 1.0) ? phase : 0.0;
}

// The rate of a modulator clock from a free-rate knob and a Sync knob: Sync off gives
// 0.02 * 2000^rate hertz, a Sync step k >= 1 gives one cycle per syncBeats[k] beats.
double modulatorRateHz(float rateKnob, float syncKnob, double bpm);

// The cached rate of one clock: the two knob values and the tempo it came from, and the result.
// The "not computed" marks are NaN, which no input can equal (a NaN input never matches either).
struct RateCache
{
    float rateKnob = std::numeric_limits<float>::quiet_NaN();
    float syncKnob = std::numeric_limits<float>::quiet_NaN();
    double bpm = std::numeric_limits<double>::quiet_NaN();
    double rateHz = 0.0;

    double get(float rate, float sync, double tempo)
    {
        if (!(rate == rateKnob) || !(sync == syncKnob) || !(tempo == bpm))
        {
            rateHz = modulatorRateHz(rate, sync, tempo);
            rateKnob = rate;
            syncKnob = sync;
            bpm = tempo;
        }
        return rateHz;
    }

    void invalidate() { *this = RateCache{}; }
};
} // namespace velt

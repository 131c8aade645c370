/*
 * Turns a position in beats into one of four looping step values, with a half-cosine glide at the
 * start of a step. The position advances before it is read, so the value is that of the end of the
 * n samples.
 */
#include "engine/modulators/FourStep.h"
#include "engine/modulators/ModRate.h"
#include "engine/specs/ModuleSpecs.h"
#include <cmath>

namespace velt
{
double FourStep::step(const float* knobs, double& position, double sampleRate, double bpm, int n)
{
    int rateIndex = 0;
    // A NaN knob fails both tests and keeps index 0; 0.3 rounds to index 3.
    if (knobs[4] > 1.0f)
        rateIndex = stairRateCount - 1;
    else if (knobs[4] > 0.0f)
        rateIndex = (int) std::round((double) knobs[4] * 10.0);
    rateIndex = rateIndex < 0 ? 0 : (rateIndex > stairRateCount - 1 ? stairRateCount - 1 : rateIndex);
    const double stepBeats = stairRateBeats[rateIndex];

    position += (bpm * (double) n / 60.0) / sampleRate;
    if (!std::isfinite(position) || position < 0.0)
        position = 0.0; // a non-finite tempo must not leave the position stuck

    const double q = position / stepBeats;
    const double k = std::floor(q);
    const int i = (int) std::fmod(k, 4.0);
    const double f = q - k;

    auto stepValue = [knobs](int s) { return (-100.0 + 200.0 * clampUnit((double) knobs[s])) / 100.0; };
    const double value = stepValue(i);
    const double glide = clampUnit((double) knobs[5]);
    // The note's first step has no predecessor, hence k >= 1. With glide 0.5 and f 0.25 the result
    // is halfway between the two steps.
    if (glide > 0.0 && f < glide && k >= 1.0)
    {
        const double previous = stepValue((i + 3) % 4);
        return previous + (value - previous) * 0.5 * (1.0 - std::cos(M_PI * f / glide));
    }
    return value;
}
} // namespace velt

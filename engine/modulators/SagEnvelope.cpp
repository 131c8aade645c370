/*
 * Advances one voice's envelope by n samples per call, as a state machine whose timed stages move
 * the level from `from` towards a target along one shared curve. A call handles a single stage:
 * samples beyond its end are dropped and the next stage starts counting on the next call. A held
 * gate does not start it; idle stays at 0 until retrigger() sets stage 1.
 */
#include "engine/modulators/SagEnvelope.h"
#include "engine/modulators/ModRate.h"
#include "engine/specs/ModuleSpecs.h"
#include <cmath>

namespace velt
{
namespace
{
struct Shape
{
    double c;
    double denominator;

    // Near zero curve the exponential form would approach 0/0, so both members switch to a
    // straight line at the same limit.
    explicit Shape(double curve) : c(curve), denominator(std::fabs(curve) >= 0.001 ? std::exp(curve) - 1.0 : 0.0) {}

    double operator()(double x) const { return std::fabs(c) >= 0.001 ? (std::exp(c * x) - 1.0) / denominator : x; }
};

// Stage length in samples from a time knob through its curve (milliseconds).
double stageSamples(int knob, float value, double sampleRate)
{
    const double ms = knobPhysical(slumpworksSpec().knobs[knob], (double) value);
    return ms * 0.001 * sampleRate;
}
} // namespace

double SagEnvelope::step(const float* knobs, bool gate, double sampleRate, int n)
{
    const double sustain = clampUnit((double) knobs[2]);
    // Knob 0.5 gives c = 0, a straight line; knob 1 gives c = 6, where half the stage time covers
    // only about 5% of the way.
    const Shape shape((clampUnit((double) knobs[4]) * 200.0 - 100.0) * 6.0 / 100.0);

    // Release starts from the present level, so letting go mid-attack causes no jump. Stage 4 is
    // excluded because re-entering it would reset the count on every call.
    if (!gate && stage != 0 && stage != 4)
    {
        stage = 4;
        from = level;
        samples = 0.0;
        progress = 0.0;
    }

    switch (stage)
    {
        case 1:
        {
            const double t = stageSamples(0, knobs[0], sampleRate);
            samples += (double) n;
            // A stage of zero length ends here, before the division by t.
            if (t <= samples)
            {
                level = 1.0;
                stage = 2;
                from = 1.0;
                samples = 0.0;
                progress = 0.0;
            }
            else
            {
                progress = samples / t;
                level = from + shape(progress) * (1.0 - from);
            }
            break;
        }
        case 2:
        {
            const double t = stageSamples(1, knobs[1], sampleRate);
            samples += (double) n;
            if (t <= samples)
            {
                level = sustain;
                stage = 3;
                samples = 0.0;
                progress = 0.0;
            }
            else
            {
                progress = samples / t;
                level = from + shape(progress) * (sustain - from);
            }
            break;
        }
        case 3: level = sustain; break;
        case 4:
        {
            const double t = stageSamples(3, knobs[3], sampleRate);
            samples += (double) n;
            if (t <= samples)
            {
                level = 0.0;
                stage = 0;
                samples = 0.0;
                progress = 0.0;
            }
            else
            {
                progress = samples / t;
                level = (1.0 - shape(progress)) * from;
            }
            break;
        }
        default: level = 0.0; break;
    }
    return level;
}
} // namespace velt

/*
 * Computes one voice's low-frequency oscillator by choosing a phase, then shaping it and scaling
 * it by the fade-in gain. The own clock moves only when the shared phase is not used, while the
 * fade time advances in both cases.
 */
#include "engine/modulators/SwingArm.h"
#include <cmath>

namespace velt
{
double SwingArm::step(const float* knobs, double sampleRate, double bpm, int n, Rng& rng, const double* sharedPhase,
                      LastResult* sine)
{
    const double shapeKnob = clampUnit((double) knobs[0]);
    const int shape = (int) std::round(shapeKnob * 4.0);
    const double fadeKnob = clampUnit((double) knobs[4]);
    // Squaring gives finer control of short fades: knob 0.5 means 1.25 seconds, knob 1 means 5.
    const double fadeSeconds = fadeKnob * fadeKnob * 5000.0 / 1000.0;

    double p;
    if (isFree(knobs[3]) && sharedPhase != nullptr)
    {
        // No random step is drawn on this path, so the random shape holds its last value.
        p = *sharedPhase;
    }
    else
    {
        const double hz = rate.get(knobs[1], knobs[2], bpm);
        phase += hz * (double) n / sampleRate;
        // One draw per call, however many cycles n samples spanned.
        if (phase >= 1.0)
        {
            phase -= std::floor(phase);
            value = (double) rng.draw();
        }
        phase = saneWrap(phase);
        p = phase;
    }

    elapsed += (double) n / sampleRate;
    const double g = fadeSeconds <= 0.0 ? 1.0 : std::fmin(1.0, elapsed / fadeSeconds);

    switch (shape)
    {
        case 0:
        {
            const auto sin = [](double a) { return std::sin(a); };
            return g * (sine != nullptr ? sine->of(2.0 * M_PI * p, sin) : sin(2.0 * M_PI * p));
        }
        case 1:
            if (p < 0.25)
                return g * 4.0 * p;
            if (p < 0.75)
                return g * (2.0 - 4.0 * p);
            return g * (4.0 * p - 4.0);
        case 2: return g * (1.0 - 2.0 * p);
        case 3: return p < 0.5 ? g : -g;
        default: return g * value;
    }
}
} // namespace velt

/*
 * Produces smoothed random values from a wrapping clock, using one routine for both the shared
 * generator and the per-voice one. The voice version then crossfades its own value with the shared
 * one.
 */
#include "engine/modulators/WobbleBox.h"
#include <cmath>

namespace velt
{
namespace
{
double wobbleAdvance(Rng& rng, double& phase, double& previous, double& current, double rateHz, double smooth,
                     double sampleRate, int n)
{
    phase += rateHz * (double) n / sampleRate;
    if (phase >= 1.0)
    {
        // The old target must be saved before the draw, since the blend starts from it.
        previous = current;
        phase -= std::floor(phase);
        current = (double) rng.draw();
    }
    phase = saneWrap(phase);
    // Testing smooth first also keeps the division below from seeing zero.
    if (smooth <= 0.0 || phase >= smooth)
        return current;
    return previous + (current - previous) * 0.5 * (1.0 - std::cos(M_PI * phase / smooth));
}
} // namespace

double WobbleClock::advance(double rateHz, double smooth, double sampleRate, int n)
{
    return wobbleAdvance(rng, phase, previous, current, rateHz, smooth, sampleRate, n);
}

double WobbleBox::step(const float* knobs, double sampleRate, double bpm, int n, double shared)
{
    const double hz = rate.get(knobs[0], knobs[2], bpm);
    const double own =
        wobbleAdvance(rng, phase, previous, current, hz, clampUnit((double) knobs[1]), sampleRate, n);
    const double spread = clampUnit((double) knobs[3]);
    // Spread 0 gives all voices the same shared value, but the own clock still runs.
    return shared * (1.0 - spread) + spread * own;
}

void WobbleBox::reseed(uint64_t key)
{
    rng.seedFromKey(key);
    previous = (double) rng.draw();
    current = (double) rng.draw();
    phase = 0.0;
}
} // namespace velt

#pragma once
#include "engine/Rng.h"
#include "engine/filters/FilterShared.h"
#include "engine/modulators/ModRate.h"

namespace velt
{
// Low-frequency oscillator of a modulator slot, one record per voice: sine, triangle, saw, square
// or random steps, on its own clock restarted by each note (Retrig Note) or on the engine's shared
// clock (Free), growing in over the Fade time after the note start.
// Knobs: 0 Shape, 1 Rate, 2 Sync, 3 Retrig, 4 Fade, 5 Phase.
struct SwingArm
{
    double phase = 0.0;   // own clock, 0..1
    double value = 0.0;   // the current random step
    double elapsed = 0.0; // seconds since the note started, for the fade-in
    RateCache rate;       // Rate and Sync knobs and tempo of `rate.rateHz`

    // Advances by n samples and returns the output (-1..1 times the fade-in gain). `rng` draws the
    // random steps of the own clock; `sharedPhase` is the slot's free-running phase for a voice on
    // Free, otherwise null.
    // `sine`, when given, keeps the last sine taken, which the voices of a slot share when their
    // phases are equal.
    double step(const float* knobs, double sampleRate, double bpm, int n, Rng& rng, const double* sharedPhase,
                LastResult* sine = nullptr);

    // A note start or slot reset: the phase from the Phase knob (0..1), a new random step, no fade yet.
    void restart(double startPhase, float randomValue)
    {
        phase = clampUnit(startPhase);
        value = randomValue;
        elapsed = 0.0;
    }

    // Retrig is on Free for this knob value (a shared phase is then used).
    static bool isFree(float retrigKnob) { return !(std::round((double) retrigKnob) > 0.5); }
};
} // namespace velt

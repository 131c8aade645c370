#pragma once
#include "engine/Rng.h"
#include "engine/modulators/ModRate.h"

namespace velt
{
// The random clock the Wobble Box runs per voice and once per slot for all voices: at each
// throw the previous target is kept and a new one drawn; Smooth blends between them with a
// half cosine over that share of the period.
struct WobbleClock
{
    Rng rng;
    double phase = 0.0;    // 0..1
    double previous = 0.0; // the last two thrown values
    double current = 0.0;

    // Advances by n samples at `rateHz` and returns the smoothed value for smoothing `smooth`.
    double advance(double rateHz, double smooth, double sampleRate, int n);
};

// Smoothed random generator of a modulator slot, one record per voice, mixed with the slot's
// shared generator by Spread. Knobs: 0 Rate, 1 Smooth, 2 Sync, 3 Spread.
struct WobbleBox
{
    Rng rng;
    double phase = 0.0;
    double previous = 0.0;
    double current = 0.0;
    RateCache rate;

    // Advances by n samples; `shared` is the slot's shared value of this control step.
    double step(const float* knobs, double sampleRate, double bpm, int n, double shared);

    // A note start or slot reset: the generator seeded from `key`, its first two draws as the
    // previous and current values, phase 0.
    void reseed(uint64_t key);
};
} // namespace velt

#pragma once
#include <cstdint>

namespace velt
{
// Curved ADSR envelope of a modulator slot, one record per voice; output 0..1.
// Knobs: 0 Attack, 1 Decay, 2 Sustain, 3 Release, 4 Curve.
struct SagEnvelope
{
    uint32_t stage = 0;     // 0 idle, 1 attack, 2 decay, 3 sustain, 4 release
    double level = 0.0;     // the output
    double from = 0.0;      // level the stage started at
    double samples = 0.0;   // samples since the stage started
    double progress = 0.0;  // 0..1 within the stage

    // Advances by n samples; `gate` is the voice's key flag. Returns the level.
    double step(const float* knobs, bool gate, double sampleRate, int n);

    // A note start: the attack restarts from the present level.
    void retrigger()
    {
        stage = 1;
        from = level;
        samples = 0.0;
        progress = 0.0;
    }
};
} // namespace velt

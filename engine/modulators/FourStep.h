#pragma once

namespace velt
{
// Four-step sequence of a modulator slot, locked to the tempo. Its only state is the voice's
// position in beats since the note started. Knobs: 0..3 the step values, 4 Rate, 5 Glide.
struct FourStep
{
    // Advances `position` (beats) by n samples at `bpm` and returns the value (-1..1).
    static double step(const float* knobs, double& position, double sampleRate, double bpm, int n);
};
} // namespace velt

#pragma once
#include <cstdint>

namespace velt
{
// Two-operator phase modulation: a sine modulator at a ratio of the note, optionally fed back
// into itself, bends the phase of a sine carrier. The index decays after the note start and is
// limited so that the sidebands never fold back into the audible band. Mono output.
struct TwoCog
{
    double carrierPhase = 0.0;
    double modPhase = 0.0;
    float modHistory[2] = { 0.0f, 0.0f }; // newest first
    double envelope = 1.0;
    double lastIndex = -1.0;
    double lastFeedback = -1.0;
    float lastLevel = -1.0f;
    double cachedNote = -1e9;
    double cachedFreq = 0.0;
    double cachedDecayMs = -1.0;
    double cachedRate = 0.0;
    double decayFactor = 1.0;
    int32_t cachedCount = 0;
    double power = 0.0;

    // Adds `count` samples into both buffers; always returns false (mono).
    bool render(const float* knobs, double pitch, double sampleRate, float* outL, float* outR, int count,
                float fadeFrom, float fadeTo);
};
} // namespace velt

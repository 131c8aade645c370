#pragma once
#include "engine/filters/FilterShared.h"

#include <cstdint>

namespace velt
{
// Saw Pit: a band-limited oscillator morphing saw -> square (with pulse width) -> triangle, played
// as one to seven detuned unison copies spread across the stereo field, with a sine one octave below.
// One record per voice and source slot, held by value; the default initialisers are the initial state.
struct SawPit
{
    double phase[7] = {};          // phase of each unison copy, cycles
    double subPhase = 0.0;         // phase of the sub sine, cycles
    double cachedNote = -1e9;      // note the increments were computed for
    double cachedDetune = -1.0;    // detune (cents) the increments were computed for
    double cachedRate = 0.0;       // sample rate the increments were computed for
    int32_t cachedVoices = 0;      // unison count the pans and increments were computed for
    double inc[7] = {};            // phase increment per sample of each copy, at most 0.49
    double period[7] = {};         // samples per cycle of each copy
    float gainL[7] = {};
    float gainR[7] = {};
    double ratio[7] = {};          // pitch ratio of each copy to the note
    int32_t ratioVoices = 0;       // unison count the ratios were computed for
    double ratioDetune = -1.0;     // detune (cents) the ratios were computed for
    double subInc = 0.0;           // phase increment of the sub sine, at most 0.49
    float lastLevel = -1.0f;       // Level at the end of the previous call; negative: none
    float lastSub = -1.0f;         // sub gain of the previous call; negative: none
    float lastNorm = -1.0f;        // loudness normalisation of the previous call; negative: none
    double power = 0.0;            // mean-square estimate of the last call's output
    double normShape = -1.0;       // shape the width and normalisation were computed for; negative: none
    double normWidth = -1.0;       // width knob (0..1) the width and normalisation were computed for
    double width = 0.5;            // pulse width for normWidth
    float shapeNorm = 1.0f;        // loudness normalisation for normShape and normWidth
    LastResult subTurnSin;         // the sine and cosine of the sub's turn per sample, kept while the
    LastResult subTurnCos;         // note holds

    // Adds `count` (1..32) samples into outL/outR; knobs are the slot's eight normalised values.
    // Returns true when the unison count is above 1 (left and right differ).
    bool render(const float* knobs, double pitch, double sampleRate, float* outL, float* outR, int count,
                float fadeFrom, float fadeTo);
};
} // namespace velt

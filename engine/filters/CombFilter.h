#pragma once
#include "engine/filters/FilterShared.h"

#include <cstdint>

namespace velt
{
// Tuned feedback comb: a fractional delay line read with four-point Hermite interpolation, a one-pole
// damping low-pass and a soft limit inside the loop, tuned so that the resonance falls on the note
// (or, with negative feedback, on its odd harmonics). The automatic gain control of the AutoGain
// base keeps the loudness. The two delay lines belong to the engine and are passed in with every
// call. One record per voice and filter slot; the default member values are the initial state
// (the engine zero-fills the lines along with it, see reset).
struct CombFilter : AutoGain
{
    int32_t writePos = 0;
    double damp[2] = { 0.0, 0.0 };
    double delayPrev = -1.0;
    double fbPrev = 0.0;
    double cPrev = 0.0;
    double inPrev = 0.0;
    double mixPrev = 0.0;
    float cacheTune = -1.0f;
    float cacheFb = -1.0f;
    float cacheDamp = -1.0f;
    float cacheKey = -1.0f;
    double cachePitch = -1e9;
    double cacheRate = -1.0;
    double delay = 3.0;
    double fb = 0.0;
    double c = 1.0;
    double inGain = 1.0;
    double dampMul = 1.0;
    float dampKnob = -1.0f;

    // Knobs: Tune, Feedback, Damping, Key, Mix (normalised). `pitch` in semitones (60 = middle C).
    // lineLeft and lineRight are this voice and slot's two delay lines of lineLength samples.
    void process(const float* knobs, double pitch, double sampleRate, float* left, float* right, int count,
                 float* lineLeft, float* lineRight, int lineLength, float fadeFrom, float fadeTo, bool wetOnly,
                 int channels);

    // Back to the initial state with both lines zero-filled (module change or a fresh note).
    void reset(float* lineLeft, float* lineRight, int lineLength);

    // The line's value at a fractional position, taken modulo the length (negative positions wrap).
    static double hermite(const float* line, int length, double position);

    // Fills out[0..n-1] with the reads of samples first .. first + n - 1 (counted from 1) of a call
    // that starts writing at writePos with the delay ramp `delayRamp`: the position of sample j is
    // writePos + j - 1 - delay(j). Equal to per-sample reads while those samples are already written.
    static void readAhead(const float* line, int length, int writePos, const LinearRamp& delayRamp, int first, int n,
                          double* out);

private:
    void tune(const float* knobs, double pitch, double sampleRate);
};
} // namespace velt

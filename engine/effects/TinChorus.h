#pragma once
#include <cstdint>
#include <vector>

namespace velt
{
// Stereo chorus of an effect slot: each channel reads its own short delay line whose delay a sine
// oscillator moves between 7 and 11 ms, the two oscillators apart by the Width knob; the delayed copy
// passes a one-pole low-pass and is blended with the dry signal. Knobs: 0 Rate, 1 Depth, 2 Width,
// 3 Tone, 4 Mix. The engine calls setup() once per 32-sample control step and processRange() for the
// pieces of that step, in order; the lines are sized by prepare() off the audio thread.
struct TinChorus
{
    std::vector<float> lineL, lineR; // the two delay lines, `length` samples each
    int32_t length = 0;              // samples per line; 0 until prepared (the signal then passes unchanged)
    int32_t writePos = 0;            // next write index
    int32_t silentRun = 0;           // consecutive silent input samples written (silent line once >= length)
    int32_t filled = 0;              // samples written since the last reset, at most `length`
    double phase = 0.0;              // oscillator phase, 0..1
    double toneL = 0.0, toneR = 0.0; // low-pass states
    double mixLast = -1.0;           // Mix of the previous step; negative: none
    float toneKnobSeen = -1.0f;      // Tone knob the tone coefficient was computed from
    float rateKnobSeen = -1.0f;      // Rate knob `rateHz` was computed from
    double rateSampleRate = 0.0;     // sample rate the tone coefficient was computed for
    double toneCoef = 0.0;           // 1 - exp(-2 pi fc / sampleRate)
    double rateHz = 0.0;
    double phaseSeen = -1.0;         // phase the cached sines belong to; negative: none
    double widthSeen = 0.0;          // width (radians) of the cached sines
    double sinL = 0.0, sinR = 0.0;   // sin(2 pi phase) and sin(2 pi phase + width) at `phaseSeen`
    double delayEndL = -1.0, delayEndR = -1.0; // delays (samples) at the end of the step; negative: none
    double delayStartL = 0.0, delayStartR = 0.0;
    double delaySlopeL = 0.0, delaySlopeR = 0.0; // delay change per sample across the step
    double mixFrom = 0.0, mixTo = 0.0;
    double stepToneCoef = 0.0;
    double warmStart = 0.0, warmSpan = 0.0; // 11 ms and 5 ms in samples
    double stepFraction = 1.0 / 32.0;
    int32_t stepWritePos = 0, stepFilled = 0; // `writePos` and `filled` at the start of the step
    double sampleRate = 48000.0;              // rate the lines were sized for

    // Sizes both lines for the rate (may allocate) and clears the running state.
    void prepare(double rate);
    // Zeroes the lines and puts the running state back to its start; never allocates.
    void reset();
    // Per-step set-up from the slot's six knob values (0..1); the tempo is not used.
    void setup(const float* knobs, double bpm);
    // Processes samples `start`..`start + count - 1` of the step in place.
    void processRange(float* left, float* right, int start, int count, float fadeFrom, float fadeTo);
};
} // namespace velt

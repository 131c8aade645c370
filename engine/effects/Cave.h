#pragma once
#include <cstdint>
#include <limits>
#include <vector>

namespace qzfx
{
// Base delays of the eight feedback lines and of the four input diffusers (0 and 1 on the left
// input, 2 and 3 on the right), in ms.
extern const double caveLineMs[8];
extern const double caveDiffuseMs[4];

// The engine's per-step request to the reverb.
struct CaveSettings
{
    double size = 0.5;    // 0..1
    double decay = 2.0;   // seconds to fall 60 dB
    double damping = 0.4; // 0..1
    double mix = 0.25;    // 0..1
};

// Stereo reverb of an effect slot, a feedback delay network: each input passes two all-pass
// diffusers and feeds four of eight modulated delay lines; each line is damped by a one-pole
// low-pass and scaled for the decay time, and the eight outputs are mixed by an orthonormal
// Hadamard matrix and written back. Knobs: 0 Size, 1 Decay, 2 Damping, 3 Mix. The engine calls
// setup() once per 32-sample control step and processRange() for the pieces of that step, in order;
// prepare() sizes the memories off the audio thread.
struct CaveCore
{
    static constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<float> lines[8];     // the delay lines
    std::vector<float> diffusers[4]; // the all-pass delays
    int32_t lineLength = 0;          // samples per line; 0 until prepared (the core then does nothing)
    int32_t writePos = 0;            // next write index of the lines
    int32_t diffuserLength[4] = { 1, 1, 1, 1 };
    int32_t diffuserPos[4] = { 0, 0, 0, 0 };
    double dampState[8] = {};
    double lfoPhase[8] = { 0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875 };
    double sampleRate = 48000.0;     // rate the memories were sized for
    int64_t silentRun = 0;           // consecutive samples of silent input and silent reverb
    bool clean = true;               // lines, diffusers and damping states are known to be zero
    double delayStart[8] = {};       // read delay (samples) at the step start
    double delayStep[8] = {};        // read delay change per sample of the step
    double lineGain[8] = {};         // decay gain of each line for this step
    double dryGain[2] = { 1.0, 1.0 };
    double wetGain[2] = { 0.0, 0.0 };
    double rampStep = 1.0 / 32.0;
    double lastScale = -1.0;         // previous step's size scale; negative: none
    double lastMix = -1.0;           // previous step's Mix; negative: none
    double lineDelay[8] = { -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0 }; // slewed delays; negative: none
    double dampPole[8] = {};
    double oldGain[8] = {};          // gains and poles of the previous setting, when ramping
    double oldPole[8] = {};
    bool ramping = false;
    double lastDecay = -1.0;         // previous step's decay and treble hold; negative: none
    double lastHold = -1.0;
    double interpTrim = 1.0;         // interpolation correction for the rate (1 at 48000 Hz)
    float cachedDecayKnob = -1.0f;   // Decay knob `decaySeconds` was computed from; negative: none
    double decaySeconds = 2.0;
    // sin(2 pi x) of each line's oscillator at the phase x of the last step's end, before the wrap to
    // 0..1; NaN: none. The next step starts at that phase unless it wrapped.
    double lfoSinPhase[8] = { nan, nan, nan, nan, nan, nan, nan, nan };
    double lfoSin[8] = {};
    double trebleCos = 0.5;          // cos(2 pi 8000 / sampleRate)
    // Samples written to the lines since they were last wiped, at most `lineLength`. Older positions
    // read as zero, so a wipe does not have to clear the lines at once.
    int32_t written = 0;
    // How the eight lines are computed: in the widest lanes the processor offers, two at a time in
    // SSE2 lanes, or one at a time. All three give the same values; tests compare them.
    enum class Lanes : uint8_t { best, pairs, single };
    Lanes lanes = Lanes::best;

    // Sizes and zeroes the memories for the rate (may allocate) and clears the running state.
    void prepare(double rate);
    // Empties the memories and puts the running state back to its start; never allocates.
    void reset();
    // Per-step set-up from the slot's knob values (0..1); the tempo is not used.
    void setup(const float* knobs, double bpm);
    // Computes this step's line delays, gains, damping and mix.
    void beginStep(const CaveSettings& settings, int stepLength);
    // Processes samples `start`..`start + count - 1` of the step in place.
    void processRange(float* left, float* right, int start, int count, float fadeFrom, float fadeTo);

    // Mean power response at angular frequency w of the four-tap Catmull-Rom interpolator over 32
    // evenly spaced fractions.
    static double interpolatorPower(double w);

private:
    void wipe();
};
} // namespace qzfx

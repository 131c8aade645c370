#pragma once
#include <cstdint>
#include <limits>

namespace velt
{
// A string model: a delay line one period long, closed through a one-pole damping low-pass, a
// first-order allpass for the fraction of a sample and a loop gain for the decay time, excited by
// a pluck (one period of filtered noise with its lowest harmonics given their expected strength),
// a bow or a breath, then coloured by a wooden body of three resonators. Mono output.
// The delay memory is owned by the engine; each call receives this voice's and slot's slice.
struct WirePit
{
    uint32_t writeIndex = 0;
    int32_t delayInt = 0; // 0: not chosen yet
    double lastAllpass = 0.0;
    double lastGain = 0.0;
    bool hasLast = false;
    double loopState = 0.0;
    double apIn = 0.0, apOut = 0.0;
    double noiseState = 0.0;
    double bowEnv = 0.0;
    int32_t burstLeft = 0;
    int32_t harmonics = 0;
    bool excitePending = false;
    double corrA[6] = {}, corrB[6] = {};
    double rotCos[6] = {}, rotSin[6] = {};
    double oscCos[6] = {}, oscSin[6] = {};
    double bodyS1[3] = {}, bodyS2[3] = {};
    uint32_t rng = 0x2545f491u;
    double cachedNote = -1e9;
    double cachedRate = 0.0;
    double period = 0.0;
    double omega = 0.0;
    double allpassCoef = 0.0;
    double loopGain = 0.0;
    double bowGain = 0.0;
    double lastBowGain = 0.0;
    double loopPole = 0.0;
    double exciteCoef = 0.0;
    double exciteAmp = 0.0;
    double injectGain = 0.0;
    float cachedDamping = -1.0f, cachedBrightness = -1.0f, cachedDecay = -1.0f;
    double bodyCoef[3][3] = { { 1.0, 0.0, 0.0 }, { 1.0, 0.0, 0.0 }, { 1.0, 0.0, 0.0 } };
    double bodyGain[3] = {};
    double bodyRate = 0.0;
    float lastLevel = -1.0f;
    float lastBody = -1.0f;
    // The body mix's cosine and sine at the last Body setting they were worked out for (NaN: none).
    double trigBody = std::numeric_limits<double>::quiet_NaN();
    double trigCos = 1.0, trigSin = 0.0;
    double power = 0.0;

    // Adds `count` samples into both buffers; always returns false (mono). `line` is this string's
    // memory of `lineLen` samples; without memory the call adds nothing. `gate` is the voice's held flag.
    bool render(const float* knobs, double pitch, double sampleRate, float* line, int lineLen, bool gate,
                float* outL, float* outR, int count, float fadeFrom, float fadeTo);

    // Readies this step's settings as render does first, and tells whether its render would start a
    // pluck: a pending excitation in pluck mode.
    bool pluckDue(const float* knobs, double pitch, double sampleRate, const float* line, int lineLen, int count);
    // Starts the plucks of `count` strings (at most maxPlucks) at once, their bursts rehearsed side by
    // side in the widest lanes, each to the bit as its own render would start it.
    static constexpr int maxPlucks = 16;
    static void startPlucks(WirePit* const* pits, int count);

private:
    int settle(const float* knobs, double pitch, double sampleRate, int lineLen);
    void setUp(double note, double sampleRate, int lineLen, float damping, float brightness, float decay);
    void setUpBody(double sampleRate);
    void startPluck();
};
} // namespace velt

#pragma once
#include <limits>

namespace velt
{
// tanh saturation in its antiderivative (anti-aliased) form with drive, an input bias for even
// harmonics, a tone low-pass after the curve, a 5 Hz DC blocker, level compensation from the
// engine's level hint and a dry/wet mix. One record per voice; the default member values are the
// initial state.
struct KettleDrive
{
    double xPrev[2] = { 0.0, 0.0 };
    double fPrev[2] = { 0.0, 0.0 };
    double toneState[2] = { 0.0, 0.0 };
    double tonePrev[2] = { 0.0, 0.0 };
    double dcState[2] = { 0.0, 0.0 };
    // The set-up's inputs, each piece worked out again only when its own inputs change; NaN: not yet.
    float cachedDrive = std::numeric_limits<float>::quiet_NaN();
    float cachedBias = std::numeric_limits<float>::quiet_NaN();
    float cachedTone = std::numeric_limits<float>::quiet_NaN();
    double cachedRate = std::numeric_limits<double>::quiet_NaN();
    double cachedToneRate = std::numeric_limits<double>::quiet_NaN();
    double driveGain = 1.0;
    double makeup = 1.0;
    double bias = 0.0;
    double tanhBias = 0.0;
    double toneCoef = 1.0;
    double dcPole = 0.0;
    double cachedHint = std::numeric_limits<double>::quiet_NaN();
    double lastDrive = -1.0;
    double lastMakeup = -1.0;
    double lastMix = -1.0;
    double lastBias = 0.0;
    double lastTanhBias = 0.0;
    bool hasLastBias = false;

    // Knobs: Drive, Bias, Tone, Mix (normalised). Processes bufL, and bufR too when channels is 2.
    void process(const float* knobs, double sampleRate, float* bufL, float* bufR, int count, float fadeFrom,
                 float fadeTo, int channels, double levelHint);
};
} // namespace velt

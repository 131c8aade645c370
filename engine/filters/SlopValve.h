#pragma once
#include <limits>

namespace velt
{
// Twelve-decibel state-variable filter (low-pass, band-pass, high-pass, notch) with key tracking and
// an optional tanh drive in front, anti-aliased through its antiderivative and brought back to the
// level of the input. One record per voice and filter slot; the default member values are the
// initial state.
struct SlopValve
{
    // Set up once per call and read by the sample loop.
    struct Coeffs
    {
        double a1 = 0.0, a2 = 0.0, a3 = 0.0;
        double da1 = 0.0, da2 = 0.0, da3 = 0.0;
        double k = 2.0;
        double gain0 = 1.0, dGain = 0.0;
        double makeup0 = 1.0, dMakeup = 0.0;
        double mix0 = 0.0, dMix = 0.0;
        float fadeFrom = 1.0f, fadeTo = 1.0f;
    };

    // One channel's curve history: the previous driven input and its log cosh.
    struct Adaa
    {
        double prevIn = 0.0;
        double prevF = 0.0;
    };

    double ic1[2] = { 0.0, 0.0 };
    double ic2[2] = { 0.0, 0.0 };
    double gPrev = -1.0;
    double gainPrev = -1.0;
    double makeupPrev = -1.0;
    double mixPrev = -1.0;
    float cacheDrive = std::numeric_limits<float>::quiet_NaN();
    double gain = 1.0;
    double makeup = 1.0;
    double mix = 0.0;
    double cacheLevel = -1.0;
    double adaaIn[2] = { 0.0, 0.0 };
    double adaaOut[2] = { 0.0, 0.0 };
    double lastIn[2] = { 0.0, 0.0 };
    bool driveWasOn = false;
    // Set-up pieces kept until their own inputs change; NaN: not worked out yet.
    float cutoffSeen = std::numeric_limits<float>::quiet_NaN();
    double baseCutoff = 0.0;
    float keySeen = std::numeric_limits<float>::quiet_NaN();
    double keyPitchSeen = std::numeric_limits<double>::quiet_NaN();
    double keyFactor = 1.0;
    double fcSeen = std::numeric_limits<double>::quiet_NaN();
    double fcRateSeen = std::numeric_limits<double>::quiet_NaN();
    double warped = 0.0;

    // Knobs: Cutoff, Resonance, Mode, Key, Drive (normalised). `pitch` in semitones (60 = middle C).
    void process(const float* knobs, double pitch, double sampleRate, float* left, float* right, int count,
                 float fadeFrom, float fadeTo, bool wetOnly, int channels, double levelHint);
};
} // namespace velt

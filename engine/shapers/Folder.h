#pragma once
#include <cstdint>
#include <limits>

namespace velt
{
// Wavefolder: gain and offset into a fold that blends sharp triangle folds with round sine folds,
// anti-aliased through its antiderivative, with an analytic makeup and centre from the level hint,
// a 5 Hz DC blocker and a slow loudness trim toward the dry signal. One record per voice; the
// default member values are the initial state.
struct Folder
{
    double foldIn[2] = { 0.0, 0.0 };
    double foldIntegral[2] = { 0.0, 0.0 };
    double dcIn[2] = { 0.0, 0.0 };
    double dcOut[2] = { 0.0, 0.0 };
    double dryPower = 0.0;
    double wetPower = 0.0;
    double lastTrim = -1.0;
    double dryLow[2] = { 0.0, 0.0 };
    double wetLow[2] = { 0.0, 0.0 };
    double lastDrive = -1.0;
    double lastBias = 0.0;
    double lastSmooth = 0.0;
    double lastMakeup = -1.0;
    double lastCentre = 0.0;
    double lastMix = -1.0;
    float cachedFold = -1.0f;
    float cachedSymmetry = -1.0f;
    float cachedSmooth = -1.0f;
    double cachedHint = -1.0;
    double drive = 1.0;
    double makeup = 1.0;
    double centre = 0.0;
    double cachedRate = -1.0;
    double dcCoef = 0.0;
    double followCoef = 0.0;
    double lowCoef = 0.0;
    double shelfGain = 0.0;
    int32_t cachedChannels = -1;
    // The Fold knob the drive was computed for (NaN: none yet).
    float driveFold = std::numeric_limits<float>::quiet_NaN();

    // Knobs: Fold, Symmetry, Smooth, Mix (normalised). Processes left, and right too when channels is 2.
    void process(const float* knobs, double sampleRate, float* left, float* right, int count, float fadeFrom,
                 float fadeTo, int channels, double levelHint);

    // The Folders of several voices in one pass, each voice's samples and state to the bit what
    // process gives it: one count (at most 32) and one fade for all, each voice's own knobs, buffers,
    // channel count and level hint. The voices run side by side in the lanes of the widest registers.
    static void processGroup(Folder* const* folders, const float* const* knobs, double sampleRate,
                             float* const* left, float* const* right, const int* channels,
                             const double* levelHint, int voices, int count, float fadeFrom, float fadeTo);

    // The fold f(u) and its antiderivative F(u) for a Smooth s (0 triangle folds, 1 sine folds).
    static double fold(double u, double s);
    static double foldAntiderivative(double u, double s);
};
} // namespace velt

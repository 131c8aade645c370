#pragma once
#include <cstdint>
#include <vector>

namespace velt
{
// What the Hiss Box needs that depends only on the sample rate: the gains that make every noise
// colour equally loud (K-weighted power), the brown and bright constants, a 24 kHz band limit for
// high rates and the loudness of the tuned resonance per resonance frequency and strength.
// One per engine; build() runs at prepare time (it allocates), the audio thread only reads.
struct HissTables
{
    static constexpr int colourSteps = 128;
    static constexpr int weightPoints = 2048;
    static constexpr int resColumns = 65;
    static constexpr int resValues = 5;

    double colourNorm[colourSteps + 1] = {};
    double kWeight[weightPoints + 1] = {};
    double rate = 0.0;
    double brownPole = 0.0;
    double brownGain = 0.0;
    int32_t stride = 1;
    bool bandLimit = false;
    double limitG = 0.0;
    double limitCoef[4][3] = {};
    std::vector<double> resTable;
    int32_t resRows = 0;
    double resLowOctave = 4.0;

    // Makes the tables valid for `sampleRate`.
    void build(double sampleRate);
    // Everything except the rate correction of colourNorm and the resonance table.
    void buildBase(double sampleRate);

    // Colour weights of the brown, white and bright components for colour c (clamped to 0..1).
    static void colourWeights(double c, double& wb, double& ww, double& wr);
    // K-weighting power at angular frequency w (radians per sample), read from kWeight.
    double weightAt(double w) const;
};
} // namespace velt

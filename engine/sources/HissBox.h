#pragma once
#include <cstdint>

namespace velt
{
struct HissTables;

// Noise source: Colour morphs brown rumble through white hiss to bright fizz, Dust adds crackle
// and Resonance blends in a band-pass tuned to the note plus Tune. Colour and Resonance keep the
// K-weighted loudness constant. Mono output.
struct HissBox
{
    uint32_t rng = 0x2545f491u;
    uint32_t dustRng = 0x2545f491u;
    double brownState = 0.0;
    double whiteHist[4] = {}; // newest first
    double resS1 = 0.0, resS2 = 0.0;
    double click = 0.0;
    double limitState[4][2] = {};
    // colourGain, dryMix, resMix, resGain, resA1, resA2, resA3, resDamp of the previous call.
    double lastSet[8] = { -1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };
    float cachedColour = -1.0f, cachedTune = -1.0f, cachedRes = -1.0f;
    double cachedNote = -1e9;
    double cachedRate = 0.0;
    double colourGain = 0.0;
    double dryMix = 0.0, resMix = 0.0;
    double resGain = 0.0;
    double resDamp = 1.0;
    double resA1 = 0.0, resA2 = 0.0, resA3 = 0.0;
    float lastLevel = -1.0f;
    double power = 0.0;

    // Adds `count` samples into both buffers; always returns false (mono). `tables` must have been
    // built for this sample rate; unbuilt tables add nothing.
    bool render(const float* knobs, double pitch, double sampleRate, const HissTables& tables, float* outL,
                float* outR, int count, float fadeFrom, float fadeTo);

private:
    void setUp(const HissTables& tables, float colour, float tune, float res, double note, double sampleRate);
};
} // namespace velt

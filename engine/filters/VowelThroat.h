#pragma once
#include "engine/filters/FilterShared.h"

namespace velt
{
// Formant filter: three resonant band-passes in parallel, placed and weighted after a table of five
// vowels and morphed between neighbours, scaled by Size and sharpened by Resonance. A static gain
// estimate and the slow automatic gain control (the AutoGain base) keep the loudness of the input.
// One record per voice and filter slot; the default member values are the initial state.
struct VowelThroat : AutoGain
{
    // Formant frequency (Hz), level (dB) and bandwidth (Hz) of vowels A, E, I, O, U.
    struct FormantTable
    {
        double frequency[5][3];
        double level[5][3];
        double bandwidth[5][3];
    };
    static const FormantTable formant;

    double s1[2][3] = {};
    double s2[2][3] = {};
    double a1Cur[3] = {}, a2Cur[3] = {}, a3Cur[3] = {}, kCur[3] = {}, ampCur[3] = {};
    double normCur = 1.0;
    double mixCur = 0.0;
    bool started = false;
    float cacheVowel = -1.0f;
    float cacheSize = -1.0f;
    float cacheRes = -1.0f;
    double cacheRate = -1.0;
    double a1[3] = {}, a2[3] = {}, a3[3] = {}, k[3] = {}, amp[3] = {};
    double norm = 1.0;
    double t1[2] = { 0.0, 0.0 };
    double t2[2] = { 0.0, 0.0 };
    double hiA1 = 0.0, hiA2 = 0.0, hiA3 = 0.0;
    bool hiOn = false;
    // The loudness weighting's two sections for the rate weightRate (negative: none yet).
    double weightHigh[5] = {};
    double weightShelf[5] = {};
    double weightRate = -1.0;

    // Knobs: Vowel, Size, Resonance, Mix (normalised). `pitch` and `levelHint` are not used.
    void process(const float* knobs, double pitch, double sampleRate, float* left, float* right, int count,
                 float fadeFrom, float fadeTo, bool wetOnly, int channels, double levelHint);

    // The Vowel Throats of several voices in one pass, each voice's samples and state to the bit what
    // process gives it: one count (at most 32), fade and wet-only flag for all, each voice's own knobs,
    // buffers and channel count. The voices run side by side in the lanes of the widest registers.
    static void processGroup(VowelThroat* const* throats, const float* const* knobs, double sampleRate,
                             float* const* left, float* const* right, const int* channels, int voices, int count,
                             float fadeFrom, float fadeTo, bool wetOnly);

    // The coefficients for the Vowel, Size and Resonance knobs at a rate.
    void setUp(const float* knobs, double sampleRate);
};
} // namespace velt

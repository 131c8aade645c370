#pragma once

namespace velt
{
// Four-stage transistor-ladder low-pass with resonance feedback solved without a unit delay and a
// tanh curve at the ladder's input. 24 dB (fourth stage) or 12 dB (second stage) output; past a
// Resonance of about 87% the loop sings at the cutoff. One record per voice and filter slot; the
// default member values are the initial state.
struct Ladder
{
    double stage[2][4] = { { 0.0, 0.0, 0.0, 0.0 }, { 0.0, 0.0, 0.0, 0.0 } };
    double gPrev = -1.0;
    double kPrev = -1.0;
    double gainPrev = -1.0;
    double outPrev = -1.0;

    // Drive cache: inputs and results.
    float cacheRes = -1.0f;
    float cacheDrive = -1.0f;
    double cacheRate = -1.0;
    double cacheLevel = -1.0;
    double gain = 0.3;
    double outGain = 1.0;

    // Cutoff cache: inputs and result.
    float cacheCutoff = -1.0f;
    float cacheKey = -1.0f;
    double cachePitch = -1e9;
    double cacheRate2 = -1.0;
    double g = 0.0;

    // Key tracking cache: inputs and result.
    float keyFactorKey = -1.0f;
    double keyFactorPitch = -1e9;
    double keyFactor = 1.0;

    // Knobs: Cutoff, Resonance, Drive, Key, Slope (normalised). `pitch` in semitones (60 = middle C).
    void process(const float* knobs, double pitch, double sampleRate, float* left, float* right, int count,
                 float fadeFrom, float fadeTo, bool wetOnly, int channels, double levelHint);

    // The Ladders of several stereo voices in one pass: the same as calling process on each (channels
    // 2, the same fades and wet-only flag), to the bit, with two voices' channels in each AVX register
    // where the processor has AVX.
    static void processStereoGroup(Ladder* const* ladders, const float* const* knobs, const double* pitch,
                                   double sampleRate, float* const* left, float* const* right, int voices,
                                   int count, float fadeFrom, float fadeTo, bool wetOnly, const double* levelHint);
};
} // namespace velt

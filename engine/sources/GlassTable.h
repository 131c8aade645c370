#pragma once
#include <cstdint>

namespace velt
{
// Wavetable oscillator over the Glass Table waves: Table picks a family, Position crossfades its
// eight waves, Warp and Amount bend how the cycle is read (Bend, Mirror, Sync), and one to seven
// copies spread in pitch and across the stereo field. Each call picks the band-limit level whose
// harmonics stay below the aliasing limit, crossfading over one call when it changes.
struct GlassTable
{
    double phase[7] = {};
    int32_t lastMip = -1;
    float lastWarpGain = -1.0f;
    float lastPosition = -1.0f;
    float lastAmount = -1.0f;
    float lastLevel = -1.0f;
    double power = 0.0;
    double cachedNote = -1e9;
    double cachedRate = 0.0;
    double baseFreq = 0.0;
    uint32_t cachedVoices = 0;
    double inc[7] = {};
    double ratio[7] = {};
    float gainL[7] = {};
    float gainR[7] = {};
    // The warp loudness and the mode and Amount it was computed for (-1: none yet).
    int32_t warpGainMode = -1;
    float warpGainAmount = 0.0f;
    double warpGainCached = 1.0;

    // Adds `count` (0..32) samples into the buffers; returns true when the copies are spread in
    // stereo (more than one copy).
    bool render(const float* knobs, double pitch, double sampleRate, float* outL, float* outR, int count,
                float fadeFrom, float fadeTo);

    // The Glass Tables of several voices in one pass, each voice's samples and state to the bit what
    // render gives it: one count and one fade for all, each voice's own knobs, pitch and buffers;
    // stereo[v] receives render's result. The unison copies of the voices run side by side in the
    // lanes of the widest registers.
    static void renderGroup(GlassTable* const* tables, const float* const* knobs, const double* pitch,
                            double sampleRate, float* const* outL, float* const* outR, bool* stereo, int voices,
                            int count, float fadeFrom, float fadeTo);
};
} // namespace velt

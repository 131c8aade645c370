#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velt
{
// Every wave the Glass Table plays: eight families of eight waves, each wave stored as ten
// single-cycle tables of falling bandwidth (512 harmonics down to a pure sine), every wave scaled
// to the K-weighted loudness of a saw at 220 Hz, plus a half-sine table for the Sync warp.
// One per process, built on first use (prepare time), read-only afterwards.
struct MothTables
{
    static constexpr int families = 8;
    static constexpr int wavesPerFamily = 8;
    static constexpr int levels = 10;
    static constexpr int maxHarmonic = 512;

    int32_t levelSize[levels];
    int32_t levelOffset[levels];
    int32_t waveStride;
    std::vector<float> samples;  // wave block (family * 8 + wave) * waveStride
    std::vector<float> halfSine; // sin(j * pi / 1024), j = 0..1024

    MothTables();
    ~MothTables();
    MothTables(const MothTables&) = delete;
    MothTables& operator=(const MothTables&) = delete;

    static const MothTables& get();

    // Cosine and sine amplitudes of harmonics 1..512 (index = harmonic, index 0 stays 0) of the
    // wave at `position` (0..1) of `family` (0..7; any other number gives the last family).
    static void spectrum(int family, double position, std::vector<double>& cosAmp, std::vector<double>& sinAmp);

    // The K-weighted power of a spectrum at 220 Hz, 48 kHz (harmonics below 20 kHz), as the loudness
    // scaling uses it; the reference is a band-limited saw.
    static double weightedPower(const std::vector<double>& cosAmp, const std::vector<double>& sinAmp);
    static double referencePower();

    // Level k's table of one wave (levelSize[k] + 1 samples, the last repeating the first).
    const float* table(int family, int wave, int level) const
    {
        return samples.data() + (std::size_t) (family * wavesPerFamily + wave) * (std::size_t) waveStride + (std::size_t) levelOffset[level];
    }
};
} // namespace velt

#pragma once

namespace velt
{
// The sine table both Two-Cog oscillators read, and the table that limits how much feedback the
// modulator may take before its own harmonics fold back. Built once per process on first use.
struct SprockleSine
{
    static constexpr int sineSize = 4096;
    static constexpr int limitSize = 512;

    // sin(2*pi*j/4096), j = 0..4096; the last entry repeats the start of the cycle.
    float sine[sineSize + 1];
    // 1/cosh(u) where u - tanh(u) = 1e-4 * 100000^(j/511).
    double fbLimit[limitSize];

    SprockleSine();

    static const SprockleSine& get();
};
} // namespace velt

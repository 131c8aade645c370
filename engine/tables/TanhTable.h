#pragma once

namespace velt
{
// tanh sampled at 1/128 steps over 0..8 (plus one guard entry), read with linear interpolation.
// Built once per process on first use; prepareToPlay touches it so the audio thread only reads it.
struct TanhTable
{
    static constexpr int size = 1026;
    static constexpr double pointsPerUnit = 128.0;

    double entry[size] = {};

    static const TanhTable& get();

    // tanh(u) from the table; inputs beyond +-8 give +-tanh(8).
    double lookup(double u) const
    {
        double z = pointsPerUnit * (u < 0.0 ? -u : u);
        if (!(z < 1024.0)) // also catches NaN, which would otherwise index anywhere
            z = 1024.0;
        const int i = (int) z;
        const double y = entry[i] + (z - (double) i) * (entry[i + 1] - entry[i]);
        return u < 0.0 ? -y : y;
    }
};
} // namespace velt

/*
 * Fills both tables in the constructor, which the first get() call runs; later calls return the
 * same object.
 */
#include "engine/tables/SprockleSine.h"

#include <cmath>

namespace velt
{
SprockleSine::SprockleSine()
{
    const double twoPi = 6.283185307179586;
    for (auto& v : sine)
        v = 0.0f;
    for (auto& v : fbLimit)
        v = 0.0;

    for (int j = 1; j <= sineSize; ++j)
        sine[j] = (float) std::sin(twoPi * j / sineSize);

    for (int j = 0; j < limitSize; ++j)
    {
        const double target = 1e-4 * std::pow(100000.0, j / 511.0);
        double lo = 0.0, hi = 60.0;
        for (int i = 0; i < 200; ++i)
        {
            // u - tanh(u) rises with u, so halving the bracket closes in on the root. The largest
            // target is 10, met near u = 11, well inside 0..60.
            const double mid = (lo + hi) / 2.0;
            if (mid - std::tanh(mid) < target)
                lo = mid;
            else
                hi = mid;
        }
        const double u = (lo + hi) / 2.0;
        fbLimit[j] = 1.0 / std::cosh(u);
    }
}

const SprockleSine& SprockleSine::get()
{
    static const SprockleSine s;
    return s;
}
} // namespace velt

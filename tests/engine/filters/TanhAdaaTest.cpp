#include "engine/filters/SlopValve.h"
#include "engine/filters/TanhAdaa.h"
#include "engine/shapers/KettleDrive.h"
#include "engine/tables/BlepTables.h"

#include "FilterTestSignals.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace filtertest;

namespace
{
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// Arguments of every kind the drives see: small and large, beyond the table's end, repeated and
// held (the tanh of the mean), signed zeros and non-finite values.
std::vector<double> arguments()
{
    std::vector<double> u;
    const std::vector<float> n = noise(300, 1.0, 777u);
    for (int i = 0; i < 300; ++i)
    {
        const double scale = i % 5 == 0 ? 20.0 : (i % 5 == 1 ? 0.01 : 3.0);
        u.push_back(scale * (double) n[(size_t) i]);
        if (i % 7 == 0)
            u.push_back(u.back());
        if (i % 11 == 0)
            u.push_back(u.back() + 1e-9);
    }
    // Held inputs: a bias alone, then silence, then the bias again.
    for (double v : { 0.3, 0.3, 0.3, 0.3, 0.3, 0.0, 0.0, 0.0, 0.3, 0.3, 0.3 })
        u.push_back(v);
    for (double v : { 0.0, -0.0, 15.999999, 16.0, -16.0, 1e300, std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 0.5 })
        u.push_back(v);
    return u;
}
} // namespace

// The run, in every length around its 32-argument pieces and its four- and two-lane steps, gives
// what adaaTanh gives one argument at a time, to the bit.
TEST(TanhAdaa, RunMatchesTheSingleArgumentForm)
{
    const std::vector<double> u = arguments();
    for (int length : { 1, 2, 3, 4, 5, 6, 7, 31, 32, 33, 64, 65, (int) u.size() })
    {
        double prevIn = 0.25, prevF = velt::logCosh(0.25);
        double xPrev = prevIn, fPrev = prevF;
        std::vector<double> x((size_t) length + 1), t((size_t) length);
        for (size_t start = 0; start + (size_t) length <= u.size(); start += (size_t) length)
        {
            std::copy(u.begin() + (std::ptrdiff_t) start, u.begin() + (std::ptrdiff_t) (start + (size_t) length),
                      x.begin() + 1);
            velt::adaaTanhRun(x.data(), t.data(), length, prevIn, prevF);
            for (int i = 0; i < length; ++i)
            {
                const double arg = u[start + (size_t) i];
                const double expected = velt::adaaTanh(arg, xPrev, fPrev);
                ASSERT_TRUE(sameBits(t[(size_t) i], expected)) << "length " << length << " at " << start + (size_t) i;
                xPrev = arg;
                fPrev = velt::logCosh(arg);
            }
            ASSERT_TRUE(sameBits(prevIn, xPrev));
            ASSERT_TRUE(sameBits(prevF, fPrev));
        }
    }
}

// A stereo call runs both channels side by side; each must come out as a mono call of that
// channel alone would make it, for every mode, drive on and off, wet only or faded.
TEST(TanhAdaa, StereoDrivesMatchTheirMonoCalls)
{
    const int n = 400;
    const std::vector<float> left = saw(110.0, 48000.0, n, 0.8), right = noise(n, 0.3, 99u);
    for (int mode = 0; mode < 4; ++mode)
        for (float drive : { 0.0f, 0.1f, 1.0f })
            for (bool wetOnly : { false, true })
            {
                velt::SlopValve stereo, monoL, monoR;
                velt::KettleDrive kettle, kettleL, kettleR;
                std::vector<float> l = left, r = right, ml = left, mr = right, kl = left, kr = right, kml = left,
                                   kmr = right;
                float knobs[8] = { 0.6f, 0.7f, (float) mode / 3.0f, 0.5f, drive, 0.0f, 0.0f, 0.0f };
                int at = 0;
                for (int call = 0; at < n; ++call)
                {
                    const int count = std::min(n - at, call % 3 == 0 ? 32 : (call % 3 == 1 ? 7 : 45));
                    knobs[0] = 0.3f + 0.01f * (float) call; // moving cutoff and drive ramps
                    knobs[4] = drive * (1.0f - 0.02f * (float) (call % 4));
                    const float fadeTo = wetOnly ? 1.0f : 0.5f;
                    const double hint = 0.1 + 0.01 * call;
                    stereo.process(knobs, 48.0, 48000.0, l.data() + at, r.data() + at, count, 1.0f, fadeTo, wetOnly, 2, hint);
                    monoL.process(knobs, 48.0, 48000.0, ml.data() + at, nullptr, count, 1.0f, fadeTo, wetOnly, 1, hint);
                    monoR.process(knobs, 48.0, 48000.0, mr.data() + at, nullptr, count, 1.0f, fadeTo, wetOnly, 1, hint);
                    kettle.process(knobs, 48000.0, kl.data() + at, kr.data() + at, count, 1.0f, fadeTo, 2, hint);
                    kettleL.process(knobs, 48000.0, kml.data() + at, nullptr, count, 1.0f, fadeTo, 1, hint);
                    kettleR.process(knobs, 48000.0, kmr.data() + at, nullptr, count, 1.0f, fadeTo, 1, hint);
                    at += count;
                }
                ASSERT_EQ(0, std::memcmp(l.data(), ml.data(), sizeof(float) * (size_t) n)) << mode << " " << drive;
                ASSERT_EQ(0, std::memcmp(r.data(), mr.data(), sizeof(float) * (size_t) n)) << mode << " " << drive;
                ASSERT_EQ(0, std::memcmp(kl.data(), kml.data(), sizeof(float) * (size_t) n)) << drive;
                ASSERT_EQ(0, std::memcmp(kr.data(), kmr.data(), sizeof(float) * (size_t) n)) << drive;
            }
}

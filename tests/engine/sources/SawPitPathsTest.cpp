#include "engine/sources/SawPit.h"
#include "engine/tables/BlepTables.h"
#include "support/LanePaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The plain saw and the whole control step have loops of their own; these tests hold them against
// the general loops, which render every other shape and call length.
namespace
{
struct Take
{
    std::vector<float> left, right;
};

// Renders `samples` with the given shape knob, in calls whose lengths cycle through `calls`.
Take render(float shape, int copies, double pitch, double rate, const std::vector<int>& calls, int samples)
{
    const float knobs[8] = {shape, 0.5f, 0.5f, 0.5f, (float) (copies - 1) / 6.0f, 0.55f, 0.4f, 1.0f};
    velt::SawPit osc;
    Take t;
    t.left.assign((std::size_t) samples + 32, 0.0f);
    t.right.assign((std::size_t) samples + 32, 0.0f);
    for (int pos = 0, c = 0; pos < samples; ++c)
    {
        const int n = std::min(calls[(std::size_t) c % calls.size()], samples - pos);
        osc.render(knobs, pitch, rate, t.left.data() + pos, t.right.data() + pos, n, 1.0f, 1.0f);
        pos += n;
    }
    t.left.resize((std::size_t) samples);
    t.right.resize((std::size_t) samples);
    return t;
}

double largestDifference(const Take& a, const Take& b)
{
    double d = 0.0;
    for (std::size_t m = 0; m < a.left.size(); ++m)
    {
        d = std::max(d, (double) std::abs(a.left[m] - b.left[m]));
        d = std::max(d, (double) std::abs(a.right[m] - b.right[m]));
    }
    return d;
}

// Periods from about 1.6 samples to about 1500, around the 18 samples where the saw's long-period
// loop takes over, at two rates.
const double pitches[] = {20.0, 45.0, 69.0, 90.0, 98.0, 100.0, 102.0, 110.0, 123.0, 130.0};
const double rates[] = {44100.0, 96000.0};

TEST(SawPitPaths, PlainSawMatchesTheGeneralLoops)
{
    // A shape just off the saw adds a pulse of weight 2e-7: the general loops render it, and the
    // output may differ from the plain saw's by about that much.
    for (double rate : rates)
        for (double pitch : pitches)
            for (int copies : {1, 3, 7})
            {
                const std::vector<int> steps = {32};
                const Take saw = render(0.0f, copies, pitch, rate, steps, 4000);
                const Take near = render(1e-7f, copies, pitch, rate, steps, 4000);
                EXPECT_LT(largestDifference(saw, near), 2e-5) << rate << " " << pitch << " " << copies;
                EXPECT_GT(*std::max_element(saw.left.begin(), saw.left.end()), 0.3f);
            }
}

TEST(SawPitPaths, ShortCallsMatchWholeSteps)
{
    // Calls of other lengths take the general loops. With steady knobs the split changes only how
    // a straight stretch advances the phase (by N increments at once), a rounding-level difference.
    const std::vector<int> whole = {32};
    const std::vector<int> split = {7, 32, 1, 25, 2, 30, 16, 31, 3};
    for (float shape : {0.0f, 0.3f, 0.75f, 1.0f})
        for (double pitch : pitches)
        {
            const Take a = render(shape, 3, pitch, 48000.0, whole, 3000);
            const Take b = render(shape, 3, pitch, 48000.0, split, 3000);
            EXPECT_LT(largestDifference(a, b), 1e-4) << shape << " " << pitch;
        }
}

TEST(SawPitPaths, StepFractionsAreTheDivisions)
{
    const velt::RampIndex& t = velt::RampIndex::get();
    for (int count = 1; count <= velt::RampIndex::maxCount; ++count)
        for (int m = 0; m <= velt::RampIndex::maxCount; ++m)
        {
            EXPECT_EQ(t.fraction[count][m], (double) m / count);
            EXPECT_EQ(t.fractionFloat[count][m], (float) m / (float) count);
        }
    for (int i = 0; i < velt::RampIndex::size; ++i)
        EXPECT_EQ(t.r[i], (float) i);
}
} // namespace

// Every instruction set renders the same samples to the bit: each shape, one to seven copies, short
// calls and whole steps, low and high notes.
TEST(SawPitPaths, EveryInstructionSetGivesTheSameSamples)
{
    for (const float shape : { 0.0f, 0.3f, 0.5f, 0.8f })
        for (const int copies : { 1, 3, 7 })
            for (const double pitch : { 28.0, 64.0, 100.0 })
            {
                std::vector<Take> takes;
                murktest::onEveryLanePath([&](velt::LanePath) {
                    takes.push_back(render(shape, copies, pitch, 48000.0, { 32, 32, 7, 25, 32, 1, 31 }, 4000));
                });
                for (const Take& t : takes)
                {
                    ASSERT_EQ(t.left, takes[0].left) << shape << " " << copies << " " << pitch;
                    ASSERT_EQ(t.right, takes[0].right) << shape << " " << copies << " " << pitch;
                }
            }
}

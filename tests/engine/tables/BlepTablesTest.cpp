/*
 * Checks the band-limited step and ramp tables, the residual functions that go with them, and the
 * log-cosh table behind the antialiased tanh. Raw entries are held to values that symmetry fixes,
 * and the residuals are sampled inside, at and beyond a window of -8 to 8. The 4096 table steps
 * span those 16 units, so index i stands for d = (i - 2048) / 256.
 */
#include "engine/tables/BlepTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
TEST(BlepTables, StepEndsAndAntisymmetry)
{
    const velt::BlepTables& t = velt::BlepTables::get();
    EXPECT_EQ(t.step[0], 0.0);
    EXPECT_EQ(t.step[2048], 0.5);
    EXPECT_EQ(t.step[4096], 1.0);
    // The entry past the end repeats the last one, so reading the pair i and i + 1 still works at
    // i = 4096.
    EXPECT_EQ(t.step[4097], t.step[4096]);
    EXPECT_EQ(t.ramp[4097], t.ramp[4096]);
    for (int i = 0; i <= 4096; ++i)
        ASSERT_NEAR(t.step[i] + t.step[4096 - i], 1.0, 1e-15) << i;
    // The ringing of a low-pass at 0.9 of Nyquist peaks next to the jump (about 8%) and dies away
    // towards the ends of the window.
    for (int i = 0; i <= 4096; ++i)
    {
        ASSERT_GT(t.step[i], -0.1);
        ASSERT_LT(t.step[i], 1.1);
    }
    // Indexes 512, 1024 and 3072 lie at d = -6, -4 and 4, hence the tighter bound on the first.
    EXPECT_LT(std::abs(t.step[512]), 0.002);
    EXPECT_LT(t.step[1024], 0.05);
    EXPECT_GT(t.step[3072], 0.95);
}

TEST(BlepTables, RampIntegratesToEight)
{
    const velt::BlepTables& t = velt::BlepTables::get();
    EXPECT_EQ(t.ramp[0], 0.0);
    // Antisymmetry makes the step average one half, and 16 units times 0.5 is 8. That equals
    // max(d, 0) at the right end, so the ramp residual closes at zero there.
    EXPECT_NEAR(t.ramp[4096], 8.0, 1e-9);
    // Half way the ramp has gathered the integral of the lower, nearly-zero half of the step.
    EXPECT_NEAR(t.ramp[2048], velt::rampResidual(0.0), 1e-15);
    EXPECT_LT(std::abs(t.ramp[2048]), 0.2);
}

TEST(BlepTables, StepResidualJumpsByOneAtZero)
{
    // The residual is the smooth step minus the hard one, and d = 0 counts as after the jump: 0.5
    // - 0 just before it, 0.5 - 1 = -0.5 at zero itself.
    EXPECT_NEAR(velt::stepResidual(-1e-9), 0.5, 1e-6);
    EXPECT_NEAR(velt::stepResidual(0.0), -0.5, 1e-15);
    EXPECT_NEAR(velt::stepResidual(1e-9), -0.5, 1e-6);
    // Residuals fade out towards the ends of the window.
    EXPECT_LT(std::abs(velt::stepResidual(7.999)), 1e-4);
    EXPECT_LT(std::abs(velt::stepResidual(-7.999)), 1e-4);
    EXPECT_LT(std::abs(velt::rampResidual(7.999)), 1e-4);
    EXPECT_LT(std::abs(velt::rampResidual(-7.999)), 1e-4);
    // Odd around the jump.
    for (double d : {0.1, 0.5, 1.3, 3.75, 6.2})
        EXPECT_NEAR(velt::stepResidual(d), -velt::stepResidual(-d), 1e-12) << d;
}

TEST(BlepTables, RampResidualIsContinuousAtZero)
{
    EXPECT_NEAR(velt::rampResidual(1e-7), velt::rampResidual(-1e-7), 1e-6);
    // Even around the corner: the band-limited ramp minus max(d, 0) is symmetric.
    for (double d : {0.2, 1.0, 2.5, 5.0})
        EXPECT_NEAR(velt::rampResidual(d), velt::rampResidual(-d), 1e-9) << d;
}

TEST(BlepTables, ResidualsOutsideTheWindowAreZero)
{
    // Both ends count as outside. NaN fails every ordered comparison and 1e300 fits no integer
    // index, so such input must be turned away before an index is computed.
    for (double d : {-8.0, 8.0, -100.0, 1e300, std::nan(""), (double) INFINITY, (double) -INFINITY})
    {
        EXPECT_EQ(velt::stepResidual(d), 0.0) << d;
        EXPECT_EQ(velt::rampResidual(d), 0.0) << d;
    }
}

TEST(BlepTables, RampIndexHoldsZeroToThirtyOne)
{
    const velt::RampIndex& r = velt::RampIndex::get();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(r.r[i], (float) i);
}

TEST(LogCoshTable, MatchesLogCosh)
{
    EXPECT_EQ(velt::logCosh(0.0), 0.0);
    for (double x = -20.0; x <= 20.0; x += 0.0371)
    {
        const double exact = std::abs(x) - std::log(2.0) + std::log1p(std::exp(-2.0 * std::abs(x)));
        ASSERT_NEAR(velt::logCosh(x), exact, 1e-10) << x;
        ASSERT_EQ(velt::logCosh(x), velt::logCosh(-x)) << x;
    }
    // From 16 on the log1p term, about 1.3e-14 there, is left out, so the result must equal the
    // straight line exactly.
    for (double x : {16.0, 17.5, 100.0, -16.0, -1e6})
        EXPECT_EQ(velt::logCosh(x), std::abs(x) - 0.6931471805599453) << x;
}

TEST(LogCoshTable, AdaaTanh)
{
    for (double x : {-3.0, -0.2, 0.0, 0.7, 5.0})
    {
        EXPECT_NEAR(velt::adaaTanh(x, x, velt::logCosh(x)), std::tanh(x), 1e-15);
        // A plain difference quotient fails for tiny steps: a table error of 1e-10 over 5e-7 would
        // already be 2e-4. The result must be tanh at the midpoint instead, and at x itself when
        // the step is zero.
        EXPECT_NEAR(velt::adaaTanh(x + 5e-7, x, velt::logCosh(x)), std::tanh(x + 2.5e-7), 1e-12);
    }
    // A large step gives the mean slope of log cosh, always within -1..1.
    const double a = -2.0, b = 3.0;
    EXPECT_NEAR(velt::adaaTanh(b, a, velt::logCosh(a)), (velt::logCosh(b) - velt::logCosh(a)) / (b - a), 1e-15);
    for (double x = -30.0; x <= 30.0; x += 1.7)
        for (double xp = -30.0; xp <= 30.0; xp += 2.3)
        {
            const double y = velt::adaaTanh(x, xp, velt::logCosh(xp));
            ASSERT_GE(y, -1.0 - 1e-12);
            ASSERT_LE(y, 1.0 + 1e-12);
        }
}

TEST(BlepTables, AccessorsAgreeAcrossThreads)
{
    std::vector<const void*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] {
            // Each thread writes only its own slot of a vector sized beforehand, so no lock is
            // needed.
            seen[(size_t) i] = (i % 2 == 0) ? (const void*) &velt::BlepTables::get()
                                             : (const void*) &velt::LogCoshTable::get();
        });
    for (auto& t : threads)
        t.join();
    // Even slots must match slot 0 and odd ones slot 1, as the two tables have different
    // addresses.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(seen[(size_t) i], seen[(size_t) (i % 2)]);
}
} // namespace

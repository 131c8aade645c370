#include "engine/Rng.h"
#include <gtest/gtest.h>
#include <cmath>

TEST(Rng, XorshiftSequenceAndBipolarRange)
{
    velt::Rng r;
    EXPECT_EQ(r.state, 0x2545F491u);
    // The fixed state of Mod 1's shared generator and its bipolar value.
    EXPECT_NEAR(velt::Rng::bipolar(0xEDEB2919u), 0.8587390184402466, 1e-7);
    for (int i = 0; i < 100000; ++i)
    {
        const float v = r.draw();
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
    }
    // The largest state rounds to exactly +1 in single precision: users must clamp.
    EXPECT_EQ(velt::Rng::bipolar(0xFFFFFFFFu), 1.0f);
}

TEST(Rng, SeedFromKeyNeverZero)
{
    velt::Rng r;
    for (uint64_t k = 0; k < 1000; ++k)
    {
        r.seedFromKey(k);
        EXPECT_NE(r.state, 0u);
    }
}

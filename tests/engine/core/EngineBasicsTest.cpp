#include "support/EngineHarness.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

using murktest::EngineHarness;

class EngineRates : public ::testing::TestWithParam<double>
{
};

TEST_P(EngineRates, SawNoteSoundsAndEndsAfterRelease)
{
    EngineHarness h(GetParam());
    murktest::useSawRack(h);
    h.snap();
    const auto out = h.playNote(57, 1.0f, h.samples(0.3), h.samples(1.0));
    ASSERT_TRUE(murktest::allFinite(out.left));
    const std::size_t from = (std::size_t) h.samples(0.1), to = (std::size_t) h.samples(0.3);
    EXPECT_GT(murktest::rms(out.left, from, to), 0.02);
    EXPECT_NEAR(murktest::estimateFrequency(out.left, h.rate(), 50.0, 1000.0, from, to), 220.0, 2.0);
    // Release 250 ms (-40 dB at 250 ms, the 1e-5 end about 620 ms after the key-up).
    EXPECT_EQ(murktest::peak(out.left, out.size() - 1000), 0.0);
    EXPECT_FALSE(h.engine().voices[0].active);
}

INSTANTIATE_TEST_SUITE_P(Rates, EngineRates, ::testing::Values(44100.0, 48000.0, 96000.0));

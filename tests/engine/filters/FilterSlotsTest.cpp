// The filters and shapers played through the engine's slots, serial and parallel.
#include "support/EngineHarness.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

namespace
{
constexpr int shaperSlot = 3, filter1 = 4, filter2 = 5;
}

TEST(FilterSlots, EveryFilterAndShaperPlaysAcrossTheKeyboard)
{
    for (double rate : { 44100.0, 96000.0 })
        for (int routing : { 0, 1 })
            for (int filter = 1; filter <= 4; ++filter)
            {
                murktest::EngineHarness h(rate);
                murktest::useSawRack(h);
                h.params.filterRouting = routing;
                // Filters 1 to 4 go with shaper modules 2, 1, 2, 1, so both shapers are played
                // under both routings and at both rates.
                h.setModule(shaperSlot, 1 + filter % 2);
                h.setModule(filter1, filter);
                // The second slot takes the next filter, wrapping at the end: 1 pairs with 2, 2
                // with 3, 3 with 4 and 4 with 1. Across the loop the four filters each sit once in
                // either slot.
                h.setModule(filter2, 1 + filter % 4);
                h.snap();
                for (int note : { 0, 60, 127 })
                {
                    const murktest::StereoBuffer out = h.playNote(note, 1.0f, h.samples(0.1), h.samples(0.02));
                    ASSERT_TRUE(murktest::allFinite(out.left)) << rate << " " << routing << " " << filter << " " << note;
                    ASSERT_TRUE(murktest::allFinite(out.right));
                    // Only the middle note has to be audible. Notes 0 and 127 are held to finite
                    // output alone.
                    if (note == 60)
                    {
                        EXPECT_GT(murktest::rms(out.left), 1e-3) << rate << " " << routing << " " << filter;
                    }
                }
            }
}

TEST(FilterSlots, CombAtTheLowestNoteWithExtremeKnobs)
{
    murktest::EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.setModule(filter1, 4);
    h.setModule(filter2, 4);
    const float settings[][4] = { { 0.0f, 1.0f, 0.0f, 1.0f }, { 0.0f, 0.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 0.0f, 0.0f } };
    for (const auto& s : settings)
    {
        // Both slots get the same four knob values, so the two combs are pushed to the same
        // extreme together.
        for (int slot : { filter1, filter2 })
            for (int k = 0; k < 4; ++k)
                h.setKnob(slot, k, s[k]);
        h.snap();
        const murktest::StereoBuffer out = h.playNote(0, 1.0f, h.samples(0.3), h.samples(0.05));
        ASSERT_TRUE(murktest::allFinite(out.left));
        // Finite output alone would let a runaway feedback loop pass while it is still growing, so
        // the peak is bounded as well.
        EXPECT_LT(murktest::peak(out.left), 4.0);
    }
}

// The gate that holds an editor's repaints for the frames: what it keeps, and the bands it lets
// through when a frame cannot paint all of it.
#include "clap/FrameGate.h"

#include <gtest/gtest.h>

using murkclap::areaOf;
using murkclap::takeBand;

TEST(FrameGate, BandsOfARegionThatDoesNotFit)
{
    const struct
    {
        const char* name;
        std::vector<juce::Rectangle<int>> region;
        int64_t pixels;
        int cursor;
        juce::Rectangle<int> band; // the band's bounds
        int cursorAfter;
    } cases[] = {
        { "fits whole", { { 0, 0, 100, 40 } }, 4000, 17, { 0, 0, 100, 40 }, 0 },
        { "rows from the top", { { 0, 0, 100, 100 } }, 3000, 0, { 0, 0, 100, 30 }, 30 },
        { "rows from the cursor", { { 0, 0, 100, 100 } }, 3000, 30, { 0, 30, 100, 30 }, 60 },
        { "a cursor past the region starts at its top", { { 0, 10, 100, 50 } }, 1000, 75, { 0, 10, 100, 16 }, 26 },
        { "at least the least rows", { { 0, 0, 100, 100 } }, 10, 0, { 0, 0, 100, 16 }, 16 },
        // Rows without any of the region cost nothing: the band reaches into the second piece.
        { "sparse", { { 0, 0, 10, 10 }, { 0, 90, 10, 10 } }, 150, 0, { 0, 0, 10, 95 }, 95 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::RectangleList<int> region;
        for (const auto& r : c.region)
            region.add(r);
        const auto before = areaOf(region);
        int cursor = c.cursor;
        const auto band = takeBand(region, c.pixels, 16, cursor);
        EXPECT_EQ(band.getBounds(), c.band);
        EXPECT_EQ(cursor, c.cursorAfter);
        EXPECT_EQ(areaOf(band) + areaOf(region), before) << "the band and the rest make the region";
        EXPECT_FALSE(band.intersects(region));
    }
}

// Regions asked for between two frames are merged and held from the window (the component hands
// nothing on); without a window nothing is painted and nothing is lost.
TEST(FrameGate, HoldsAndMergesTheRepaintsOfItsComponent)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component editor;
    editor.setSize(200, 100);
    murkclap::FrameGate gate(editor);
    EXPECT_FALSE(gate.waiting());
    EXPECT_FALSE(gate.invalidate({ 10, 10, 20, 20 }));
    EXPECT_FALSE(gate.invalidate({ 15, 15, 20, 20 }));
    EXPECT_FALSE(gate.invalidate({ 190, 90, 20, 20 })); // held as far as the component reaches
    EXPECT_EQ(areaOf(gate.heldRegion()), 20 * 20 * 2 - 15 * 15 + 10 * 10);
    EXPECT_EQ(gate.paintFrame(1.0, 1.0), 0);
    EXPECT_TRUE(gate.waiting());
    EXPECT_FALSE(gate.invalidateAll());
    EXPECT_EQ(gate.heldRegion().getBounds(), editor.getLocalBounds());
    EXPECT_EQ(areaOf(gate.heldRegion()), 200 * 100);

    // Installed, the component's own repaints end up there.
    auto* installed = new murkclap::FrameGate(editor);
    editor.setVisible(true);
    editor.setCachedComponentImage(installed);
    EXPECT_EQ(installed->heldRegion().getBounds(), editor.getLocalBounds());
    editor.setCachedComponentImage(nullptr);
}

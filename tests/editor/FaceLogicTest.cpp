// The face's plain functions: art words, LCD texts and the geometry of caps, faders and jacks.
#include "editor/FaceControls.h"
#include "editor/FaceGeometry.h"
#include "editor/FaceTexts.h"
#include <gtest/gtest.h>

using namespace vsface;

TEST(FaceTexts, ArtWordsOfCodesAndLabels)
{
    // Spaces and slashes only separate words, doubled ones too, and each word keeps one leading
    // capital, so "up/down  x" becomes "UpDownX".
    const std::pair<const char*, const char*> camels[] = {
        { "GRUBWELL", "Grubwell" }, { "Step 1", "Step1" }, { "LP", "Lp" }, { "up/down  x", "UpDownX" }, { "", "" },
    };
    for (const auto& [in, out] : camels)
        EXPECT_EQ(camel(in), out) << in;

    // Three makers are drawn under another word than their code; GRUBWELL comes out just as camel
    // gives it.
    const std::pair<const char*, const char*> makers[] = {
        { "MALLARDENT", "Kettlebane" }, { "EIDERSAG", "Slumpworks" }, { "PADDLEWAKE", "Wobblejar" },
        { "GRUBWELL", "Grubwell" },
    };
    for (const auto& [in, out] : makers)
        EXPECT_EQ(makerArt(in), out) << in;

    // Numbers turn into words: "4 bars" puts its number behind Bar, fractions are spelled out and
    // a T stays as suffix.
    const std::pair<const char*, const char*> labels[] = {
        { "4 bars", "Bar4" }, { "1 bar", "Bar1" },     { "1/2", "Half" },           { "1/16", "Sixteenth" },
        { "1/32", "ThirtySecond" }, { "1/16T", "SixteenthT" }, { "Sine", "Sine" }, { "LP", "Lp" },
    };
    for (const auto& [in, out] : labels)
        EXPECT_EQ(labelArt(in), out) << in;
}

TEST(FaceTexts, PlateArtNamesAndSlotTexts)
{
    struct Case
    {
        int family, type;
        const char* art;
        const char* lcd;
    };
    // The family picks the size word: 0 is Wide, 1 and 2 are Standard, 3 is Narrow and 4 is
    // Effect. Type 0 gives the blank plate, while a type the family does not know, such as 9 or
    // -1, gives the missing-part plate.
    const Case cases[] = {
        { 0, 1, "moduleGrubwell", "GRUBWELL Saw Pit" },
        { 0, 0, "moduleBlankWide", "PARTS ON ORDER" },
        { 1, 0, "moduleBlankStandard", "PARTS ON ORDER" },
        { 3, 0, "moduleBlankNarrow", "PARTS ON ORDER" },
        { 4, 0, "moduleBlankEffect", "PARTS ON ORDER" },
        { 0, 9, "modulePartMissingWide", "PART MISSING" },
        { 2, -1, "modulePartMissingStandard", "PART MISSING" },
        { 3, 5, "modulePartMissingNarrow", "PART MISSING" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(plateArtName(c.family, c.type), c.art) << c.family << " " << c.type;
        EXPECT_EQ(slotLcdText(c.family, c.type), c.lcd) << c.family << " " << c.type;
    }
    // The shaper that is drawn under another word.
    EXPECT_EQ(plateArtName(1, 1), "moduleKettlebane");
}

TEST(FaceTexts, PresetTagsAndTheButtonsDescription)
{
    struct Case
    {
        float mode, seqOn;
        const char* tags;
        const char* ending;
    };
    // The last case pins the limits: mode 1.4 counts as 1, and a sequencer value of exactly 0.5
    // still counts as off.
    const Case cases[] = {
        { 0.0f, 0.0f, "", "and your own." },
        { 1.0f, 0.0f, "MONO", " Tag beside the name: mono." },
        { 0.0f, 1.0f, "SEQ", " Tag beside the name: sequencer." },
        { 2.0f, 1.0f, "LEGATO SEQ", " Tag beside the name: legato sequencer." },
        { 1.4f, 0.5f, "MONO", " Tag beside the name: mono." },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(presetTagsFor(c.mode, c.seqOn), c.tags);
        // Built from the expected tags, not from the result of presetTagsFor, so a failure there
        // does not spread to these checks.
        const auto d = presetButtonDescription(c.tags);
        EXPECT_TRUE(d.startsWith("Presets: the factory ones by kind of sound, and your own.")) << d;
        EXPECT_TRUE(d.endsWith(c.ending)) << d;
    }
}

TEST(FaceTexts, RouteAndRoutesButtonTexts)
{
    EXPECT_EQ(routeLcdTextFor("Mod 1", "Filter 1 > Cutoff", 0.5f), "MOD 1 TO FILTER 1 CUTOFF +50%");
    // The sign follows the rounded percentage, not the depth: -0.4 % rounds to 0 and shows a plus,
    // -0.6 % rounds to -1 and keeps its minus.
    EXPECT_EQ(routeLcdTextFor("Velocity", "Pitch", -0.004f), "VELOCITY TO PITCH +0%");
    EXPECT_EQ(routeLcdTextFor("Velocity", "Pitch", -0.006f), "VELOCITY TO PITCH -1%");
    EXPECT_EQ(routeLcdTextFor("Key", "Volume", -1.0f), "KEY TO VOLUME -100%");
    // Routes count from 0 in the code and from 1 in the texts.
    EXPECT_EQ(emptyRouteLcdText(4), "ROUTE 5 EMPTY");
    EXPECT_EQ(routesButtonText(0), "ROUTES 0 OF 16");
    EXPECT_EQ(routesButtonText(16), "ROUTES 16 OF 16");
}

TEST(FaceGeometry, CapPlacementKeepsTheExactCentreAndSize)
{
    const auto p = capPlacement({ 10.3f, 20.7f, 40.4f, 40.4f });
    EXPECT_EQ(p.bounds, juce::Rectangle<int>(10, 21, 40, 40));
    // The exact centre is 10.3 + 20.2 = 30.5 and that of the whole-pixel bounds is 30, so drawing
    // has to shift by 0.5; down the other axis it is 40.9 against 41.
    EXPECT_NEAR(p.centreOffset.x, 0.5f, 1e-4f);
    EXPECT_NEAR(p.centreOffset.y, -0.1f, 1e-4f);
    // The 12 is a 6-pixel margin on both sides; only the part inside it is scaled, here 28.4 / 28.
    EXPECT_NEAR(p.scale, (40.4f - 12.0f) / (40.0f - 12.0f), 1e-6f);
    // Sides of 13 or less are not scaled.
    EXPECT_EQ(capPlacement({ 0.0f, 0.0f, 13.0f, 12.6f }).scale, 1.0f);
}

TEST(FaceGeometry, CapHitCircleWithItsRim)
{
    // 52 x 52 bounds: inset circle centre (26, 26), radius 20; the rim is 2 pixels wide.
    EXPECT_TRUE(capHit(52, 52, 1.0f, 26.0f + 22.0f, 26.0f));
    EXPECT_FALSE(capHit(52, 52, 1.0f, 26.0f + 22.1f, 26.0f));
    // At 1.5 the radius of 20 becomes 30, and the 2-pixel rim brings the reach to 32.
    EXPECT_TRUE(capHit(52, 52, 1.5f, 26.0f + 32.0f, 26.0f));
    EXPECT_FALSE(capHit(52, 52, 1.0f, 1.0f, 1.0f));
    // Bounds without room inside hit only within 2 pixels of the margin's corner.
    EXPECT_TRUE(capHit(10, 10, 1.0f, 6.0f, 7.5f));
    // The margin's corner is (6, 6): the point before lies 1.5 away and hits, this one lies about
    // 4.2 away and misses.
    EXPECT_FALSE(capHit(10, 10, 1.0f, 9.0f, 9.0f));
}

TEST(FaceGeometry, CapSquares)
{
    // The second argument acts as a radius around the centre (25, 40), so 10 gives a side of 20.
    // The side stays between 15, half the shorter edge, and 30, the whole of it: 50 is cut to 30
    // and 1 is raised to 15. Zero returns the area unchanged.
    const juce::Rectangle<float> area { 10.0f, 20.0f, 30.0f, 40.0f };
    EXPECT_EQ(capSquare(area, 0.0f), area);
    EXPECT_EQ(capSquare(area, 50.0f), juce::Rectangle<float>(10.0f, 25.0f, 30.0f, 30.0f));
    EXPECT_EQ(capSquare(area, 1.0f), juce::Rectangle<float>(17.5f, 32.5f, 15.0f, 15.0f));
    EXPECT_EQ(capSquare(area, 10.0f), juce::Rectangle<float>(15.0f, 30.0f, 20.0f, 20.0f));
}

TEST(FaceGeometry, FaderCapsAndTravel)
{
    // The cap is 20 high in a travel of 100, which leaves 80 units of play: value 1 puts its top
    // at 600, 0.5 at 640 and 0 at 680. The cap's own y is not used, and values above 1 stop at the
    // top.
    const juce::Rectangle<float> travel { 100.0f, 600.0f, 10.0f, 100.0f }, cap { 97.0f, 0.0f, 16.0f, 20.0f };
    EXPECT_EQ(faderCap(travel, cap, 1.0f), juce::Rectangle<float>(97.0f, 600.0f, 16.0f, 20.0f));
    EXPECT_EQ(faderCap(travel, cap, 0.5f), juce::Rectangle<float>(97.0f, 640.0f, 16.0f, 20.0f));
    EXPECT_EQ(faderCap(travel, cap, 0.0f), juce::Rectangle<float>(97.0f, 680.0f, 16.0f, 20.0f));
    EXPECT_EQ(faderCap(travel, cap, 7.0f), faderCap(travel, cap, 1.0f));
    EXPECT_EQ(faderBounds(travel), juce::Rectangle<float>(95.0f, 600.0f, 20.0f, 100.0f));
    // The drag length is the 80 units of play times the scale, so the cap keeps up with the
    // pointer; at 0.2 that would be 16, and the minimum of 20 takes over.
    EXPECT_EQ(faderDragPixels(travel, cap, 1.0f), 80);
    EXPECT_EQ(faderDragPixels(travel, cap, 1.5f), 120);
    EXPECT_EQ(faderDragPixels(travel, cap, 0.2f), 20);
}

TEST(FaceGeometry, PixelsSlotBoundsAndJacks)
{
    // The offset is already in pixels and is added after scaling: 10 x 1.5 + 5 = 20.
    EXPECT_EQ(designToPixels({ 10.0f, 20.0f, 30.0f, 40.0f }, { 5, 7 }, 1.5f),
              juce::Rectangle<float>(20.0f, 37.0f, 45.0f, 60.0f));
    EXPECT_EQ(enclosingPixels({ 1.2f, 2.8f, 3.0f, 1.1f }), juce::Rectangle<int>(1, 2, 4, 2));
    // Shrinking by more than half the size stops at an empty rectangle instead of a negative one.
    EXPECT_EQ(grownBy({ 10.0f, 10.0f, 2.0f, 2.0f }, -3.0f), juce::Rectangle<float>(13.0f, 13.0f, 0.0f, 0.0f));
    // Slot Source 1 at (310, 215, 229, 187), at rest and moved, at 0.6 and 2.
    EXPECT_EQ(slotViewBounds({ 310.0f, 215.0f, 229.0f, 187.0f }, {}, {}, 0.6f), juce::Rectangle<int>(178, 121, 154, 129));
    // The view is larger than its slot by a margin, 28 pixels at scale 2: (310 + 10) x 2 + 3 =
    // 643, less 28, gives 615. At 0.6 the margin is 8 pixels, and the right edge, 323.4 + 8, is
    // rounded up to 332.
    EXPECT_EQ(slotViewBounds({ 310.0f, 215.0f, 229.0f, 187.0f }, { 10.0f, -5.0f }, { 3, 4 }, 2.0f),
              juce::Rectangle<int>(615, 396, 514, 430));
    // A jack part 60 units wide is not a jack: the default sits below the middle.
    EXPECT_EQ(plateJack(true, { 10.0f, 10.0f, 60.0f, 20.0f }, 114.0f, 196.0f),
              juce::Rectangle<float>(0.47f * 114.0f - 8.0f, 172.0f, 16.0f, 16.0f));
    EXPECT_EQ(plateJack(true, { 10.0f, 10.0f, 20.0f, 20.0f }, 114.0f, 196.0f), juce::Rectangle<float>(10.0f, 10.0f, 20.0f, 20.0f));
    // The default jack is 16 square, centred at 47 % of the width with its top 24 above the
    // plate's bottom edge, which gives 39 and 76 here.
    EXPECT_EQ(plateJack(false, {}, 100.0f, 100.0f), juce::Rectangle<float>(39.0f, 76.0f, 16.0f, 16.0f));
}

/*
 * Checks the LCD drawing functions by painting into off-screen images and comparing single pixels,
 * colour bounds and returned rectangles with values worked out by hand. Each test picks probe
 * points well inside a surface or just either side of an edge, so a shifted or rescaled shape
 * shows up as a wrong colour. Sizes are given in units and multiplied by a unit factor, and
 * several tests repeat their checks at factor 2. The panel tests also need an editor, which
 * supplies the bezel art; without usable art the panel takes on the look of the drawer frame.
 */
#include "LcdTestEditor.h"
#include "browser/LcdDraw.h"
#include "browser/LcdFont.h"
#include <gtest/gtest.h>

using namespace lcdtest;
namespace lcd = vsbrowse::lcd;

namespace
{
// Expected colours are spelled out as numbers rather than taken from the drawing code, so a
// changed shade there fails here.
const juce::Colour unlitCap { 0xff3a342e }, cream { 0xffc8beaa };
const juce::Colour frameBody { 0xff2a2520 }, wellFill { 0xff15120f }, panelFill { 0xff181512 };
} // namespace

TEST(LcdDraw, Palette)
{
    const std::pair<juce::Colour, juce::uint32> palette[] = {
        { lcd::ink, 0xffa8ffe6 },   { lcd::glow, 0xff3dffd0 },  { lcd::mid, 0xff78c8af },
        { lcd::label, 0xff62a487 }, { lcd::dim, 0xff5a9a7e },   { lcd::keyOff, 0xffaaa38f },
        { lcd::glass, 0xff0d1410 }, { lcd::rule, 0xff325a4b },  { lcd::amber, 0xffe8932a },
    };
    for (const auto& [colour, argb] : palette)
        EXPECT_EQ(colour.getARGB(), argb);
    // The text glow lies 22 % of the way from the glass to the glow.
    const auto t = lcd::textGlow();
    // Green comes to 20 + 0.22 * 235 = 71.7 and red to 13 + 0.22 * 48 = 23.6; the tolerance of 1
    // leaves room for rounding to whole channel values.
    EXPECT_NEAR(t.getGreen(), 0x14 + 0.22 * (0xff - 0x14), 1.0);
    EXPECT_NEAR(t.getRed(), 0x0d + 0.22 * (0x3d - 0x0d), 1.0);
    EXPECT_EQ(t.getAlpha(), 0xff);
}

TEST(LcdDraw, TextGlowsOnlyWhenAsked)
{
    for (const bool glow : { false, true })
    {
        const auto image = paintImage(80, 30, [glow](juce::Graphics& g) {
            lcd::text(g, "ok", { 0.0f, 0.0f, 80.0f, 30.0f }, 2.0f, juce::Justification::centredLeft, lcd::ink, glow,
                      2.0f);
        });
        // "OK" at dot 2: 11 columns, 22 x 14 pixels from the left, centred vertically.
        EXPECT_EQ(boundsOf(image, lcd::ink), juce::Rectangle<int>(0, 8, 22, 14));
        EXPECT_EQ(countColour(image, lcd::textGlow()) > 0, glow);
        // Counts painted pixels that are neither ink nor glow. Zero means no blended edges, which
        // is what lets the other tests find captions by exact colour.
        int other = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x)
            {
                const auto c = image.getPixelAt(x, y);
                other += (c.getAlpha() > 0 && c != lcd::ink && c != lcd::textGlow()) ? 1 : 0;
            }
        EXPECT_EQ(other, 0) << "glow " << glow;
    }
}

TEST(LcdDraw, SoftKeyColoursFollowItsState)
{
    // The first five fields are the arguments of softKey in its own order, the last two the
    // colours it must produce.
    struct Case
    {
        bool on, enabled, highlighted, down, lit;
        juce::Colour cap, caption;
    };
    // Lit wins over disabled: the last row still gets an ink cap with a glass caption. For an
    // unlit key, disabled wins over on and highlighted, so the amber caption needs both on and
    // enabled. No row sets down; that state moves the key and has its own test.
    const Case cases[] = {
        { false, false, false, false, false, unlitCap, lcd::keyOff },
        { true, false, true, false, false, unlitCap, lcd::keyOff },  // disabled: no hover light
        { false, true, false, false, false, unlitCap, cream },
        { true, true, false, false, false, unlitCap, lcd::amber },
        { false, true, true, false, false, unlitCap.brighter(0.15f), cream },
        { false, true, false, false, true, lcd::ink, lcd::glass },
        { true, true, true, false, true, lcd::glow, lcd::glass },
        { false, false, true, false, true, lcd::ink, lcd::glass },
    };
    for (const auto& c : cases)
    {
        const auto image = paintImage(60, 24, [&c](juce::Graphics& g) {
            lcd::softKey(g, { 0.0f, 0.0f, 60.0f, 24.0f }, "H", 1.0f, c.on, c.enabled, c.highlighted, c.down, c.lit);
        });
        const auto where = juce::String("on ") + (c.on ? "1" : "0") + " enabled " + (c.enabled ? "1" : "0")
                           + " hot " + (c.highlighted ? "1" : "0") + " lit " + (c.lit ? "1" : "0");
        // x 8 is inside the cap but left of the caption, which starts at x 25, so this reads the
        // bare cap colour. The caption's top works out at 1.2 + 10 - 7 = 4.2 and lands on pixel
        // row 4.
        EXPECT_EQ(image.getPixelAt(8, 10), c.cap) << where;
        // "H" at dot 2, centred in the cap (1.5, 1.2, 57, 20): x 25, y 4.
        EXPECT_EQ(boundsOf(image, c.caption), juce::Rectangle<int>(25, 4, 10, 14)) << where;
    }
}

TEST(LcdDraw, PressedKeysAndBlocksMoveDownOneUnit)
{
    // The second pass doubles areas, captions and the press distance together; a distance fixed in
    // pixels would pass at 1 and fail at 2.
    for (const float u : { 1.0f, 2.0f })
    {
        auto key = [u](bool down) {
            return paintImage(int(60 * u), int(24 * u), [=](juce::Graphics& g) {
                lcd::softKey(g, { 0.0f, 0.0f, 60.0f * u, 24.0f * u }, "H", u, false, true, false, down, false);
            });
        };
        // The cream caption stands in for the key's position, as an enabled, unlit key that is not
        // on draws its caption in that colour.
        const auto up = boundsOf(key(false), cream), down = boundsOf(key(true), cream);
        EXPECT_EQ(down, up.translated(0, int(u))) << u;
        EXPECT_EQ(up.getHeight(), int(14 * u));

        // The image is 30 units high but the block only 24, which leaves empty rows below it where
        // the pressed block can show its move.
        auto block = [u](bool pressed) {
            return paintImage(int(60 * u), int(30 * u), [=](juce::Graphics& g) {
                lcd::litBlock(g, { 0.0f, 0.0f, 60.0f * u, 24.0f * u }, "H", u, false, pressed);
            });
        };
        const auto idle = block(false), pressed = block(true);
        EXPECT_EQ(boundsOf(pressed, lcd::glass), boundsOf(idle, lcd::glass).translated(0, int(u))) << u;
        // This point is above the caption, whose top is 5 units down, so it shows the block's own
        // fill.
        EXPECT_EQ(idle.getPixelAt(int(30 * u), int(2 * u)), lcd::ink);
        EXPECT_EQ(pressed.getPixelAt(int(30 * u), int(2 * u)), lcd::glow) << "a pressed block lights";
        // Row 24 * u is the first one below the idle block, hence fully transparent until the
        // press pushes the block over it.
        EXPECT_EQ(idle.getPixelAt(int(30 * u), int(24 * u)).getAlpha(), 0);
        EXPECT_EQ(pressed.getPixelAt(int(30 * u), int(24 * u)), lcd::glow) << "reaches one unit lower";
    }
    const auto hot = paintImage(60, 24, [](juce::Graphics& g) {
        lcd::litBlock(g, { 0.0f, 0.0f, 60.0f, 24.0f }, "H", 1.0f, true, false);
    });
    EXPECT_EQ(hot.getPixelAt(30, 2), lcd::glow);
    // Highlighting changes the colour but not the position: the caption stays at x 30 - 5 and y 12
    // - 7.
    EXPECT_EQ(boundsOf(hot, lcd::glass), juce::Rectangle<int>(25, 5, 10, 14));
}

TEST(LcdDraw, WrapBreaksAtBlanksAndKeepsLongWordsWhole)
{
    struct Case
    {
        juce::String text;
        float maxWidth;
        juce::StringArray lines;
    };
    // At dot 1: "AB" is 11 columns, "AB CD" 26.
    const Case cases[] = {
        { "", 100.0f, {} },
        { "   ", 100.0f, {} },
        { "AB CD EF", 26.0f, { "AB CD", "EF" } },
        { "AB CD EF", 25.0f, { "AB", "CD", "EF" } },
        { "ab  cd", 26.0f, { "ab cd" } },
        { "SUPERCALIFRAGILISTIC", 10.0f, { "SUPERCALIFRAGILISTIC" } },
        { "A SUPERCALIFRAGILISTIC B", 10.0f, { "A", "SUPERCALIFRAGILISTIC", "B" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(lcd::wrap(c.text, c.maxWidth, 1.0f), c.lines) << c.text << " in " << c.maxWidth;
    // At dot 2 the 52 units hold the same 26 columns, so the breaks must match those at dot 1.
    EXPECT_EQ(lcd::wrap("AB CD EF", 52.0f, 2.0f), juce::StringArray("AB CD", "EF"));
}

TEST(LcdDraw, DrawerFrameShadowBodyAndWell)
{
    const auto image = paintImage(200, 150, [](juce::Graphics& g) {
        vsbrowse::paintDrawerFrame(g, { 0.0f, 0.0f, 200.0f, 150.0f }, 1.0f);
    });
    // Body (4, 4, 192, 142); the well below a 26-unit title strip: (10, 36, 180, 104).
    EXPECT_EQ(image.getPixelAt(100, 20), frameBody);
    EXPECT_EQ(image.getPixelAt(100, 100), wellFill);
    // x 12 and x 8 bracket the well's left edge at 10. The next check, at y 143, falls between the
    // well's bottom at 140 and the body's at 146.
    EXPECT_EQ(image.getPixelAt(12, 100), wellFill);
    EXPECT_EQ(image.getPixelAt(8, 100), frameBody);
    EXPECT_EQ(image.getPixelAt(100, 143), frameBody);
    // Outside the body a single shadow layer of black at 18 % gives an alpha of about 46.
    EXPECT_NEAR(image.getPixelAt(1, 75).getAlpha(), 0.18 * 255, 2);
    EXPECT_EQ(image.getPixelAt(1, 75).getRed(), 0);

    // Twice the unit: the well starts twice as far in.
    const auto big = paintImage(400, 300, [](juce::Graphics& g) {
        vsbrowse::paintDrawerFrame(g, { 0.0f, 0.0f, 400.0f, 300.0f }, 2.0f);
    });
    // The well's top moves from 36 to 72, so 68 is still title strip and 76 is already well.
    EXPECT_EQ(big.getPixelAt(200, 68), frameBody);
    EXPECT_EQ(big.getPixelAt(200, 76), wellFill);
    // The shadow layers add up towards the body: one at the edge, two from 2 units in.
    EXPECT_NEAR(big.getPixelAt(1, 150).getAlpha(), 0.18 * 255, 2);
    // Two layers let 0.82 * 0.82 of the background through, which leaves an alpha of about 84
    // rather than twice 46.
    EXPECT_NEAR(big.getPixelAt(4, 150).getAlpha(), (1.0 - 0.82 * 0.82) * 255, 2);
}

TEST(LcdDraw, PanelCutsTheBezelArtIntoFourCorners)
{
    TestEditor face(1.0f, bezelArt(100, 100));
    // Filled inside the paint callback, which has run by the time paintImage returns.
    juce::Rectangle<float> glassArea;
    const auto image = paintImage(60, 40, [&](juce::Graphics& g) {
        glassArea = lcd::drawPanel(g, *face.editor, { 0.0f, 0.0f, 60.0f, 40.0f }, 13.0f, 10.0f, 1.0f);
    });
    // Quarters 30 x 20: each corner of the art lands on its own quarter of the area; the extra
    // unit of the left pieces lies under the right ones.
    const std::pair<juce::Point<int>, int> probes[] = {
        { { 2, 2 }, 0 },  { { 29, 2 }, 0 },  { { 30, 2 }, 1 },  { { 57, 2 }, 1 },
        { { 2, 37 }, 2 }, { { 29, 37 }, 2 }, { { 30, 37 }, 3 }, { { 57, 37 }, 3 },
    };
    // The x values 29 and 30 sit on either side of the vertical seam, so a gap or a wrong overlap
    // of one pixel is caught.
    for (const auto& [at, quarter] : probes)
        EXPECT_EQ(image.getPixelAt(at.x, at.y), quarterColours[quarter]) << at.toString();
    // Inner panel (13, 13, 34, 14): glass 1.2 in, above a 10-unit key strip.
    EXPECT_TRUE(sameRect(glassArea, { 14.2f, 14.2f, 31.6f, 1.6f }));
    // The glass ends at 14.2 + 1.6 = 15.8 and the key strip runs from 17 to 27, so y 24 shows the
    // plain panel fill.
    EXPECT_EQ(image.getPixelAt(30, 24), panelFill);

    // A bezel wider than 13 draws the art larger: bezel 26 doubles it (s = 2), quarters 15 units.
    TestEditor wide(1.0f, bezelArt(100, 100));
    const auto doubled = paintImage(60, 40, [&](juce::Graphics& g) {
        lcd::drawPanel(g, *wide.editor, { 0.0f, 0.0f, 60.0f, 40.0f }, 26.0f, 0.0f, 1.0f);
    });
    // Two bezels of 26 exceed the height of 40, leaving no inner panel; only the corners matter
    // here and the returned glass is ignored.
    EXPECT_EQ(doubled.getPixelAt(1, 1), quarterColours[0]);
    EXPECT_EQ(doubled.getPixelAt(58, 1), quarterColours[1]);
    EXPECT_EQ(doubled.getPixelAt(1, 38), quarterColours[2]);
}

TEST(LcdDraw, PanelFallsBackToTheDrawerFrame)
{
    struct Case
    {
        const char* what;
        bool withArt;
        int artWidth, artHeight;
        juce::Rectangle<float> area;
    };
    // Art counts as usable only if it covers the area in both directions. Each art row fails in
    // one: 100 is less than 120, and 60 is less than 80.
    const Case cases[] = {
        { "no art", false, 0, 0, { 0.0f, 0.0f, 120.0f, 80.0f } },
        { "art narrower than the area", true, 100, 100, { 0.0f, 0.0f, 120.0f, 80.0f } },
        { "art lower than the area", true, 200, 60, { 0.0f, 0.0f, 120.0f, 80.0f } },
    };
    for (const auto& c : cases)
    {
        TestEditor face(1.0f, c.withArt ? bezelArt(c.artWidth, c.artHeight) : qz::ArtSource {});
        juce::Rectangle<float> glassArea;
        const auto image = paintImage(120, 80, [&](juce::Graphics& g) {
            glassArea = lcd::drawPanel(g, *face.editor, c.area, 13.0f, 10.0f, 1.0f);
        });
        // x 8 lies between the frame's body edge at 4 and its well at 10, a spot the bezel art
        // would otherwise cover.
        EXPECT_EQ(image.getPixelAt(8, 40), frameBody) << c.what;
        for (const auto& colour : quarterColours)
            EXPECT_EQ(countColour(image, colour), 0) << c.what;
        // Inner (13, 13, 94, 54); glass (14.2, 14.2, 91.6, 54 - 10 - 2.4).
        EXPECT_TRUE(sameRect(glassArea, { 14.2f, 14.2f, 91.6f, 41.6f })) << c.what;
        EXPECT_EQ(image.getPixelAt(60, 40), lcd::glass) << c.what;
    }
}

// The glass height would be 54 - 90 - 2.4, which is negative. It must stop at exactly 0 while the
// width stays as it was.
TEST(LcdDraw, PanelKeyStripTallerThanTheInnerPanelLeavesNoGlass)
{
    TestEditor face;
    juce::Rectangle<float> glassArea;
    paintImage(120, 80, [&](juce::Graphics& g) {
        glassArea = lcd::drawPanel(g, *face.editor, { 0.0f, 0.0f, 120.0f, 80.0f }, 13.0f, 90.0f, 1.0f);
    });
    EXPECT_EQ(glassArea.getHeight(), 0.0f);
    EXPECT_NEAR(glassArea.getWidth(), 91.6f, 0.001f);
    // A unit of 2 doubles every size: bezel 26 and glass inset 2.4.
    paintImage(240, 160, [&](juce::Graphics& g) {
        // The area is passed already scaled, but bezel and key strip are passed in units and
        // scaled by drawPanel. The inner panel is (26, 26, 188, 108), so the glass height is 108 -
        // 20 - 4.8 = 83.2.
        glassArea = lcd::drawPanel(g, *face.editor, { 0.0f, 0.0f, 240.0f, 160.0f }, 13.0f, 10.0f, 2.0f);
    });
    EXPECT_TRUE(sameRect(glassArea, { 28.4f, 28.4f, 183.2f, 83.2f }));
}

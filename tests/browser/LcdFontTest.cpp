/*
 * Checks the dot-matrix font from its glyph table up to finished drawing. Text is first turned
 * into drawable characters, then measured in dot columns, and then painted. drawAt places dots on
 * whole device pixels from a given x, drawIn fits text into an area by shrinking the dot and then
 * cutting characters, and draw picks the largest fitting dot and aligns to the right. Tests paint
 * into a transparent image and read back which pixels were lit. The count of missing glyphs is
 * shared state that keeps growing, so tests compare it with a value taken just before.
 */
#include "browser/LcdFont.h"
#include "support/GuiSession.h"
#include <gtest/gtest.h>
#include <functional>

namespace
{
// Both colours are opaque and far apart, so ink and glow can be told apart by exact comparison.
// Tests that measure ink alone pass a transparent glow instead.
const juce::Colour inkColour { 0xffffffff };
const juce::Colour glowColour { 0xff0000ff };

// Paints into a cleared ARGB image, with the context scaled by the given device scale.
juce::Image paintImage(int w, int h, const std::function<void(juce::Graphics&)>& paint, float scale = 1.0f)
{
    // Clearing matters: litBounds takes every pixel with some alpha as painted. The size is in
    // device pixels and the scale does not change it, so at scale 2 a 20-pixel image shows only 10
    // units.
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    paint(g);
    return image;
}

bool isInk(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y) == inkColour;
}

// The bounds of every pixel that is not transparent.
juce::Rectangle<int> litBounds(const juce::Image& image)
{
    // Stays empty at the origin when nothing is lit, which is what a case with {} as its expected
    // bounds compares against.
    juce::Rectangle<int> r;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0)
            {
                const juce::Rectangle<int> px(x, y, 1, 1);
                r = any ? r.getUnion(px) : px;
                any = true;
            }
    return r;
}

// The glyph's dots as lit pixels at dot size 1 from (x, y), one string per row.
juce::StringArray dotsAt(const juce::Image& image, int x, int y, int width)
{
    // The width must be that of the glyph without its gap column, otherwise the rows cannot equal
    // those of rowsOf.
    juce::StringArray rows;
    for (int r = 0; r < 7; ++r)
    {
        juce::String row;
        for (int c = 0; c < width; ++c)
            row << (isInk(image, x + c, y + r) ? "#" : ".");
        rows.add(row);
    }
    return rows;
}

// Returns the table's rows in the same "#" and "." form as dotsAt, so a painted glyph can be
// compared with its definition directly.
juce::StringArray rowsOf(const lcdfont::Glyph& glyph)
{
    juce::StringArray rows;
    for (const auto* row : glyph.rows)
        rows.add(row);
    return rows;
}
} // namespace

TEST(LcdFont, TableFollowsTheCharacterSetWithSevenEvenRows)
{
    // Has to stop the test on failure, because the loop below indexes both the set and the table
    // up to glyphCount.
    ASSERT_EQ(juce::String(lcdfont::characterSet).length(), lcdfont::glyphCount);
    for (int i = 0; i < lcdfont::glyphCount; ++i)
    {
        const auto& glyph = lcdfont::blockyGlyphs[i];
        // Table and character set must share one order, entry by entry.
        EXPECT_EQ(glyph.character, lcdfont::characterSet[i]);
        const auto w = lcdfont::glyphWidth(glyph);
        for (const auto* row : glyph.rows)
        {
            // A row of another length would make the glyph's width depend on which row is looked
            // at.
            EXPECT_EQ(static_cast<int>(std::strlen(row)), w) << glyph.character;
            EXPECT_TRUE(juce::String(row).containsOnly("#.")) << glyph.character;
        }
        // These lists are the only exceptions to the standard width of 5. The blank is among the
        // glyphs of width 2, so a space in a text takes two columns plus its gaps.
        const juce::String narrow2(".: ,'!"), narrow3("I()"), narrow4("-<>"), wide("*^");
        const int expected = narrow2.containsChar(glyph.character)   ? 2
                             : narrow3.containsChar(glyph.character) ? 3
                             : narrow4.containsChar(glyph.character) ? 4
                             : wide.containsChar(glyph.character)    ? 7
                                                                     : 5;
        EXPECT_EQ(w, expected) << glyph.character;
    }
}

TEST(LcdFont, GlyphsSpotChecked)
{
    // The expected string holds the seven rows from top to bottom, joined by single blanks.
    struct Case
    {
        char c;
        const char* rows;
    };
    const Case cases[] = {
        { '0', ".###. #...# #...# #.#.# #...# #...# .###." },
        { '4', "#..#. #..#. #..#. ##### ...#. ...#. ...#." },
        { '%', "##..# ##..# ...#. ..#.. .#... #..## #..##" },
        { 'I', "### .#. .#. .#. .#. .#. ###" },
        { 'Q', ".###. #...# #...# #...# #.#.# #..#. .##.#" },
        // N's diagonal falls from the top left, as the letter's does (not mirrored).
        { 'N', "#...# #...# ##..# #.#.# #..## #...# #...#" },
        { '*', "...#... ..###.. ####### .#####. ..###.. .##.##. ##...##" },
        { '^', "...#... ..#.#.. ###.### .#...#. ..#.#.. .#.#.#. ##...##" },
        { '<', "...# ..#. .#.. #... .#.. ..#. ...#" },
        { '(', "..# .#. #.. #.. #.. .#. ..#" },
        { ',', ".. .. .. .. ## ## #." },
        { '\'', "## ## #. .. .. .. .." },
        { '&', ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#" },
        { ' ', ".. .. .. .. .. .. .." },
    };
    for (const auto& c : cases)
    {
        const auto* glyph = lcdfont::findGlyph(static_cast<juce::juce_wchar>(c.c));
        // Stops here on a null result, since the next line dereferences the pointer.
        ASSERT_NE(glyph, nullptr) << c.c;
        EXPECT_EQ(rowsOf(*glyph).joinIntoString(" "), c.rows) << c.c;
    }
    // The lookup does not change case, so "a" finds nothing although "A" would; turning text into
    // capitals is left to drawable. The terminating zero must not match an entry either.
    for (juce::juce_wchar missing : { juce::juce_wchar('a'), juce::juce_wchar('#'), juce::juce_wchar('@'),
                                      juce::juce_wchar(0xe9), juce::juce_wchar(0x20ac), juce::juce_wchar(0) })
        EXPECT_EQ(lcdfont::findGlyph(missing), nullptr) << static_cast<int>(missing);
}

TEST(LcdFont, DrawableUpperCasesAndReplacesWhatHasNoGlyph)
{
    struct Case
    {
        juce::String in, out;
        int missing;
    };
    // The literal with the euro sign is split in two because the "b" after \xac would otherwise be
    // read as another hex digit. A control character such as the tab counts as missing, while a
    // "?" already in the text has a glyph and does not.
    const Case cases[] = {
        { "", "", 0 },
        { "Saw pit 2", "SAW PIT 2", 0 },
        { juce::CharPointer_UTF8("Caf\xc3\xa9"), "CAF?", 1 },
        { juce::CharPointer_UTF8("a\xe2\x82\xac" "b#"), "A?B?", 2 },
        { "tab\there", "TAB?HERE", 1 },
        { "(50%) <1/2> *^_?,'!&:.-+", "(50%) <1/2> *^_?,'!&:.-+", 0 },
    };
    for (const auto& c : cases)
    {
        // Taken afresh for each case, because the total carries over from earlier cases and tests.
        const int before = lcdfont::missingGlyphs();
        EXPECT_EQ(lcdfont::drawable(c.in, false), c.out);
        EXPECT_EQ(lcdfont::missingGlyphs(), before) << "not asked to count";
        EXPECT_EQ(lcdfont::drawable(c.in, true), c.out);
        EXPECT_EQ(lcdfont::missingGlyphs(), before + c.missing) << c.in;
    }
    // Drawing counts each stranger once, however many steps the text goes through.
    const int before = lcdfont::missingGlyphs();
    // The picture is thrown away; only the effect on the count is of interest.
    paintImage(60, 20, [](juce::Graphics& g) {
        lcdfont::drawIn(g, juce::CharPointer_UTF8("\xc3\xa9t\xc3\xa9"), { 0.0f, 0.0f, 60.0f, 20.0f }, 2.0f,
                        juce::Justification::centred, inkColour, glowColour, 1.0f);
        lcdfont::drawAt(g, "#", 0.0f, 0.0f, 1.0f, inkColour, glowColour);
        lcdfont::draw(g, "#", { 0.0f, 0.0f, 60.0f, 20.0f }, lcdfont::Style::blocky, inkColour, glowColour);
    });
    EXPECT_EQ(lcdfont::missingGlyphs(), before + 3);
    // The "#" is measured as the "?" that replaces it, 5 columns wide.
    EXPECT_EQ(lcdfont::width("#", 1.0f), 5.0f);
    EXPECT_EQ(lcdfont::missingGlyphs(), before + 3) << "measuring does not count";
}

TEST(LcdFont, MeasureAddsWidthsAndOneGapBetweenGlyphs)
{
    struct Case
    {
        juce::String text;
        float columns;
    };
    // "A B" is 5 + 1 + 2 + 1 + 5 = 14. A character without a glyph adds neither width nor gap, so
    // "Ab" measures the same as "A". The long text has 59 columns of glyphs and 13 gaps, 72 in
    // all.
    const Case cases[] = {
        { "", 0.0f },    { "A", 5.0f },     { "A1", 11.0f },     { "I.", 6.0f },
        { "*", 7.0f },   { "A B", 14.0f },  { "Ab", 5.0f },      { "bcd", 0.0f },
        { "()", 7.0f },  { "-<>", 14.0f },  { "?", 5.0f },       { "MOD 1 TO PITCH", 72.0f },
    };
    // measure takes the text as it stands, so small letters count for nothing here, whereas width
    // converts them first.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(lcdfont::detail::measure(c.text), c.columns) << c.text;
    // width() measures what would be drawn: small letters as capitals, strangers as "?".
    EXPECT_FLOAT_EQ(lcdfont::width("a1", 2.0f), 22.0f);
    EXPECT_FLOAT_EQ(lcdfont::width(juce::CharPointer_UTF8("\xc3\xa9"), 3.0f), 15.0f);
    EXPECT_FLOAT_EQ(lcdfont::width("", 3.0f), 0.0f);
}

TEST(LcdFont, DrawAtLightsTheDotsOfEachGlyph)
{
    float right = 0.0f;
    const auto image = paintImage(40, 12, [&](juce::Graphics& g) {
        right = lcdfont::drawAt(g, "Q%i", 2.0f, 3.0f, 1.0f, inkColour, juce::Colours::transparentBlack);
    });
    EXPECT_EQ(dotsAt(image, 2, 3, 5), rowsOf(*lcdfont::findGlyph('Q')));
    EXPECT_EQ(dotsAt(image, 8, 3, 5), rowsOf(*lcdfont::findGlyph('%')));
    EXPECT_EQ(dotsAt(image, 14, 3, 3), rowsOf(*lcdfont::findGlyph('I')));
    // The returned x is the right edge of the last glyph, 17, with no gap added after it.
    EXPECT_FLOAT_EQ(right, 2.0f + 5 + 1 + 5 + 1 + 3);
    // The gap columns and everything outside the glyphs stay dark.
    EXPECT_EQ(litBounds(image), juce::Rectangle<int>(2, 3, 15, 7));
    for (int y = 0; y < 12; ++y)
        for (int x : { 7, 13 })
            EXPECT_FALSE(isInk(image, x, y)) << x << "," << y;
}

TEST(LcdFont, DrawAtGlowsOneDevicePixelRoundTheInk)
{
    const auto image = paintImage(20, 20, [](juce::Graphics& g) {
        // Dot 2 is chosen so that a glow one dot wide, which would reach two pixels out, cannot be
        // mistaken for the one-pixel glow.
        lcdfont::drawAt(g, "-", 5.0f, 5.0f, 2.0f, inkColour, glowColour);
    });
    // "-" is one run of four dots on row 3: ink 8 x 2 pixels at (5, 11), glow one pixel round it.
    EXPECT_EQ(litBounds(image), juce::Rectangle<int>(4, 10, 10, 4));
    for (int x = 5; x < 13; ++x)
        EXPECT_TRUE(isInk(image, x, 11) && isInk(image, x, 12)) << x;
    // Probes the glow on the left, on the right and above; the bounds check already limits how far
    // it may reach.
    EXPECT_EQ(image.getPixelAt(4, 11), glowColour);
    EXPECT_EQ(image.getPixelAt(13, 12), glowColour);
    EXPECT_EQ(image.getPixelAt(8, 10), glowColour);
}

TEST(LcdFont, DrawAtSnapsToDevicePixels)
{
    // The expected right edge is in drawing units, not device pixels, so it shows how both x and
    // the dot were snapped at that scale.
    struct Case
    {
        float scale, x, dot, right;
    };
    // "I" is three columns wide. In the third row a device pixel is 0.5 units: x 0.3 becomes 0.5,
    // the dot becomes 0.5, and the end is 0.5 + 3 * 0.5 = 2. In the last row the dot is one pixel
    // of 4 units, so the end is 12.
    const Case cases[] = {
        { 1.0f, 0.0f, 1.4f, 3.0f },   // dot 1.4 snaps to 1: "I" ends at 3
        { 1.0f, 0.0f, 0.3f, 3.0f },   // a dot below one device pixel is one pixel
        { 2.0f, 0.3f, 0.3f, 2.0f },   // x 0.5, dot 0.5 on a scale-2 display
        { 0.1f, 0.0f, 1.0f, 12.0f },  // below 0.25 counts as 0.25: one device pixel is 4 units
    };
    for (const auto& c : cases)
    {
        float right = 0.0f;
        paintImage(20, 20, [&](juce::Graphics& g) {
            right = lcdfont::drawAt(g, "I", c.x, 0.0f, c.dot, inkColour, glowColour);
        }, c.scale);
        EXPECT_FLOAT_EQ(right, c.right) << c.scale << " " << c.dot;
    }
    // A sub-pixel dot still lights whole pixels: "I" at dot 0.3 is 3 x 7 pixels.
    const auto image = paintImage(10, 10, [](juce::Graphics& g) {
        lcdfont::drawAt(g, "I", 1.2f, 1.4f, 0.3f, inkColour, juce::Colours::transparentBlack);
    });
    // The start (1.2, 1.4) snaps to pixel (1, 1).
    EXPECT_EQ(litBounds(image), juce::Rectangle<int>(1, 1, 3, 7));
}

TEST(LcdFont, DrawAtWithNothingToDrawReturnsTheGivenX)
{
    const auto image = paintImage(20, 20, [](juce::Graphics& g) {
        // The x comes back unsnapped: 3.3 would have become 3 if it had gone through the pixel
        // grid.
        EXPECT_FLOAT_EQ(lcdfont::drawAt(g, "", 3.3f, 2.0f, 2.0f, inkColour, glowColour), 3.3f);
    });
    EXPECT_TRUE(litBounds(image).isEmpty());
}

TEST(LcdFont, DrawInShrinksTheDotThenDropsCharacters)
{
    struct Case
    {
        juce::String text;
        float areaWidth, dot, minDot;
        juce::Rectangle<int> lit; // in a 100 x 30 image, area at (0, 0, areaWidth, 30), left
    };
    // Four H take 4 * 5 + 3 = 23 columns. In 60 units that allows a dot of 2.6, which goes down to
    // the whole pixel 2. In 40 units even dot 2 needs 46, so one H is dropped and 17 columns make
    // 34. With the minimum at 3, two H must go, leaving 11 columns or 33 pixels. A half-pixel top
    // such as 4.5 or 11.5 lands on the next row down.
    const Case cases[] = {
        { "HHHH", 80.0f, 3.0f, 2.0f, { 0, 5, 69, 21 } },     // 23 columns fit at dot 3
        { "HHHH", 60.0f, 3.0f, 2.0f, { 0, 8, 46, 14 } },     // 69 too wide: dot 2
        { "HHHH", 40.0f, 3.0f, 2.0f, { 0, 8, 34, 14 } },     // still too wide: "HHH" at dot 2
        { "HHHH", 40.0f, 3.0f, 3.0f, { 0, 5, 33, 21 } },     // no shrinking allowed: "HH" at dot 3
        { "HHHH", 40.0f, 3.0f, -1.0f, { 0, 12, 23, 7 } },    // a negative minimum counts as 0: one pixel
        { "HHHH", 4.0f, 3.0f, 2.0f, {} },                    // nothing fits
        { "", 40.0f, 3.0f, 2.0f, {} },
    };
    for (const auto& c : cases)
    {
        const auto image = paintImage(100, 30, [&](juce::Graphics& g) {
            lcdfont::drawIn(g, c.text, { 0.0f, 0.0f, c.areaWidth, 30.0f }, c.dot, juce::Justification::centredLeft,
                            inkColour, juce::Colours::transparentBlack, c.minDot);
        });
        EXPECT_EQ(litBounds(image), c.lit) << c.text << " in " << c.areaWidth << " min " << c.minDot;
    }
}

TEST(LcdFont, DrawInPlacesByTheJustification)
{
    struct Case
    {
        juce::Justification justification;
        int left;
    };
    // Only the horizontal part of the justification has an effect. "HH" is 22 pixels wide, so
    // centring starts 11 left of the area's middle and right alignment starts 22 before its end.
    const Case cases[] = {
        { juce::Justification::centredLeft, 10 },
        { juce::Justification::left, 10 },
        { juce::Justification::centred, 10 + 40 - 11 },
        { juce::Justification::centredTop, 10 + 40 - 11 },
        { juce::Justification::centredRight, 10 + 80 - 22 },
        { juce::Justification::bottomRight, 10 + 80 - 22 },
    };
    for (const auto& c : cases)
    {
        const auto image = paintImage(100, 40, [&](juce::Graphics& g) {
            lcdfont::drawIn(g, "HH", { 10.0f, 5.0f, 80.0f, 30.0f }, 2.0f, c.justification, inkColour,
                            juce::Colours::transparentBlack, 2.0f);
        });
        // Always centred vertically: top = 5 + 15 - 7.
        EXPECT_EQ(litBounds(image), juce::Rectangle<int>(c.left, 13, 22, 14)) << c.justification.getFlags();
    }
}

TEST(LcdFont, FacePathRightAlignsAtTheLargestFittingDot)
{
    // "H" alone: c = 5; dot = min(74 / 7.4, 200 / 5) = 10; right-aligned from x 150.
    const auto image = paintImage(220, 80, [](juce::Graphics& g) {
        // The image is wider and higher than the area because this path's dots are wider than
        // their spacing: the last column starts at 190 and its ink runs to 203, past the area's
        // right edge at 200.
        lcdfont::draw(g, "h", { 0.0f, 0.0f, 200.0f, 74.0f }, lcdfont::Style::blocky, inkColour,
                      juce::Colours::transparentBlack);
    });
    // Ink dots are 1.3 dots wide and 0.92 high, nudged 0.04 down: rows from 37 - 35 + 0.4.
    const auto lit = litBounds(image);
    EXPECT_EQ(lit.getX(), 150);
    EXPECT_EQ(lit.getRight(), 150 + 40 + 13);
    // The top is at 2.4 and the bottom at 2.4 + 60 + 9.2 = 71.6. Neither falls on a whole pixel,
    // hence the tolerance.
    EXPECT_NEAR(lit.getY(), 2, 1);
    EXPECT_NEAR(lit.getBottom(), 2 + 60 + 10, 1);
    EXPECT_TRUE(isInk(image, 155, 10));   // left column of the top row
    EXPECT_FALSE(isInk(image, 175, 10));  // the dark middle of the top row

    // A narrow area sets the dot by width: "HH" = 11 columns in 55 units: dot 5.
    const auto narrow = paintImage(80, 80, [](juce::Graphics& g) {
        lcdfont::draw(g, "HH", { 0.0f, 0.0f, 55.0f, 74.0f }, lcdfont::Style::blocky, inkColour, glowColour);
    });
    EXPECT_EQ(narrow.getPixelAt(1, 37), inkColour);
    // The top row starts at 37 - 17.5 + 0.2 = 19.7 and the glow reaches 1.75 higher, to about
    // 17.95, so pixel row 18 is fully covered by glow and still free of ink.
    EXPECT_EQ(narrow.getPixelAt(1, 18), glowColour); // the glow reaches 0.35 dots above the top row
}

TEST(LcdFont, FacePathLeavesOutWhatHasNoGlyph)
{
    auto paintText = [](const juce::String& text) {
        return paintImage(120, 40, [&](juce::Graphics& g) {
            lcdfont::draw(g, text, { 0.0f, 0.0f, 120.0f, 37.0f }, lcdfont::Style::blocky, inkColour, glowColour);
        });
    };
    // Unlike drawAt and drawIn, this path puts no "?" in place of the accent. As the text is
    // right-aligned, any width kept for the dropped letter would shift "CAF" and show up in the
    // comparison.
    const auto withAccent = paintText(juce::CharPointer_UTF8("Caf\xc3\xa9"));
    const auto plain = paintText("CAF");
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(withAccent.getPixelAt(x, y), plain.getPixelAt(x, y)) << x << "," << y;
    // Guards the comparison above, which two blank images would also pass.
    EXPECT_FALSE(litBounds(plain).isEmpty());
    for (const auto& nothing : { juce::String(), juce::String(juce::CharPointer_UTF8("\xc3\xa9")) })
        EXPECT_TRUE(litBounds(paintText(nothing)).isEmpty());
}

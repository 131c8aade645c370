/*
 * Paints chips into images and judges them by the bounds of one colour or by single pixels. The
 * expected sizes follow from the font: a letter in these captions is 5 columns wide with 1 column
 * between letters, and a column is one dot, 2 pixels at scale 1. Style 0 is a soft key, 1 a text
 * chip and 2 a solid block. State is mostly handed straight to the paint call; only the last test
 * shows a window, with clicks and keyboard focus.
 */
#include "LcdTestEditor.h"
#include "browser/LcdChip.h"
#include "browser/LcdDraw.h"
#include <gtest/gtest.h>

using namespace lcdtest;
namespace lcd = vsbrowse::lcd;

namespace
{
// Calls paintButton() itself, so hovered and pressed looks need no mouse. The image takes the
// chip's size, so bounds have to be set first.
juce::Image paintChip(vsbrowse::Chip& chip, bool highlighted = false, bool down = false)
{
    return paintImage(chip.getWidth(), chip.getHeight(),
                      [&](juce::Graphics& g) { chip.paintButton(g, highlighted, down); });
}
} // namespace

TEST(LcdChip, ShowsTheKeyLabelOrElseTheCaptionInCapitals)
{
    TestEditor face;
    struct Case
    {
        const char* caption;
        const char* keyLabel;
        const char* shown;
    };
    const Case cases[] = {
        { "< Prev", "PREV", "PREV" },
        { "Save as", "", "SAVE AS" },
        { "ok", "", "OK" },
    };
    for (const auto& c : cases)
    {
        // The last argument says whether a click toggles the chip.
        vsbrowse::Chip chip(c.caption, *face.editor, false);
        chip.keyLabel = c.keyLabel;
        EXPECT_EQ(chip.shownLabel(), c.shown);
        // The short label changes only what is drawn. Title and button text keep the full caption.
        EXPECT_EQ(chip.getTitle(), c.caption);
        EXPECT_EQ(chip.getButtonText(), c.caption);
    }
    // Drawn: a soft key showing "PREV" has the same caption pixels as one captioned "PREV".
    vsbrowse::Chip prev("< Prev", *face.editor, false), plain("prev", *face.editor, false);
    prev.keyLabel = "PREV";
    for (auto* chip : { &prev, &plain })
        chip->setBounds(0, 0, 60, 24);
    EXPECT_EQ(boundsOf(paintChip(prev), juce::Colour(0xffc8beaa)), boundsOf(paintChip(plain), juce::Colour(0xffc8beaa)));
    // Four letters of 5 columns and three gaps are 23 columns, 46 pixels.
    EXPECT_EQ(boundsOf(paintChip(prev), juce::Colour(0xffc8beaa)).getWidth(), 2 * (4 * 5 + 3));
}

TEST(LcdChip, TextChipShowsItsCountOnlyWhileOnAndWhenItFits)
{
    TestEditor face;
    struct Case
    {
        int width;
        bool on;
        juce::String count;
        int textWidth; // in pixels at dot 2; the text starts 4 in
    };
    const Case cases[] = {
        { 100, true, "12", 2 * 38 },   // "BASS 12": 38 columns
        { 70, true, "12", 2 * 23 },    // 76 pixels do not fit 66: "BASS" alone, 23 columns
        { 100, false, "12", 2 * 23 },  // off: never the count
        { 100, true, "", 2 * 23 },
    };
    for (const auto& c : cases)
    {
        vsbrowse::Chip chip("Bass", *face.editor, true);
        chip.style = 1;
        chip.countText = c.count;
        chip.setToggleState(c.on, juce::dontSendNotification);
        chip.setBounds(0, 0, c.width, 20);
        const auto image = paintChip(chip);
        // An on chip is filled with ink, so its text takes the colour of the glass.
        const auto textColour = c.on ? lcd::glass : lcd::mid;
        // The text is 7 dots high, 14 pixels, which leaves 3 above and below in a height of 20.
        EXPECT_EQ(boundsOf(image, textColour), juce::Rectangle<int>(4, 3, c.textWidth, 14))
            << c.width << " on " << c.on << " count " << c.count;
        // The pixel lies left of the text, which starts at 4, so only the fill can colour it.
        EXPECT_EQ(image.getPixelAt(2, 10) == lcd::ink, c.on) << "an on chip is an ink block";
    }
}

TEST(LcdChip, TextChipColoursFollowItsState)
{
    TestEditor face;
    struct Case
    {
        bool enabled, highlighted, down;
        juce::Colour colour;
    };
    // Hovering or pressing turns the text to ink, but a disabled chip stays dim whatever the mouse
    // does.
    const Case cases[] = {
        { true, false, false, lcd::mid },  { true, true, false, lcd::ink },  { true, false, true, lcd::ink },
        { false, false, false, lcd::dim }, { false, true, false, lcd::dim }, { false, true, true, lcd::dim },
    };
    for (const auto& c : cases)
    {
        vsbrowse::Chip chip("Pads", *face.editor, true);
        chip.style = 1;
        chip.setEnabled(c.enabled);
        chip.setBounds(0, 0, 100, 20);
        EXPECT_EQ(boundsOf(paintChip(chip, c.highlighted, c.down), c.colour).getWidth(), 2 * 23)
            << c.enabled << c.highlighted << c.down;
    }
}

TEST(LcdChip, TextChipPlacesByItsJustificationAtTheUiScale)
{
    struct Case
    {
        float scale;
        juce::Justification justification;
        juce::Rectangle<int> text;
    };
    // At scale 1 the centred text starts at (100 - 46) / 2 = 27. At scale 2 the same sum is (200 -
    // 92) / 2 = 54, and the top is (40 - 28) / 2 = 6.
    const Case cases[] = {
        { 1.0f, juce::Justification::centredLeft, { 4, 3, 46, 14 } },
        { 1.0f, juce::Justification::centred, { 27, 3, 46, 14 } },    // the full width: 50 - 23
        { 2.0f, juce::Justification::centredLeft, { 8, 6, 92, 28 } }, // 4u in, dot 2u
        { 2.0f, juce::Justification::centred, { 54, 6, 92, 28 } },
    };
    for (const auto& c : cases)
    {
        // The chip takes its scale from the editor it is given, so each case needs an editor of
        // its own, and the bounds are scaled to match.
        TestEditor face(c.scale);
        vsbrowse::Chip chip("Keys", *face.editor, false);
        chip.style = 1;
        chip.justification = c.justification;
        chip.setBounds(0, 0, juce::roundToInt(100 * c.scale), juce::roundToInt(20 * c.scale));
        EXPECT_EQ(boundsOf(paintChip(chip), lcd::mid), c.text) << c.scale << " " << c.justification.getFlags();
    }
}

TEST(LcdChip, SoftKeyAndLitBlockStyles)
{
    TestEditor face;
    vsbrowse::Chip key("Load", *face.editor, false);
    key.setBounds(0, 0, 60, 24);
    key.setEnabled(false);
    // The style is left at its default here, the soft key; disabled, it shows the colour for keys
    // that are off.
    EXPECT_GT(countColour(paintChip(key), lcd::keyOff), 0);
    key.setEnabled(true);
    key.lit = true;
    const auto lit = paintChip(key);
    // A lit key is drawn reversed: ink for the block, glass for the caption.
    EXPECT_EQ(lit.getPixelAt(3, 10), lcd::ink);
    EXPECT_GT(countColour(lit, lcd::glass), 0);

    vsbrowse::Chip block("Close", *face.editor, false);
    block.style = 2;
    block.setBounds(0, 0, 60, 24);
    const auto image = paintChip(block);
    EXPECT_EQ(image.getPixelAt(3, 12), lcd::ink);
    // "CLOSE" is five letters and four gaps, 29 columns or 58 pixels.
    EXPECT_EQ(boundsOf(image, lcd::glass).getWidth(), 2 * (5 * 5 + 4));
    // Hovering changes the block itself, seen at the pixel that was ink before.
    EXPECT_EQ(paintChip(block, true).getPixelAt(3, 12), lcd::glow);
}

TEST(LcdChip, ClicksToggleWithoutTakingTheFocusAndTheFocusShowsTheCue)
{
    TestEditor face;
    vsbrowse::Chip toggle("Fav", *face.editor, true), plain("Undo", *face.editor, false);
    juce::TextButton other("other");
    int clicks = 0;
    plain.onClick = [&clicks] { ++clicks; };
    for (auto* c : { static_cast<juce::Component*>(&toggle), static_cast<juce::Component*>(&plain),
                     static_cast<juce::Component*>(&other) })
        face.editor->addAndMakeVisible(*c);
    toggle.style = plain.style = 1;
    toggle.setBounds(10, 10, 100, 20);
    plain.setBounds(10, 40, 100, 20);
    other.setBounds(10, 70, 100, 20);
    // The window has to be showing before any component in it can take the keyboard focus.
    ASSERT_TRUE(murktest::showOnDesktop(*face.editor));
    // Another component holds the focus first; a chip that took it on a click would be noticed
    // below.
    other.grabKeyboardFocus();
    ASSERT_TRUE(other.hasKeyboardFocus(false));

    murktest::click(toggle);
    EXPECT_TRUE(toggle.getToggleState());
    murktest::click(toggle);
    EXPECT_FALSE(toggle.getToggleState());
    murktest::click(plain);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(plain.getToggleState());
    EXPECT_TRUE(other.hasKeyboardFocus(false)) << "a click leaves the focus where it was";
    EXPECT_EQ(toggle.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));

    // Painted while the focus is elsewhere, as the picture to compare with.
    const auto before = paintChip(plain);
    plain.grabKeyboardFocus();
    ASSERT_TRUE(plain.hasKeyboardFocus(false));
    const auto focused = paintChip(plain);
    // The pixel at the chip's edge is untouched without focus, so whatever shows there afterwards
    // is the ring.
    EXPECT_EQ(before.getPixelAt(1, 10).getAlpha(), 0);
    const auto ring = focused.getPixelAt(1, 10);
    EXPECT_GT(ring.getAlpha(), 0);
    EXPECT_GT(ring.getRed(), ring.getBlue()) << "an amber ring";
    face.editor->removeFromDesktop();
}

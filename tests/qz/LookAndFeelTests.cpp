/*
 * Checks the look-and-feel: its palette, fonts and menu options, and its drawing of knobs,
 * buttons, toggles and value text. Drawing methods are called directly on a transparent image, so
 * an alpha of 0 proves that a spot was left untouched. Each kind of control is drawn from art when
 * the skin has a picture for it and from vector shapes otherwise. The skin pointer is set by the
 * test, and a slider names its own art through the qzKnobArt property.
 */
#include "qz/LookAndFeel.h"
#include "QzTestSupport.h"
#include <gtest/gtest.h>

using qztest::FixtureArt;
using qztest::red;
using qztest::green;
using qztest::blue;
using qztest::near;
using qztest::SkinFixture;

namespace
{

// A bare JUCE editor that does not derive from the project's own editor base. The menu test uses
// it to show that the look-and-feel finds the surrounding editor by its JUCE type.
class PlainEditor : public juce::AudioProcessorEditor
{
public:
    explicit PlainEditor(juce::AudioProcessor& p) : juce::AudioProcessorEditor(p) {}
};

// Calls the drawing method with the slider's own rotary angles. The slider needs no bounds,
// because the size argument sets the drawn area, and pos is the proportion from 0 to 1 rather than
// a slider value.
juce::Image paintRotary(qz::LookAndFeel& lf, juce::Slider& slider, float pos, int size = 40)
{
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Graphics g(image);
    const auto params = slider.getRotaryParameters();
    lf.drawRotarySlider(g, 0, 0, size, size, pos, params.startAngleRadians, params.endAngleRadians, slider);
    return image;
}

// A glyph sheet of 41 cells, 10 x 20 each, cell i filled with a colour that names it.
juce::Colour cellColour(int i) { return juce::Colour(static_cast<juce::uint8>(6 * i), 200, 40); }
juce::MemoryBlock glyphSheet()
{
    std::vector<juce::Colour> cells;
    for (int i = 0; i < 41; ++i)
        cells.push_back(cellColour(i));
    return qztest::filmstripPng(10, 20, cells);
}
// Ten digits, four signs, a space and 26 letters make 41 characters, one for each cell. The
// position in this string is the cell index, so "A" is cell 15.
const char* const glyphManifest = R"({"glyphs": {"order": "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ"}})";
} // namespace

TEST(Palette, ColoursAndIdentifiers)
{
    EXPECT_EQ(qz::colours::background.getARGB(), 0xff1f1d1bu);
    EXPECT_EQ(qz::colours::panel.getARGB(), 0xff2a2724u);
    EXPECT_EQ(qz::colours::outline.getARGB(), 0xff4a453fu);
    EXPECT_EQ(qz::colours::text.getARGB(), 0xfff2e9dcu);
    EXPECT_EQ(qz::colours::textDim.getARGB(), 0xff9a918au);
    EXPECT_EQ(qz::colours::accent.getARGB(), 0xffff7a3du);
    EXPECT_EQ(qz::colours::accentSoft.getARGB(), 0xff8a4a2au);
    EXPECT_EQ(qz::colours::good.getARGB(), 0xff7ed07eu);
    EXPECT_EQ(qz::colours::warn.getARGB(), 0xffffc857u);

    qz::LookAndFeel lf;
    EXPECT_EQ(lf.skin, nullptr);
    // Pairs of a JUCE colour id and the ARGB value a new look-and-feel must return for it. The two
    // values of zero are fully transparent.
    const struct
    {
        int id;
        juce::uint32 argb;
    } ids[] = { { 0x1005700, 0xff1f1d1b }, { 0x1001311, 0xffff7a3d }, { 0x1001312, 0xff8a4a2a }, { 0x1001300, 0xfff2e9dc },
                { 0x1001400, 0xfff2e9dc }, { 0x1001500, 0x00000000 }, { 0x1001700, 0x00000000 }, { 0x1000281, 0xfff2e9dc },
                { 0x1000100, 0xff2a2724 }, { 0x1000101, 0xffff7a3d }, { 0x1000102, 0xfff2e9dc }, { 0x1000103, 0xff1f1d1b },
                { 0x1006501, 0xfff2e9dc }, { 0x1006502, 0xffff7a3d }, { 0x1000b00, 0xff2a2724 }, { 0x1000a00, 0xfff2e9dc },
                { 0x1000c00, 0xff4a453f }, { 0x1000700, 0xff2a2724 }, { 0x1000600, 0xfff2e9dc }, { 0x1000900, 0xffff7a3d },
                { 0x1000800, 0xff1f1d1b } };
    for (const auto& c : ids)
        EXPECT_EQ(lf.findColour(c.id).getARGB(), c.argb) << std::hex << c.id;
}

TEST(Fonts, TitleIsTheBodyInBold)
{
    const auto body = qz::LookAndFeel::bodyFont(14.0f);
    const auto title = qz::LookAndFeel::titleFont(14.0f);
    EXPECT_FLOAT_EQ(body.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ(title.getHeight(), 14.0f);
    // Both fonts share one typeface name and differ in style alone, so the title follows if the
    // body's typeface changes.
    EXPECT_EQ(body.getTypefaceName(), title.getTypefaceName());
    EXPECT_EQ(body.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FALSE(body.isBold());
    EXPECT_TRUE(title.isBold());
    EXPECT_FALSE(title.isItalic());
    EXPECT_EQ(title.getTypefaceStyle(), "Bold");
}

TEST(KnobDrawing, GeometryOfAFortyPixelKnob)
{
    // The margin of 6 comes off both sides: 40 - 12 leaves 28, hence a radius of 14. The arc is
    // stroked along its middle line, so its radius is 14 - 3 / 2 = 12.5 and the outer edge of the
    // stroke just touches the area.
    const auto k = qz::knobGeometry({ 0.0f, 0.0f, 40.0f, 40.0f }, 6.0f);
    EXPECT_EQ(k.area, juce::Rectangle<float>(6.0f, 6.0f, 28.0f, 28.0f));
    EXPECT_FLOAT_EQ(k.radius, 14.0f);
    EXPECT_FLOAT_EQ(k.strokeWidth, 3.0f);
    EXPECT_FLOAT_EQ(k.arcRadius, 12.5f);
    EXPECT_NEAR(k.bodyRadius, 8.3f, 1e-5f);
    EXPECT_FLOAT_EQ(k.pointerWidth, 3.0f);
    // Margins larger than the bounds leave an empty area, not a negative one.
    const auto tiny = qz::knobGeometry({ 0.0f, 0.0f, 8.0f, 8.0f }, 6.0f);
    EXPECT_FLOAT_EQ(tiny.area.getWidth(), 0.0f);
    EXPECT_FLOAT_EQ(tiny.radius, 0.0f);
}

TEST(KnobDrawing, VectorArcsFollowThePosition)
{
    qz::LookAndFeel lf;
    juce::Slider slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // Default rotary range runs through the top, where the arc radius is 12.5: y = 7.5.
    const auto atZero = paintRotary(lf, slider, 0.0f);
    // At position 0 the top shows the unlit track; at position 1 the value arc has passed the top
    // and covers it with the full accent.
    EXPECT_TRUE(near(atZero.getPixelAt(20, 7), qz::colours::accentSoft, 12));
    const auto atOne = paintRotary(lf, slider, 1.0f);
    EXPECT_TRUE(near(atOne.getPixelAt(20, 7), qz::colours::accent, 12));
    // The body is panel-coloured beside the pointer.
    EXPECT_TRUE(near(atOne.getPixelAt(17, 24), qz::colours::panel, 12));
    // The pointer points up at position 0.5: from 4 inside the body's edge (y 15.7) for 0.45 b.
    const auto half = paintRotary(lf, slider, 0.5f);
    // The body's top edge is at 20 - 8.3 = 11.7, so the pointer starts at 15.7 and ends 0.45 * 8.3
    // = 3.7 further down, near 19.4. Row 17 is on it, and row 22 is past its end.
    EXPECT_TRUE(near(half.getPixelAt(20, 17), qz::colours::text, 30));
    EXPECT_FALSE(near(half.getPixelAt(20, 22), qz::colours::text, 30));

    // Disabling the slider changes both colours: the track turns to the outline colour and the
    // value arc to the dim text colour.
    slider.setEnabled(false);
    EXPECT_TRUE(near(paintRotary(lf, slider, 0.0f).getPixelAt(20, 7), qz::colours::outline, 12));
    EXPECT_TRUE(near(paintRotary(lf, slider, 1.0f).getPixelAt(20, 7), qz::colours::textDim, 12));
}

TEST(KnobDrawing, FilmstripArtAndDisabledVeil)
{
    // The frame is the position times the last index, rounded: 0.5 * 30 is 15. The count less one
    // is used so that position 1 selects the last frame and does not run past it.
    EXPECT_EQ(qz::filmstripFrame(31, 0.5f), 15);
    EXPECT_EQ(qz::filmstripFrame(31, 1.0f), 30);
    EXPECT_EQ(qz::filmstripFrame(31, 0.0f), 0);
    EXPECT_EQ(qz::filmstripFrame(2, 0.5f), 0); // 0.5 rounds to even

    SkinFixture f;
    // The manifest's count of 3 splits the 30 x 10 strip into three square frames, so position 0.5
    // picks index 1, green.
    f.art.add("common_json", qztest::textBlock(R"({"frames": {"dial": 3}})"))
        .add("dial1x_png", qztest::filmstripPng(10, 10, { red, green, blue }));
    f.build();
    qz::LookAndFeel lf;
    lf.skin = &f.skin;
    juce::Slider slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.getProperties().set("qzKnobArt", "dial");
    EXPECT_TRUE(near(paintRotary(lf, slider, 0.5f).getPixelAt(20, 20), green));
    EXPECT_TRUE(near(paintRotary(lf, slider, 1.0f).getPixelAt(20, 20), blue));
    EXPECT_EQ(paintRotary(lf, slider, 1.0f).getPixelAt(3, 3).getAlpha(), 0); // the margin of 6 stays clear

    slider.setEnabled(false);
    const auto veiled = paintRotary(lf, slider, 1.0f).getPixelAt(20, 20);
    // The disabled knob keeps its frame and gets a veil of the background colour at 55 percent
    // over it.
    EXPECT_TRUE(near(veiled, blue.interpolatedWith(qz::colours::background, 0.55f), 3));

    // A missing art name falls back to the vector knob.
    slider.setEnabled(true);
    slider.getProperties().set("qzKnobArt", "nothing");
    EXPECT_TRUE(near(paintRotary(lf, slider, 0.0f).getPixelAt(20, 7), qz::colours::accentSoft, 12));
}

TEST(KnobDrawing, TurnedArtKnob)
{
    SkinFixture f;
    // The top half red, the bottom half blue: turned half a turn, blue is at the top.
    juce::Image cap(juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g(cap);
        g.setColour(red);
        g.fillRect(0, 0, 20, 10);
        g.setColour(blue);
        g.fillRect(0, 10, 20, 10);
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(cap, out);
    // The slider below sets no qzKnobArt, so the picture is found under the default name "knob".
    // As a single frame it is turned instead of stepped through.
    f.art.add("knob1x_png", out.getMemoryBlock());
    f.build();
    qz::LookAndFeel lf;
    lf.skin = &f.skin;
    juce::Slider slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // A range of one full turn starting at 0 makes position 0.5 exactly half a turn. The sample at
    // (20, 10) lies above the centre, in the upper half of the cap.
    slider.setRotaryParameters(0.0f, juce::MathConstants<float>::twoPi, true);
    EXPECT_TRUE(near(paintRotary(lf, slider, 0.0f).getPixelAt(20, 10), red, 10));
    EXPECT_TRUE(near(paintRotary(lf, slider, 0.5f).getPixelAt(20, 10), blue, 10));
}

TEST(ButtonDrawing, FrameChoice)
{
    // A lit or pressed button takes frame 1 ahead of the hover frame. Hover needs a third frame,
    // and a single-frame picture stays at 0 in every state.
    EXPECT_EQ(qz::buttonFrame(2, false, false, true), 0); // two frames: no hover frame
    EXPECT_EQ(qz::buttonFrame(3, false, false, true), 2);
    EXPECT_EQ(qz::buttonFrame(3, true, false, true), 1);
    EXPECT_EQ(qz::buttonFrame(3, false, true, true), 1);
    EXPECT_EQ(qz::buttonFrame(1, true, true, false), 0);

    SkinFixture f;
    f.art.add("button1x_png", qztest::filmstripPng(10, 10, { red, green, blue }));
    f.build();
    qz::LookAndFeel lf;
    lf.skin = &f.skin;
    juce::TextButton button("b");
    button.setBounds(0, 0, 30, 20);
    button.setLookAndFeel(&lf);
    // No frame count in the manifest: two frames of 15 pixels, the second lit.
    juce::Image image(juce::Image::ARGB, 30, 20, true);
    {
        juce::Graphics g(image);
        lf.drawButtonBackground(g, button, juce::Colours::white, true, false);
    }
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0); // inset by 1
    // Frame 0 is the image's left 15 pixels (10 red, 5 green) stretched over 28.
    EXPECT_TRUE(near(image.getPixelAt(10, 10), red));
    EXPECT_TRUE(near(image.getPixelAt(25, 10), green));
    button.setLookAndFeel(nullptr);
}

TEST(ButtonDrawing, VectorFaces)
{
    qz::LookAndFeel lf;
    juce::TextButton button("b");
    button.setBounds(0, 0, 40, 20);
    // Draws one state on a new image and returns the pixel at the centre. The toggle state is read
    // from the button, while hover and press come in as arguments, so no mouse events are needed.
    const auto face = [&](bool on, bool highlighted, bool down) {
        button.setToggleState(on, juce::dontSendNotification);
        juce::Image image(juce::Image::ARGB, 40, 20, true);
        juce::Graphics g(image);
        lf.drawButtonBackground(g, button, juce::Colours::white, highlighted, down);
        return image.getPixelAt(20, 10);
    };
    EXPECT_TRUE(near(face(false, false, false), qz::colours::panel));
    EXPECT_TRUE(near(face(true, false, false), qz::colours::accent));
    EXPECT_TRUE(near(face(true, false, true), qz::colours::accent.darker(0.2f)));
    EXPECT_TRUE(near(face(false, true, false), qz::colours::panel.brighter(0.08f)));
}

TEST(ToggleDrawing, ArtCaptionAndVector)
{
    SkinFixture f;
    f.art.add("toggle1x_png", qztest::filmstripPng(10, 10, { red, green }));
    f.build();
    qz::LookAndFeel lf;
    lf.skin = &f.skin;
    juce::ToggleButton toggle("T");
    toggle.setBounds(0, 0, 40, 20);
    toggle.setToggleState(true, juce::dontSendNotification);
    juce::Image image(juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g(image);
        lf.drawToggleButton(g, toggle, false, false);
    }
    // Without a frame count in the manifest the 20 x 10 strip counts as two frames, and the
    // switched-on toggle shows the second.
    EXPECT_TRUE(near(image.getPixelAt(2, 2), green));

    qz::LookAndFeel plain;
    juce::Image vector(juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g(vector);
        plain.drawToggleButton(g, toggle, false, false);
    }
    // A look-and-feel without a skin draws its own box at the left, filled with the accent while
    // the toggle is on.
    EXPECT_TRUE(near(vector.getPixelAt(3, 10), qz::colours::accent));
}

TEST(Menus, ComboListsThatFitOpenAtTheirTop)
{
    // Ten rows of 20 need about 200 of the 840 pixels, while 45 rows need 900 and do not fit.
    EXPECT_TRUE(qz::comboListFits(10, 20, 2, 840));
    EXPECT_FALSE(qz::comboListFits(45, 20, 2, 840));
    EXPECT_TRUE(qz::comboListFits(3, 0, 2, 100)); // a label height of 0 counts as 1

    qztest::TestProcessor processor;
    PlainEditor editor(processor);
    editor.setSize(600, 840);
    qz::LookAndFeel lf;
    juce::ComboBox box;
    juce::Label label;
    label.setSize(100, 20);
    editor.addAndMakeVisible(box);
    for (int i = 1; i <= 10; ++i)
        box.addItem("item " + juce::String(i), i);
    box.setSelectedId(7);
    // A list that fits has no item that must be visible, so it opens at its top although item 7 is
    // selected. With 45 items it no longer fits, and the selected id is requested so that the menu
    // opens scrolled to it.
    EXPECT_EQ(lf.getOptionsForComboBoxPopupMenu(box, label).getItemThatMustBeVisible(), 0);
    for (int i = 11; i <= 45; ++i)
        box.addItem("item " + juce::String(i), i);
    EXPECT_EQ(lf.getOptionsForComboBoxPopupMenu(box, label).getItemThatMustBeVisible(), 7);

    juce::ComboBox loose;
    loose.addItem("a", 1);
    loose.setSelectedId(1);
    // A box outside an editor has no height to measure against, so the selected item is requested
    // even for a list of one.
    EXPECT_EQ(lf.getOptionsForComboBoxPopupMenu(loose, label).getItemThatMustBeVisible(), 1);

    // Menus of controls inside the editor open inside it.
    EXPECT_EQ(lf.getParentComponentForMenuOptions(juce::PopupMenu::Options().withTargetComponent(&box)), &editor);
    juce::Component other;
    // A parent component set in the options takes precedence over the surrounding editor.
    EXPECT_EQ(lf.getParentComponentForMenuOptions(
                  juce::PopupMenu::Options().withTargetComponent(&box).withParentComponent(&other)),
              &other);
    editor.removeChildComponent(&box);
}

TEST(TextFields, SliderTextBoxAndLabelFonts)
{
    qz::LookAndFeel lf;
    juce::Slider slider;
    // The method returns a new label that the caller owns, so the test holds it in a unique_ptr.
    std::unique_ptr<juce::Label> box(lf.createSliderTextBox(slider));
    EXPECT_FLOAT_EQ(box->getFont().getHeight(), 14.0f);
    EXPECT_EQ(box->getJustificationType(), juce::Justification::centred);
    juce::Label label;
    label.setFont(juce::Font(21.0f));
    // A label's own font height is kept and not replaced by the 14 used for the slider's text box.
    EXPECT_FLOAT_EQ(lf.getLabelFont(label).getHeight(), 21.0f);
}

TEST(ValueText, GlyphSheetPlacesCells)
{
    SkinFixture f;
    f.art.add("common_json", qztest::textBlock(glyphManifest)).add("glyphs1x_png", glyphSheet());
    f.build();
    ASSERT_NE(f.skin.glyphs, nullptr);

    juce::Image image(juce::Image::ARGB, 100, 14, true);
    float width = 0.0f;
    {
        juce::Graphics g(image);
        width = qz::drawValueText(g, f.skin, "01a?2", { 0.0f, 0.0f, 100.0f, 14.0f }, juce::Justification::centred, 1.0f,
                                  juce::Colours::white);
    }
    // Cells of 10 x 20 scaled to a height of 14 are 7 wide, and the unknown "?" still counts. The
    // text therefore starts at (100 - 35) / 2 = 32.5.
    EXPECT_FLOAT_EQ(width, 35.0f); // glyphs 7 wide, five of them
    // Starts at 32.5: "0" over 32.5..39.5, "1" over 39.5..46.5, "A" (from "a") over 46.5..53.5,
    // "?" leaves a gap, "2" over 60.5..67.5.
    EXPECT_EQ(image.getPixelAt(31, 7).getAlpha(), 0);
    EXPECT_TRUE(near(image.getPixelAt(36, 7), cellColour(0)));
    EXPECT_TRUE(near(image.getPixelAt(43, 7), cellColour(1)));
    EXPECT_TRUE(near(image.getPixelAt(50, 7), cellColour(15)));
    EXPECT_EQ(image.getPixelAt(57, 7).getAlpha(), 0);
    EXPECT_TRUE(near(image.getPixelAt(64, 7), cellColour(2)));
    EXPECT_EQ(image.getPixelAt(69, 7).getAlpha(), 0);

    // Right-aligned and left-aligned placements; the colour argument is not applied.
    juce::Image right(juce::Image::ARGB, 100, 14, true);
    {
        juce::Graphics g(right);
        // JUCE draws images with the context's current opacity, so this faint colour would leave
        // the glyph almost invisible unless drawValueText sets the opacity itself.
        g.setColour(juce::Colours::black.withAlpha(0.1f));
        qz::drawValueText(g, f.skin, "0", { 0.0f, 0.0f, 100.0f, 14.0f }, juce::Justification::centredRight, 1.0f,
                          juce::Colours::transparentBlack);
    }
    // The single glyph covers x 93 to 100, so 96 is inside it and 92 is just outside.
    EXPECT_TRUE(near(right.getPixelAt(96, 7), cellColour(0)));
    EXPECT_EQ(right.getPixelAt(92, 7).getAlpha(), 0);
}

TEST(ValueText, FallsBackToTheBodyFont)
{
    qz::Skin none;
    juce::Image image(juce::Image::ARGB, 100, 20, true);
    juce::Graphics g(image);
    // On the font path the return value is the full width of the area, not the width of the text;
    // the glyph path returns the width of its cells.
    EXPECT_FLOAT_EQ(qz::drawValueText(g, none, "12", { 0.0f, 0.0f, 100.0f, 20.0f }, juce::Justification::centred, 1.0f,
                                      juce::Colours::white),
                    100.0f);
    bool inked = false;
    for (int x = 0; x < 100 && !inked; ++x)
        for (int y = 0; y < 20 && !inked; ++y)
            inked = image.getPixelAt(x, y).getAlpha() > 128;
    EXPECT_TRUE(inked);

    // A glyph sheet that cannot serve (an order longer than the sheet is wide) uses the font too.
    SkinFixture f;
    // An order of 36 characters on a sheet 20 pixels wide would give cells narrower than one
    // pixel, so the sheet is not used.
    f.art.add("common_json", qztest::textBlock(R"({"glyphs": {"order": "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"}})"))
        .add("glyphs1x_png", qztest::pngOf(20, 10, red));
    f.build();
    EXPECT_FLOAT_EQ(qz::drawValueText(g, f.skin, "1", { 0.0f, 0.0f, 50.0f, 10.0f }, juce::Justification::left, 1.0f,
                                      juce::Colours::white),
                    50.0f);
    // Empty text takes the font path as well.
    SkinFixture s;
    s.art.add("glyphs1x_png", glyphSheet());
    s.build();
    EXPECT_FLOAT_EQ(qz::drawValueText(g, s.skin, "", { 0.0f, 0.0f, 30.0f, 10.0f }, juce::Justification::left, 1.0f,
                                      juce::Colours::white),
                    30.0f);
    // Without a manifest order the default "0123456789.-+ " applies: 14 cells of the 410 sheet.
    EXPECT_NEAR(qz::drawValueText(g, s.skin, "0", { 0.0f, 0.0f, 30.0f, 20.0f }, juce::Justification::left, 1.0f,
                                  juce::Colours::white),
                29.0f, 1e-4f);
}

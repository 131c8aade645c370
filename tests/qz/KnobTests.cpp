/*
 * Checks the knob control and its pop-up value window, from pure layout and angle functions up to
 * painted pixels. A knob is bound to a parameter of the test processor and starts as a vector knob
 * with a text box. Giving it a skin that holds its named cap art switches it to art mode, where
 * the value window replaces the text box and the manifest sets the rotary range. Skins come from a
 * SkinFixture, whose art must be added before build is called.
 */
#include "qz/Knob.h"
#include "qz/LookAndFeel.h"
#include "QzTestSupport.h"
#include <gtest/gtest.h>

using qztest::near;
using qztest::SkinFixture;

namespace
{
// The angles run clockwise from the top, so -150 to 150 leaves 60 degrees open at the bottom.
const char* const commonJson = R"({"knob": {"startDegrees": -150, "endDegrees": 150}})";


// Cap art named "capBrass", and optionally the full-face panel.
void capArt(SkinFixture& f, bool withPanel)
{
    f.art.add("common_json", qztest::textBlock(commonJson)).add("capBrass1x_png", qztest::pngOf(20, 20, qztest::red));
    if (withPanel)
        f.art.add("panel1x_png", qztest::pngOf(8, 8, qztest::green));
    // Building comes last, because the skin is made from the art added above.
    f.build();
}
} // namespace

TEST(Knob, LayoutOfASixtyByEightyKnob)
{
    // The label takes the top 18 pixels and the slider the remaining 62. The value window has no
    // space of its own: at y 55 to 70 it lies over the lower part of the slider, which spans 18 to
    // 80.
    const auto withLabel = qz::knobLayout({ 0, 0, 60, 80 }, true);
    EXPECT_EQ(withLabel.label, juce::Rectangle<int>(0, 0, 60, 18));
    EXPECT_EQ(withLabel.slider, juce::Rectangle<int>(0, 18, 60, 62));
    EXPECT_EQ(withLabel.valueWindow, juce::Rectangle<int>(11, 55, 37, 15));
    const auto bare = qz::knobLayout({ 0, 0, 60, 80 }, false);
    EXPECT_EQ(bare.slider, juce::Rectangle<int>(0, 0, 60, 80));
    // A knob lower than the label gives its whole height to the label, and the slider ends at
    // height 0 rather than a negative one.
    const auto flat = qz::knobLayout({ 0, 0, 60, 10 }, true);
    EXPECT_EQ(flat.label, juce::Rectangle<int>(0, 0, 60, 10));
    EXPECT_EQ(flat.slider.getHeight(), 0);

    qztest::TestProcessor processor;
    qz::Knob knob(processor.state, "gain", "Gain");
    knob.setBounds(0, 0, 60, 80);
    EXPECT_EQ(knob.nameLabel.getBounds(), juce::Rectangle<int>(0, 0, 60, 18));
    EXPECT_EQ(knob.slider.getBounds(), juce::Rectangle<int>(0, 18, 60, 62));
    EXPECT_EQ(knob.valueWindow.getBounds(), juce::Rectangle<int>(11, 55, 37, 15));
    // Hiding the name must lay the knob out again at once, since no new setBounds call follows.
    knob.setNameVisible(false);
    EXPECT_EQ(knob.slider.getBounds(), juce::Rectangle<int>(0, 0, 60, 80));
}

TEST(Knob, ConstructionBindsTheParameter)
{
    qztest::TestProcessor processor;
    qz::Knob knob(processor.state, "mode", "Mode");
    // The value is the parameter's index in the processor. It is stored on the knob and on its
    // slider, so a host lookup finds it from either component.
    EXPECT_EQ(static_cast<int>(knob.getProperties()[qz::qzControlParameterIndex()]), 1);
    EXPECT_EQ(static_cast<int>(knob.slider.getProperties()[qz::qzControlParameterIndex()]), 1);
    EXPECT_EQ(knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ(knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ(knob.slider.getTextBoxWidth(), 72);
    EXPECT_EQ(knob.slider.getTextBoxHeight(), 18);
    EXPECT_FALSE(knob.slider.isTextBoxEditable() == false);
    EXPECT_EQ(knob.slider.getTitle(), "Mode");
    EXPECT_EQ(knob.slider.getDescription(), "Mode");
    EXPECT_EQ(knob.nameLabel.getText(), "Mode");
    EXPECT_FLOAT_EQ(knob.nameLabel.getFont().getHeight(), 14.0f);
    EXPECT_TRUE(knob.nameLabel.isVisible());
    EXPECT_FALSE(knob.valueWindow.isVisible());
    EXPECT_EQ(knob.valueWindow.getTitle(), "Mode");
    EXPECT_FALSE(knob.valueWindowActive);
    EXPECT_TRUE(knob.valueWindowEnabled);
    EXPECT_FALSE(knob.artMode());
    EXPECT_DOUBLE_EQ(knob.slider.getValue(), 1.0); // follows the parameter

    auto* gain = processor.state.getParameter("gain");
    qz::Knob gainKnob(processor.state, "gain", "Gain");
    EXPECT_NEAR(gainKnob.slider.getValue(), 0.25, 1e-6);
    // The slider is read directly after the parameter changes, so the attachment has to pass the
    // value on without waiting for a later message.
    gain->setValueNotifyingHost(0.75f);
    EXPECT_NEAR(gainKnob.slider.getValue(), 0.75, 1e-6);

    // An unknown parameter id still gives a knob that can be built, but one without an index
    // property or an attachment.
    qz::Knob stray(processor.state, "nothing", "Stray");
    EXPECT_FALSE(stray.getProperties().contains(qz::qzControlParameterIndex()));
    EXPECT_EQ(stray.attachment, nullptr);
}

TEST(Knob, ArtModeComesWithTheArt)
{
    SkinFixture f;
    capArt(f, false);
    qztest::TestProcessor processor;
    qz::Knob knob(processor.state, "gain", "Gain");
    // Enabling is a permission and not a switch: the window becomes active when it is enabled and
    // the knob also has its art.
    knob.setValueWindowEnabled(true);
    EXPECT_FALSE(knob.valueWindowActive); // vector mode

    knob.setSkin(&f.skin, "capBrass");
    EXPECT_TRUE(knob.artMode());
    EXPECT_TRUE(knob.valueWindowActive);
    EXPECT_EQ(knob.valueWindow.skin, &f.skin);
    EXPECT_EQ(knob.slider.getProperties()["qzKnobArt"].toString(), "capBrass");
    EXPECT_EQ(knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE(knob.nameLabel.isVisible()); // no panel art
    // JUCE expects rotary angles that are not negative, so both ends are moved up by one full
    // turn: -150 + 360 is 210 degrees, or 3.665 radians, and 150 + 360 is 510 degrees, or 8.901
    // radians.
    const auto rotary = knob.slider.getRotaryParameters();
    EXPECT_FLOAT_EQ(rotary.startAngleRadians, 3.6651917f);
    EXPECT_FLOAT_EQ(rotary.endAngleRadians, 8.901179f);
    EXPECT_TRUE(rotary.stopAtEnd);

    // An art name the store lacks: back to the vector knob with its text box.
    knob.setSkin(&f.skin, "capMissing");
    EXPECT_FALSE(knob.artMode());
    EXPECT_FALSE(knob.valueWindowActive);
    EXPECT_EQ(knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE(knob.nameLabel.isVisible());

    // Without a skin the art name alone does not put the knob into art mode.
    knob.setSkin(nullptr, "capBrass");
    EXPECT_FALSE(knob.artMode());

    SkinFixture withPanel;
    capArt(withPanel, true);
    knob.setValueWindowEnabled(false);
    knob.setSkin(&withPanel.skin, "capBrass");
    // With a full-face panel the knob hides its own name label, which stayed visible when the skin
    // held just the cap.
    EXPECT_FALSE(knob.nameLabel.isVisible());
    EXPECT_FALSE(knob.valueWindowActive); // the owner forbade it
    knob.setValueWindowEnabled(true);
    EXPECT_TRUE(knob.valueWindowActive);
}

TEST(Knob, RotaryRangeFromTheManifest)
{
    float start = 0.0f, end = 0.0f;
    qz::ArtManifest shipped;
    shipped.addLayer(commonJson, static_cast<int>(std::strlen(commonJson)));
    // The two middle arguments are the slider's own range, used when the manifest gives no angles.
    // Here the manifest wins, and its degrees come back as radians raised by one turn.
    ASSERT_TRUE(qz::artKnobRange(shipped, 1.0f, 2.0f, start, end));
    EXPECT_FLOAT_EQ(start, 3.6651917f);
    EXPECT_FLOAT_EQ(end, 8.901179f);

    // Without knob angles the slider's own range stands.
    ASSERT_TRUE(qz::artKnobRange(qz::ArtManifest {}, 1.0f, 2.0f, start, end));
    EXPECT_FLOAT_EQ(start, 1.0f);
    EXPECT_FLOAT_EQ(end, 2.0f);

    const struct
    {
        const char* json;
    } refused[] = { { R"({"knob": {"startDegrees": 90, "endDegrees": 45}})" },       // no rise
                    { R"({"knob": {"startDegrees": -1e30, "endDegrees": 150}})" },   // would turn forever
                    { R"({"knob": {"startDegrees": "x", "endDegrees": "y"}})" } };  // both 0: no rise
    // A refused range makes the function return false, so a caller must check the result before
    // using start and end. Text in place of a number reads as 0, which makes both ends equal in
    // the last case.
    for (const auto& c : refused)
    {
        qz::ArtManifest m;
        m.addLayer(c.json, static_cast<int>(std::strlen(c.json)));
        EXPECT_FALSE(qz::artKnobRange(m, 1.0f, 2.0f, start, end)) << c.json;
    }
}

TEST(Knob, HoverShowsTheValue)
{
    SkinFixture f;
    capArt(f, false);
    qztest::TestProcessor processor;
    qz::Knob knob(processor.state, "gain", "Gain");
    knob.setBounds(0, 0, 60, 80);
    knob.setSkin(&f.skin, "capBrass");

    // The event is passed to the knob but names the slider as its component, as happens when a
    // parent listens to its child's mouse events.
    knob.mouseEnter(qztest::mouseEventOn(knob.slider));
    EXPECT_TRUE(knob.valueWindow.isVisible());
    const auto shown = knob.slider.getTextFromValue(knob.slider.getValue());
    EXPECT_EQ(knob.valueWindow.text, shown);
    EXPECT_EQ(knob.valueWindow.getDescription(), "Gain: " + shown);

    // A synchronous notification runs the listeners before setValue returns, so the visible window
    // must already hold the new text on the next line.
    knob.slider.setValue(0.5, juce::sendNotificationSync);
    EXPECT_EQ(knob.valueWindow.text, knob.slider.getTextFromValue(0.5));
    EXPECT_NE(knob.valueWindow.text, shown);

    knob.mouseExit(qztest::mouseEventOn(knob.slider)); // the pointer is nowhere near
    EXPECT_FALSE(knob.valueWindow.isVisible());

    knob.setValueWindowEnabled(false);
    knob.mouseEnter(qztest::mouseEventOn(knob));
    EXPECT_FALSE(knob.valueWindow.isVisible());
}

TEST(ValueWindow, TextAndDescription)
{
    qz::ValueWindow window("Cutoff");
    EXPECT_TRUE(window.text.isEmpty());
    // An empty second argument makes the description use the shown text. Otherwise the description
    // speaks the second text while the window keeps showing the first.
    window.setText("1.2 kHz", "");
    EXPECT_EQ(window.text, "1.2 kHz");
    EXPECT_EQ(window.getDescription(), "Cutoff: 1.2 kHz");
    window.setText("1.2 kHz", "1.2 kilohertz");
    EXPECT_EQ(window.getDescription(), "Cutoff: 1.2 kilohertz");
    window.setText("1.2 kHz", "1.2 kilohertz");
    EXPECT_EQ(window.getDescription(), "Cutoff: 1.2 kilohertz");
    auto handler = window.createAccessibilityHandler();
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::staticText);
}

TEST(ValueWindow, PaintsABoxOrLeavesItToThePanel)
{
    qz::ValueWindow window("Value");
    window.setBounds(0, 0, 60, 20);
    auto image = qztest::render(window);
    EXPECT_TRUE(near(image.getPixelAt(3, 10), qz::colours::background.darker(0.4f)));
    // The outline is blended at the edge of the box, so this comparison allows a wide tolerance of
    // 40.
    EXPECT_TRUE(near(image.getPixelAt(0, 10), qz::colours::outline, 40));

    window.setText("8", "");
    image = qztest::render(window);
    bool inked = false;
    for (int x = 20; x < 40 && !inked; ++x)
        for (int y = 4; y < 16 && !inked; ++y)
            inked = image.getPixelAt(x, y).getBrightness() > 0.6f;
    EXPECT_TRUE(inked);

    SkinFixture panelOnly;
    panelOnly.art.add("panel1x_png", qztest::pngOf(4, 4, qztest::green));
    panelOnly.build();
    // A skin with a panel but no bezel leaves the window's box to the panel picture. With the text
    // cleared as well, nothing may be painted, so the pixel stays fully transparent.
    window.skin = &panelOnly.skin;
    window.setText("", "");
    EXPECT_EQ(qztest::render(window).getPixelAt(3, 10).getAlpha(), 0);

    SkinFixture bezel;
    bezel.art.add("bezel1x_png", qztest::pngOf(4, 4, qztest::blue)).add("panel1x_png", qztest::pngOf(4, 4, qztest::green));
    bezel.build();
    window.skin = &bezel.skin;
    // When the skin has both pictures the bezel is drawn, so the presence of a panel does not
    // suppress it.
    EXPECT_TRUE(near(qztest::render(window).getPixelAt(30, 10), qztest::blue));

    SkinFixture brokenBezel;
    brokenBezel.art.add("bezel1x_png", qztest::textBlock("nope"));
    brokenBezel.build();
    window.skin = &brokenBezel.skin;
    // A bezel that does not decode falls back to the same dark box as a window without a skin.
    EXPECT_TRUE(near(qztest::render(window).getPixelAt(3, 10), qz::colours::background.darker(0.4f)));

    window.setDimmed(true);
    EXPECT_TRUE(window.dimmed);
}

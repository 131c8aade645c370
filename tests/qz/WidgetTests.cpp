/*
 * Tests the widgets at three levels: the geometry functions by their numbers, the components by
 * their state and descriptions, and the painting by single pixels probed in an offscreen image.
 * Skinned cases fill a fixture with strips of plain colours, so the colour of a pixel tells which
 * frame was drawn. The fixture must be built after its art is added and before its skin is handed
 * to a widget. The button groups are tied to a real choice parameter and checked in both
 * directions.
 */
#include "qz/LookAndFeel.h"
#include "qz/Widgets.h"
#include "QzTestSupport.h"
#include <gtest/gtest.h>

using qztest::blue;
using qztest::green;
using qztest::near;
using qztest::red;
using qztest::SkinFixture;

TEST(Lamp, VectorGeometry)
{
    // The sizes follow the shorter side, 20: the lamp is 0.76 of it, the glow 1.04 and the outline
    // 0.06. For a side of 5 the outline would be 0.3, but it is held at 1.
    const auto g = qz::lampGeometry({ 0.0f, 0.0f, 20.0f, 30.0f });
    EXPECT_NEAR(g.lamp.getWidth(), 15.2f, 1e-5f);
    EXPECT_NEAR(g.lamp.getCentreX(), 10.0f, 1e-5f);
    EXPECT_NEAR(g.lamp.getCentreY(), 15.0f, 1e-5f);
    EXPECT_NEAR(g.glow.getWidth(), 20.8f, 1e-5f);
    EXPECT_NEAR(g.outlineThickness, 1.2f, 1e-5f);
    EXPECT_FLOAT_EQ(qz::lampGeometry({ 0.0f, 0.0f, 5.0f, 5.0f }).outlineThickness, 1.0f);
}

TEST(Lamp, StatesAndDescription)
{
    qz::Lamp lamp("Clip");
    EXPECT_EQ(lamp.getDescription(), "Clip: off");
    EXPECT_EQ(lamp.state, qz::Lamp::State::off);
    EXPECT_FALSE(qztest::takesClicks(lamp));
    lamp.setState(qz::Lamp::State::warn, "hot");
    EXPECT_EQ(lamp.getDescription(), "Clip: hot");
    // Empty text reads as "off" whatever the state, so the description and the state can differ.
    lamp.setState(qz::Lamp::State::good, "");
    EXPECT_EQ(lamp.getDescription(), "Clip: off");
    EXPECT_EQ(lamp.state, qz::Lamp::State::good);

    lamp.setBounds(0, 0, 20, 30);
    const struct
    {
        qz::Lamp::State state;
        juce::Colour colour;
    } cases[] = { { qz::Lamp::State::off, qz::colours::outline },
                  { qz::Lamp::State::warn, qz::colours::warn },
                  { qz::Lamp::State::good, qz::colours::good },
                  { qz::Lamp::State::accent, qz::colours::accent } };
    for (const auto& c : cases)
    {
        lamp.setState(c.state, "x");
        const auto image = qztest::render(lamp);
        EXPECT_TRUE(near(image.getPixelAt(10, 15), c.colour));
        // The glow ring lies outside the lamp circle (radius 7.6) and inside 10.4; off has none.
        const auto ring = image.getPixelAt(10, 5);
        // The probed pixel's centre is about 9.5 from the lamp's centre, between the two radii. An
        // alpha of 64 is a quarter of full opacity.
        if (c.state == qz::Lamp::State::off)
            EXPECT_EQ(ring.getAlpha(), 0);
        else
            EXPECT_NEAR(ring.getAlpha(), 64, 8);
    }
}

TEST(Lamp, ArtFrameIsLimitedToTheStrip)
{
    SkinFixture f;
    f.art.add("lamp1x_png", qztest::filmstripPng(10, 10, { red, green, blue }));
    f.build();
    qz::Lamp lamp("L");
    lamp.skin = &f.skin;
    lamp.setBounds(0, 0, 10, 10);
    // Warn selects frame 1, the green one, while accent asks for a frame beyond the end of the
    // strip.
    lamp.setState(qz::Lamp::State::warn, "");
    EXPECT_TRUE(near(qztest::render(lamp).getPixelAt(5, 5), green));
    lamp.setState(qz::Lamp::State::accent, "");
    EXPECT_TRUE(near(qztest::render(lamp).getPixelAt(5, 5), blue)); // frame 3 limited to 2
}

TEST(Lane, GeometryUnipolarAndBipolar)
{
    const juce::Rectangle<float> r { 0.0f, 0.0f, 100.0f, 20.0f };
    // The bar is inset by 4.4 on each side, leaving 100 - 8.8 = 91.2 of width, and the fill takes
    // 0.75 of that, 68.4.
    const auto uni = qz::laneGeometry(r, 0.75f, false);
    EXPECT_NEAR(uni.bar.getX(), 4.4f, 1e-5f);
    EXPECT_NEAR(uni.bar.getY(), 4.4f, 1e-5f);
    EXPECT_NEAR(uni.bar.getWidth(), 91.2f, 1e-4f);
    EXPECT_NEAR(uni.bar.getHeight(), 11.2f, 1e-4f);
    EXPECT_NEAR(uni.fill.getX(), 4.4f, 1e-5f);
    EXPECT_NEAR(uni.fill.getWidth(), 68.4f, 1e-4f);
    // A bipolar fill starts at the middle, 50, and covers (0.75 - 0.5) * 91.2 = 22.8.
    const auto bi = qz::laneGeometry(r, 0.75f, true);
    EXPECT_NEAR(bi.fill.getX(), 50.0f, 1e-4f);
    EXPECT_NEAR(bi.fill.getWidth(), 22.8f, 1e-4f);
    // Below the middle the fill grows leftwards, from 50 - 22.8 = 27.2 up to 50, so its width
    // stays positive.
    const auto left = qz::laneGeometry(r, 0.25f, true);
    EXPECT_NEAR(left.fill.getX(), 27.2f, 1e-4f);
    EXPECT_NEAR(left.fill.getRight(), 50.0f, 1e-4f);
    // A width of 5 is less than the two insets together, so even a full value has nothing to fill.
    EXPECT_TRUE(qz::laneGeometry({ 0.0f, 0.0f, 5.0f, 20.0f }, 1.0f, false).fill.isEmpty());
}

TEST(Lane, ValueMarksAndPainting)
{
    qz::Lane lane("Level");
    EXPECT_EQ(lane.fillColour, qz::colours::accent);
    lane.setValue(0.5f, "half");
    EXPECT_EQ(lane.getDescription(), "Level: half");
    // A step of 0.001 is dropped when it comes with empty text, but the same step is taken when
    // new text arrives with it.
    lane.setValue(0.501f, "");
    EXPECT_FLOAT_EQ(lane.value, 0.5f); // too small a change
    lane.setValue(0.501f, "a little more");
    EXPECT_FLOAT_EQ(lane.value, 0.501f);
    EXPECT_EQ(lane.getDescription(), "Level: a little more");
    lane.setValue(7.0f, "");
    EXPECT_FLOAT_EQ(lane.value, 1.0f);
    // Comparisons with NaN are false, so an ordinary range limit would let it through; it has to
    // end up as 0.
    lane.setValue(std::numeric_limits<float>::quiet_NaN(), "");
    EXPECT_FLOAT_EQ(lane.value, 0.0f);

    // Indices outside the marks are ignored, which the loop confirms by finding none active.
    lane.setMark(4, 0.5f, blue, "x");
    lane.setMark(-1, 0.5f, blue, "x");
    for (const auto& m : lane.marks)
        EXPECT_FALSE(m.active);
    // A mark's position is limited to 1 just as the value is.
    lane.setMark(1, 1.5f, blue, "top");
    EXPECT_TRUE(lane.marks[1].active);
    EXPECT_FLOAT_EQ(lane.marks[1].position, 1.0f);
    EXPECT_EQ(lane.marks[1].label, "top");

    lane.setBounds(0, 0, 100, 20);
    lane.setValue(0.75f, "");
    lane.setMark(1, 0.5f, blue, "mid");
    // The fill ends at 4.4 + 68.4 = 72.8, so x 30 shows the fill colour and x 80 the empty bar.
    // Row 1 lies above the bar, which starts at y 4.4, so only the mark can colour it.
    const auto image = qztest::render(lane);
    EXPECT_TRUE(near(image.getPixelAt(30, 10), qz::colours::accent));
    EXPECT_TRUE(near(image.getPixelAt(80, 10), qz::colours::background.darker(0.4f)));
    EXPECT_TRUE(near(image.getPixelAt(49, 1), blue)); // the mark spans the whole height at x 49..51

    // Clearing must empty the labels as well as switch the marks off.
    lane.clearMarks();
    for (const auto& m : lane.marks)
    {
        EXPECT_FALSE(m.active);
        EXPECT_TRUE(m.label.isEmpty());
    }
}

TEST(Selector, CycleModeStepsOnLeftClicks)
{
    qz::Selector selector("Rate", qz::Selector::Mode::cycle);
    EXPECT_EQ(selector.getTitle(), "Rate");
    EXPECT_EQ(selector.artName, "selector");
    selector.mouseDown(qztest::mouseEventOn(selector, juce::ModifierKeys::leftButtonModifier)); // no items: nothing
    selector.addItem("a", 1);
    selector.addItem("b", 2);
    selector.addItem("c", 3);
    // With nothing selected the index is -1, and one step on gives 0.
    selector.mouseDown(qztest::mouseEventOn(selector, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ(selector.getSelectedItemIndex(), 0); // none selected: the first follows
    // Index 2 is the last of three, so the next click has to wrap to 0. The handler is attached
    // after this silent selection and counts the click alone.
    selector.setSelectedItemIndex(2, juce::dontSendNotification);
    int changes = 0;
    selector.onChange = [&] { ++changes; };
    selector.mouseDown(qztest::mouseEventOn(selector, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ(selector.getSelectedItemIndex(), 0);
    EXPECT_EQ(changes, 1); // notified at once
    selector.mouseDown(qztest::mouseEventOn(selector, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(selector.getSelectedItemIndex(), 0); // a right click opens the list instead
}

TEST(Selector, DrawsTheSelectedFrame)
{
    SkinFixture f;
    // The JSON gives the strip three frames, so the 30 pixel wide image splits into squares of 10.
    f.art.add("common_json", qztest::textBlock(R"({"frames": {"selector": 3}})"))
        .add("selector1x_png", qztest::filmstripPng(10, 10, { red, green, blue }));
    f.build();
    qz::LookAndFeel lf;
    qz::Selector selector("Mode", qz::Selector::Mode::list);
    selector.setLookAndFeel(&lf);
    selector.setBounds(0, 0, 40, 20);
    selector.addItem("a", 1);
    selector.addItem("b", 2);
    EXPECT_FALSE(selector.hasArt());
    EXPECT_EQ(selector.findColour(juce::ComboBox::textColourId), qz::colours::text);
    selector.setSkin(&f.skin, "selector");
    EXPECT_TRUE(selector.hasArt());
    // The box's own text turns transparent so that it does not show over the art.
    EXPECT_EQ(selector.findColour(juce::ComboBox::textColourId), juce::Colours::transparentBlack);
    selector.setSelectedItemIndex(1, juce::dontSendNotification);
    juce::Image image(juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g(image);
        // Calling paint directly leaves out the child components, so the pixel shows what the
        // selector itself draws.
        selector.paint(g);
    }
    EXPECT_TRUE(near(image.getPixelAt(20, 10), green));
    // A name with no art in the skin returns the selector to the state without art.
    selector.setSkin(&f.skin, "missing");
    EXPECT_FALSE(selector.hasArt());
    // Detached before lf is destroyed, since JUCE expects no component to be using a look-and-feel
    // by then.
    selector.setLookAndFeel(nullptr);
}

TEST(ArtButton, FramesLetteringAndText)
{
    SkinFixture f;
    f.art.add("button1x_png", qztest::filmstripPng(10, 10, { red, green }))
        .add("words1x_png", qztest::filmstripPng(10, 10, { blue, juce::Colours::white }));
    f.build();
    qz::ArtButton button("Go");
    EXPECT_EQ(button.getButtonText(), "Go");
    EXPECT_EQ(button.getDescription(), "Go");
    button.setBounds(0, 0, 40, 20);
    button.skin = &f.skin;
    // Each call paints into a fresh transparent image, so no earlier frame can show through.
    auto paint = [&] {
        juce::Image image(juce::Image::ARGB, 40, 20, true);
        juce::Graphics g(image);
        button.paintButton(g, false, false);
        return image;
    };
    // The toggle state picks the frame: off gives frame 0, red, and on gives frame 1, green.
    EXPECT_TRUE(near(paint().getPixelAt(2, 2), red));
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_TRUE(near(paint().getPixelAt(2, 2), green));
    // Frame 1 of the words strip is white and covers the green button frame at this pixel.
    button.setLetteringFrame(1, 2);
    EXPECT_TRUE(near(paint().getPixelAt(2, 2), juce::Colours::white));

    qz::ArtButton plain("Plain");
    plain.setBounds(0, 0, 40, 20);
    juce::Image image(juce::Image::ARGB, 40, 20, true);
    juce::Graphics g(image);
    plain.paintButton(g, false, false); // the stock text button painting
}

TEST(ButtonGroup, ButtonsFollowTheChoiceParameter)
{
    qztest::TestProcessor processor;
    qz::ButtonGroup group(processor.state, "mode", "Voice mode");
    ASSERT_EQ(group.buttons.size(), 3);
    // The stored index is 1 because "mode" is the second parameter of the processor, after "gain".
    EXPECT_EQ(static_cast<int>(group.getProperties()[qz::qzControlParameterIndex()]), 1);
    EXPECT_EQ(group.buttons[0]->getButtonText(), "Poly");
    EXPECT_EQ(group.buttons[2]->getDescription(), "Voice mode: Legato");
    EXPECT_TRUE(group.buttons[1]->getToggleState()); // the default, sent at once
    EXPECT_FALSE(group.buttons[0]->getToggleState());
    // Neighbours join at their shared edges, so only the outer edges of the first and last buttons
    // stay free.
    EXPECT_FALSE(group.buttons[0]->isConnectedOnLeft());
    EXPECT_TRUE(group.buttons[0]->isConnectedOnRight());
    EXPECT_TRUE(group.buttons[1]->isConnectedOnLeft());
    EXPECT_TRUE(group.buttons[1]->isConnectedOnRight());
    EXPECT_TRUE(group.buttons[2]->isConnectedOnLeft());
    EXPECT_FALSE(group.buttons[2]->isConnectedOnRight());
    EXPECT_TRUE(group.isFocusContainer());

    auto* parameter = processor.state.getParameter("mode");
    // Setting the toggle silently and then calling onClick imitates a user's click without mouse
    // events.
    group.buttons[2]->setToggleState(true, juce::dontSendNotification);
    group.buttons[2]->onClick();
    EXPECT_EQ(juce::roundToInt(parameter->convertFrom0to1(parameter->getValue())), 2);
    EXPECT_FALSE(group.buttons[1]->getToggleState());

    // The other direction: a change of the parameter on the message thread moves the buttons
    // without a poll.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(0.0f));
    EXPECT_TRUE(group.buttons[0]->getToggleState());
    EXPECT_FALSE(group.buttons[2]->getToggleState());

    group.setHelpText("Pick one");
    EXPECT_EQ(group.buttons[1]->getHelpText(), "Pick one");
    SkinFixture f;
    f.build();
    group.setSkin(&f.skin);
    EXPECT_EQ(group.buttons[2]->skin, &f.skin);
}

TEST(ButtonGroup, LayoutSharesTheLength)
{
    // The shares fit edges rounded down: 100 over 3 has edges 0, 33, 66 and 100, and 2 over 3 has
    // 0, 0, 1 and 2. They add up to the whole length, and a share may be 0.
    EXPECT_EQ(qz::shareLength(100, 3), (std::vector<int> { 33, 33, 34 }));
    EXPECT_EQ(qz::shareLength(2, 3), (std::vector<int> { 0, 1, 1 }));
    qztest::TestProcessor processor;
    qz::ButtonGroup group(processor.state, "mode", "Mode");
    group.setBounds(0, 0, 100, 30);
    EXPECT_EQ(group.buttons[0]->getBounds(), juce::Rectangle<int>(0, 0, 33, 30));
    EXPECT_EQ(group.buttons[1]->getBounds(), juce::Rectangle<int>(33, 0, 33, 30));
    EXPECT_EQ(group.buttons[2]->getBounds(), juce::Rectangle<int>(66, 0, 34, 30));
    // A group taller than it is wide stacks its buttons, with the spare pixel again in the last
    // one.
    group.setBounds(0, 0, 30, 100);
    EXPECT_EQ(group.buttons[2]->getBounds(), juce::Rectangle<int>(0, 66, 30, 34));
    group.setBounds(0, 0, 100, 30);
    // The vertical setting overrides the wide shape and lays the buttons out again at once, each
    // 30 / 3 = 10 high.
    group.setVertical(true);
    EXPECT_EQ(group.buttons[1]->getBounds(), juce::Rectangle<int>(0, 10, 100, 10));
}

TEST(ButtonGroup, RadioIdsCountUpAndUnknownParametersStayEmpty)
{
    qztest::TestProcessor processor;
    qz::ButtonGroup empty(processor.state, "nothing", "None");
    EXPECT_TRUE(empty.buttons.isEmpty());
    EXPECT_EQ(empty.attachment, nullptr);
    EXPECT_FALSE(empty.getProperties().contains(qz::qzControlParameterIndex()));
    // Resizing and turning a group without buttons must do no harm, though there is nothing to
    // share the length among.
    empty.setBounds(0, 0, 10, 10);
    empty.setVertical(true);

    qz::ButtonGroup first(processor.state, "mode", "A");
    qz::ButtonGroup second(processor.state, "mode", "B");
    const int a = first.buttons[0]->getRadioGroupId();
    // Only a lower bound is checked, because groups made by earlier tests in the same process may
    // have used up ids.
    EXPECT_GE(a, 39680);
    // Two groups on one parameter still need different ids, since JUCE switches off sibling
    // buttons that share one.
    EXPECT_EQ(second.buttons[0]->getRadioGroupId(), a + 1);
    EXPECT_EQ(first.buttons[2]->getRadioGroupId(), a);
}

TEST(DevReadout, StaysOutOfTheWay)
{
    qz::DevReadout readout;
    EXPECT_FALSE(readout.isVisible());
    EXPECT_FALSE(readout.isAccessible());
    EXPECT_FALSE(qztest::takesClicks(readout));
    // Setting text on the hidden readout only has to run through; nothing is checked afterwards.
    readout.setText("x");
}

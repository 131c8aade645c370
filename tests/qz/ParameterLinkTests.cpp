/*
 * Checks that a parameter and its control stay in step in both directions. One test drives the
 * parameter from a second thread and then from the message thread, and reads the slider before and
 * after a poll. The other drives the controls and counts the gestures that reach a listener on the
 * parameter.
 */
#include "qz/ParameterLink.h"
#include "QzTestSupport.h"
#include <gtest/gtest.h>

#include <thread>

namespace
{
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override {}
    // The conditional picks the counter itself, so equal counts mean that the gestures begun were
    // also ended.
    void parameterGestureChanged(int, bool starting) override { (starting ? begun : ended) += 1; }
    int begun = 0, ended = 0;
};
} // namespace

// A host automating the parameter on its audio thread moves the control only at the next poll,
// to the last value; a change on the message thread moves it at once.
TEST(ParameterLink, ChangesFromAnotherThreadWaitForThePoll)
{
    qztest::TestProcessor processor;
    auto* gain = processor.state.getParameter("gain");
    juce::Slider slider;
    qz::SliderAttachment attachment(processor.state, "gain", slider);
    EXPECT_NEAR(slider.getValue(), 0.25, 1e-6);

    // The loop ends on i = 2000, which writes 0.0, so the closing 0.6 is a distinct last value for
    // the poll to deliver.
    std::thread audio([gain] {
        for (int i = 1; i <= 2000; ++i)
        {
            gain->setValue((float) (i % 100) / 100.0f);
            gain->sendValueChangedMessageToListeners(gain->getValue());
        }
        gain->setValue(0.6f);
        gain->sendValueChangedMessageToListeners(0.6f);
    });
    // Joining first makes all the writes complete before the slider is read, so a slider still at
    // 0.25 shows that none of them reached it directly.
    audio.join();
    EXPECT_NEAR(slider.getValue(), 0.25, 1e-6) << "moved before the poll";
    // The shared pointer gives the one Poller of the process, and pollNow spares the test from
    // running a message loop.
    juce::SharedResourcePointer<qz::ParameterLink::Poller> poller;
    poller->pollNow();
    EXPECT_NEAR(slider.getValue(), 0.6, 1e-6);

    gain->setValueNotifyingHost(0.1f);
    EXPECT_NEAR(slider.getValue(), 0.1, 1e-6);
}

// The slider writes the parameter in one gesture per drag, the button one per click, and a value
// the parameter already has writes nothing.
TEST(ParameterLink, ControlsWriteInGestures)
{
    qztest::TestProcessor processor;
    auto* gain = processor.state.getParameter("gain");
    GestureCount gestures;
    gain->addListener(&gestures);
    {
        juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setBounds(0, 0, 100, 20);
        qz::SliderAttachment attachment(processor.state, "gain", slider);
        const auto press = qztest::mouseEventOn(slider, juce::ModifierKeys::leftButtonModifier);
        // Press and release bracket both value changes, so 0.5 and 0.7 must fall in a single
        // gesture.
        slider.mouseDown(press);
        slider.setValue(0.5, juce::sendNotificationSync);
        slider.setValue(0.7, juce::sendNotificationSync);
        slider.mouseUp(press);
        EXPECT_NEAR(gain->getValue(), 0.7f, 1e-6f);
        EXPECT_EQ(gestures.begun, 1);
        EXPECT_EQ(gestures.ended, 1);
        EXPECT_EQ(slider.getTextFromValue(0.7), gain->getText(0.7f, 0));
    }

    auto* mode = processor.state.getParameter("mode");
    GestureCount clicks;
    mode->addListener(&clicks);
    {
        juce::ToggleButton button;
        qz::ButtonAttachment attachment(processor.state, "mode", button);
        const float before = mode->getValue();
        qz::ParameterLink link(*mode, [](float) {});
        // The link takes plain values, not normalised ones: the default choice is 0.5 normalised
        // and goes in as 1.
        link.setValueAsCompleteGesture(mode->convertFrom0to1(before));
        EXPECT_EQ(clicks.begun, 0) << "an unchanged value is no gesture";
        link.setValueAsCompleteGesture(2.0f);
        EXPECT_EQ(clicks.begun, 1);
        EXPECT_EQ(clicks.ended, 1);
        EXPECT_FLOAT_EQ(mode->convertFrom0to1(mode->getValue()), 2.0f);
    }
    // The listeners are locals destroyed before the processor, so they must be unregistered first.
    mode->removeListener(&clicks);
    gain->removeListener(&gestures);

    juce::Slider unbound;
    qz::SliderAttachment stray(processor.state, "nothing", unbound);
    unbound.setValue(3.0, juce::sendNotificationSync); // nothing to write
}

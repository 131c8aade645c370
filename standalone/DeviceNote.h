#pragma once
#include "qz/LookAndFeel.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace qz::standalone
{
// The strip above the face that tells about a MIDI device that did not answer (or a missing audio
// device); OK hides it until the text changes.
class DeviceNote : public juce::Component, private juce::Button::Listener
{
    qz::LookAndFeel lookAndFeel; // outlives the label and the button

public:
    static constexpr int height = 40;

    DeviceNote();
    ~DeviceNote() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    std::function<void()> onOk;
    juce::Label label;
    juce::TextButton okButton { "OK" };

private:
    void buttonClicked(juce::Button*) override;
    JUCE_DECLARE_NON_COPYABLE(DeviceNote)
};
} // namespace qz::standalone

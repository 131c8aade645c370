/*
 * Draws and lays out the note strip and passes a click on its button to the owner through onOk;
 * whether the strip shows is decided outside it.
 */
#include "DeviceNote.h"

namespace qz::standalone
{
DeviceNote::DeviceNote()
{
    setOpaque(true);
    setLookAndFeel(&lookAndFeel);
    label.setFont(qz::LookAndFeel::bodyFont(13.0f));
    label.setColour(juce::Label::textColourId, qz::colours::warn);
    label.setMinimumHorizontalScale(0.7f);
    label.setTitle("MIDI device note");
    okButton.setTitle("Hide note");
    okButton.setDescription("Hides this note about a MIDI device that did not answer.");
    okButton.addListener(this);
    addAndMakeVisible(label);
    addAndMakeVisible(okButton);
}

DeviceNote::~DeviceNote()
{
    // The component lets go of lookAndFeel below because that member is destroyed before the base
    // class, which would still point to it.
    okButton.removeListener(this);
    setLookAndFeel(nullptr);
}

void DeviceNote::paint(juce::Graphics& g)
{
    // The component is opaque, so the line and the fill together must cover its whole area.
    auto r = getLocalBounds();
    g.setColour(qz::colours::outline);
    g.fillRect(r.removeFromBottom(1));
    g.setColour(qz::colours::panel);
    g.fillRect(r);
}

void DeviceNote::resized()
{
    auto r = getLocalBounds().reduced(5);
    okButton.setBounds(r.removeFromRight(50));
    label.setBounds(r);
}

void DeviceNote::buttonClicked(juce::Button*)
{
    if (onOk)
        onOk();
}
} // namespace qz::standalone

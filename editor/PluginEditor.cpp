#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "qz/EmbeddedArt.h"

VeltspireEditor::VeltspireEditor(VeltspireProcessor& p)
    : qz::EditorBase(p, qz::embeddedArtSource(), designWidth, designHeight), processor(p)
{
    setSize(designWidth, designHeight);
}

VeltspireEditor::~VeltspireEditor() = default;

void VeltspireEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1b1d1f));

    // The rack's twelve bays in their order, each with the module it holds.
    const auto area = getLocalBounds().reduced(40).withTrimmedTop(80);
    const int columns = 6;
    const int bayWidth = area.getWidth() / columns;
    const int bayHeight = area.getHeight() / 2;
    for (int s = 0; s < VeltspireProcessor::numSlots; ++s)
    {
        const juce::Rectangle<int> bay(area.getX() + (s % columns) * bayWidth, area.getY() + (s / columns) * bayHeight,
                                       bayWidth, bayHeight);
        auto inner = bay.reduced(6);
        g.setColour(juce::Colour(0xff2a2d30));
        g.fillRoundedRectangle(inner.toFloat(), 6.0f);
        g.setColour(juce::Colour(0xffb8b2a0));
        g.setFont(15.0f);
        g.drawText(velt::slotNames[s], inner.removeFromTop(30), juce::Justification::centred);
    }

    g.setColour(juce::Colour(0xffe8e2cc));
    g.setFont(28.0f);
    g.drawText(processor.getName(), getLocalBounds().removeFromTop(90), juce::Justification::centred);
}

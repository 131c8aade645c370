#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "qz/EmbeddedArt.h"
#include "qz/LookAndFeel.h"

VeltspireEditor::VeltspireEditor(VeltspireProcessor& p)
    : qz::EditorBase(p, qz::embeddedArtSource(), designWidth, designHeight), processor(p)
{
    setDefaultSize();
}

VeltspireEditor::~VeltspireEditor() = default;

void VeltspireEditor::paint(juce::Graphics& g)
{
    qz::EditorBase::paint(g);

    // The rack's twelve bays in their order, laid out in design units inside the design area.
    const auto design = getDesignArea().toFloat();
    const float scale = getUiScale();
    const auto area = juce::Rectangle<float>(40.0f, 120.0f, (float) designWidth - 80.0f, (float) designHeight - 160.0f);
    const int columns = 6;
    const float bayWidth = area.getWidth() / (float) columns;
    const float bayHeight = area.getHeight() / 2.0f;
    for (int s = 0; s < VeltspireProcessor::numSlots; ++s)
    {
        const juce::Rectangle<float> bay(area.getX() + (float) (s % columns) * bayWidth,
                                         area.getY() + (float) (s / columns) * bayHeight, bayWidth, bayHeight);
        auto inner = bay.reduced(6.0f) * scale + design.getPosition();
        g.setColour(juce::Colour(0xff2a2d30));
        g.fillRoundedRectangle(inner, 6.0f * scale);
        g.setColour(juce::Colour(0xffb8b2a0));
        g.setFont(qz::LookAndFeel::bodyFont(15.0f * scale));
        g.drawText(velt::slotNames[s], inner.removeFromTop(30.0f * scale), juce::Justification::centred);
    }
}

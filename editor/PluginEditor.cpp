#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

VeltspireEditor::VeltspireEditor(VeltspireProcessor& p)
    : juce::AudioProcessorEditor(p), processor(p)
{
    setSize(designWidth, designHeight);
}

VeltspireEditor::~VeltspireEditor() = default;

void VeltspireEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1b1d1f));
}

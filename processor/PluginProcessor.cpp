#include "processor/PluginProcessor.h"
#include "editor/PluginEditor.h"

VeltspireProcessor::VeltspireProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

VeltspireProcessor::~VeltspireProcessor() = default;

void VeltspireProcessor::prepareToPlay(double, int) {}
void VeltspireProcessor::releaseResources() {}

bool VeltspireProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.inputBuses.size() > 0 && !layouts.getMainInputChannelSet().isDisabled())
        return false;
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

void VeltspireProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

juce::AudioProcessorEditor* VeltspireProcessor::createEditor() { return new VeltspireEditor(*this); }

void VeltspireProcessor::getStateInformation(juce::MemoryBlock&) {}
void VeltspireProcessor::setStateInformation(const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new VeltspireProcessor(); }

#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

class VeltspireProcessor;

// The plug-in's face, bound to its processor.
class VeltspireEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int designWidth = 1280;
    static constexpr int designHeight = 840;

    explicit VeltspireEditor(VeltspireProcessor&);
    ~VeltspireEditor() override;

    void paint(juce::Graphics&) override;

    VeltspireProcessor& processor;
};

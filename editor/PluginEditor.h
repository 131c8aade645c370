#pragma once
#include "qz/EditorBase.h"
#include <juce_audio_processors/juce_audio_processors.h>

class VeltspireProcessor;

// The plug-in's face, drawn on the design size and bound to its processor, which outlives it.
class VeltspireEditor : public qz::EditorBase
{
public:
    static constexpr int designWidth = 1280;
    static constexpr int designHeight = 840;

    explicit VeltspireEditor(VeltspireProcessor&);
    ~VeltspireEditor() override;

    void paint(juce::Graphics&) override;

    VeltspireProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VeltspireEditor)
};

#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

namespace qz
{
class EditorBase;
}

namespace vsbrowse
{
// The one button of the LCD views: a soft key (style 0), an LCD text chip (style 1) or a lit
// block (style 2), drawn at the UI scale of the editor it belongs to. Whether it is on is the
// button's toggle state; the owner sets the fields below and asks for a repaint.
class Chip : public juce::Button
{
public:
    Chip(const juce::String& caption, qz::EditorBase& editor, bool toggles);
    ~Chip() override;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    // The text shown: the key label, or the caption in capitals when there is none.
    juce::String shownLabel() const;

    juce::String caption;
    int style = 0;
    juce::String keyLabel;
    juce::String countText; // shown after a blank while the chip is on, when it fits
    juce::Justification justification { juce::Justification::centredLeft };
    float dotSize = 2.0f; // style 1, in design units
    bool lit = false;     // a soft key drawn lit
    qz::EditorBase& editor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Chip)
};
} // namespace vsbrowse

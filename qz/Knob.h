#pragma once
#include "qz/ArtStore.h"
#include "qz/ControlProperties.h"
#include "qz/ParameterLink.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace qz
{

// A small readout of a value text, drawn from the skin's bezel and glyph art or with the palette.
class ValueWindow : public juce::Component
{
public:
    explicit ValueWindow(const juce::String& title);
    ~ValueWindow() override;

    void setText(const juce::String& text, const juce::String& spokenText);
    void setDimmed(bool shouldBeDimmed);

    void paint(juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const Skin* skin = nullptr;
    juce::String text;
    float textFraction = 0.62f;
    bool dimmed = false;
};

// A labelled rotary control bound to one host parameter, with a hover value window in art mode.
class Knob : public juce::Component
{
public:
    Knob(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& title);
    ~Knob() override;

    void setSkin(const Skin* skin, const juce::String& artName);
    void setValueWindowEnabled(bool on);
    void setNameVisible(bool visible);
    bool artMode() const;
    void updateValueText();

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void resized() override;

    juce::Slider slider;
    juce::Label nameLabel;
    ValueWindow valueWindow;
    const Skin* skin = nullptr;
    bool valueWindowActive = false;
    bool valueWindowEnabled = true;
    std::unique_ptr<SliderAttachment> attachment;

private:
    void showTextBox();
    bool pointerOverOrDragging() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Knob)
};

// Where the knob's parts go for a knob of the given size.
struct KnobLayout
{
    juce::Rectangle<int> label;
    juce::Rectangle<int> slider;
    juce::Rectangle<int> valueWindow;
};
KnobLayout knobLayout(juce::Rectangle<int> bounds, bool labelVisible);

// The rotary range of an art knob from the manifest's angles, with the slider's current range as
// fallback; false when the range would not rise.
bool artKnobRange(const ArtManifest& manifest, float currentStart, float currentEnd, float& start, float& end);

} // namespace qz

namespace qz
{
// The box of a value window or lane: the skin's bezel art, nothing over panel art, else a dark
// rounded box with an outline.
void drawReadoutBox(juce::Graphics& g, const Skin* skin, juce::Rectangle<float> r, float corner, float pixelScale);
} // namespace qz

#pragma once
#include "qz/ArtStore.h"
#include "qz/ControlProperties.h"
#include "qz/ParameterLink.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>

namespace qz
{

// A state lamp: an art filmstrip or a coloured dot with a glow.
class Lamp : public juce::Component
{
public:
    enum class State
    {
        off = 0,
        warn = 1,
        good = 2,
        accent = 3
    };

    explicit Lamp(const juce::String& title);
    ~Lamp() override;

    void setState(State newState, const juce::String& label);

    void paint(juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const Skin* skin = nullptr;
    State state = State::off;
};

// Geometry of the vector lamp inside its bounds.
struct LampGeometry
{
    juce::Rectangle<float> lamp;
    juce::Rectangle<float> glow;
    float outlineThickness = 0.0f;
};
LampGeometry lampGeometry(juce::Rectangle<float> bounds);

// A value lane: a bar filled to a value (from the left, or from the centre when bipolar), with
// up to four marks.
class Lane : public juce::Component
{
public:
    struct Mark
    {
        float position = 0.0f;
        juce::Colour colour;
        juce::String label;
        bool active = false;
    };

    explicit Lane(const juce::String& title);
    ~Lane() override;

    void setValue(float newValue, const juce::String& text);
    void setMark(int index, float position, juce::Colour colour, const juce::String& label);
    void clearMarks();

    void paint(juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const Skin* skin = nullptr;
    float value = 0.0f;
    bool bipolar = false;
    juce::Colour fillColour;
    Mark marks[4];
};

// The bar area of a lane and the filled part of it.
struct LaneGeometry
{
    juce::Rectangle<float> bar;
    juce::Rectangle<float> fill;
};
LaneGeometry laneGeometry(juce::Rectangle<float> bounds, float value, bool bipolar);

// A combo box drawn from a filmstrip art with one frame per item; in cycle mode a click steps on.
class Selector : public juce::ComboBox
{
public:
    enum class Mode
    {
        list = 0,
        cycle = 1
    };

    Selector(const juce::String& title, Mode mode);
    ~Selector() override;

    void setSkin(const Skin* skin, const juce::String& artName);
    bool hasArt() const;

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    const Skin* skin = nullptr;
    juce::String artName { "selector" };
    Mode mode = Mode::list;
};

// A text button drawn from the skin's button filmstrip, with an optional lettering frame.
class ArtButton : public juce::TextButton
{
public:
    explicit ArtButton(const juce::String& title);
    ~ArtButton() override;

    void setLetteringFrame(int frame, int frames);
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    const Skin* skin = nullptr;
    int letteringFrame = -1;
    int letteringFrames = 0;
};

// A radio row of art buttons bound to a choice parameter.
class ButtonGroup : public juce::Component
{
public:
    ButtonGroup(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& title);
    ~ButtonGroup() override;

    void showParameterValue(float value);
    void setVertical(bool on);
    void setSkin(const Skin* skin);
    void setHelpText(const juce::String& text);

    void resized() override;

    juce::RangedAudioParameter* parameter = nullptr;
    juce::OwnedArray<ArtButton> buttons;
    std::unique_ptr<ParameterLink> attachment;
    bool vertical = false;

    static std::atomic<int> nextRadioGroupId;
};

// Lengths of count buttons sharing a total length in order, the remainders going to the later ones.
std::vector<int> shareLength(int total, int count);

// An invisible readout kept for development builds.
class DevReadout : public juce::Component
{
public:
    DevReadout();
    ~DevReadout() override;

    void setText(const juce::String&);
    void paint(juce::Graphics&) override;

    juce::String text;
};

} // namespace qz

#pragma once
#include "editor/PatchHost.h"
#include "qz/ParameterLink.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class CableLayer;
class VeltspireProcessor;

namespace card
{
// A slider whose arrow-key steps each reach the host inside a change gesture, as its drags do.
class GestureSlider : public juce::Slider
{
public:
    bool keyPressed(const juce::KeyPress&) override;
};
} // namespace card

// The small card beside one socket of the face that lists its cables, one row each: plug, the
// other end, a depth bar to drag, the depth in percent and an X key that takes the cable out.
class SocketCard : public juce::Component, public juce::Timer
{
public:
    struct RowControls
    {
        // An invisible button that shows only the keyboard cue.
        class Part : public juce::Button
        {
        public:
            Part();
            void paintButton(juce::Graphics&, bool highlighted, bool down) override;
        };
        // A slider the card paints itself; it shows only the keyboard cue.
        class Bar : public card::GestureSlider
        {
        public:
            void paint(juce::Graphics&) override;
        };


        Part rowButton;
        Part removeButton;
        Bar bar;
        std::unique_ptr<qz::SliderAttachment> attachment;
    };

    SocketCard(PatchHost& editor, VeltspireProcessor& processor, CableLayer& layer);
    ~SocketCard() override;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void show(juce::Point<float> anchor, std::vector<int> routes, bool fromJack, int code, bool pinned);
    void hide();
    void scheduleClose();
    void focusFirst();
    void removeCable(int route);
    void openInPatchBay(int route);
    juce::String text() const;

    juce::Rectangle<float> rowRect(int i) const;
    juce::Rectangle<float> removeRect(int i) const;
    juce::Rectangle<float> depthFigureRect(int i) const;
    juce::Rectangle<float> barRect(int i) const;
    juce::Rectangle<float> nameRect(int i) const;
    int rowAt(juce::Point<float>) const;
    void place();
    void layoutControls();
    void rebuildControls();

    PatchHost& editor;
    VeltspireProcessor& processor;
    CableLayer& layer;
    juce::Point<float> anchor;
    std::vector<int> routes;
    std::vector<std::unique_ptr<RowControls>> rows;
    bool fromJack = false;
    bool pinned = false;
    int code = 0;
    int hoverRow = -1;

private:
    bool pointerOverCard() const;
    // "Cable n: " and the name of the cable's other end.
    juce::String rowTitle(int route) const;
    float scale() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SocketCard)
};

// Texts and placement of the card, shared with its tests.
namespace card
{
// The text in the card's character set: " > " to a blank, capitals, anything else a blank, trimmed.
juce::String house(const juce::String& text);
// "+50%", "-25%"; the sign follows the rounded percentage, so -0.004 gives "+0%".
juce::String percent(float depth);
// The card's bounds beside its anchor, inside the layer less 4 x scale, not over the anchor.
juce::Rectangle<int> placeBeside(juce::Point<float> anchor, int rows, float scale, juce::Rectangle<float> layer);
} // namespace card

#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

class VeltspireEditor;

// The component that covers a plate: it is grabbed, clicked, driven from the keyboard and
// reached by screen readers for the plate. Its texts and cursor are set by the slot view.
class PlateHandle : public juce::Component
{
public:
    PlateHandle(VeltspireEditor& editor, int slot);

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    // Dragging, the click and the keys: PlateHandle.cpp.
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    int slot;
    VeltspireEditor& editor;
    juce::Point<int> pressPoint;
    bool showCue = false;
    // This press has carried the plate; once the drag is over (dropped or cancelled) the press
    // does nothing more until it is released.
    bool carried = false;
};

// The round button in a plate's corner: a plus while closed, a minus on the zoomed plate.
class ZoomButton : public juce::Button
{
public:
    ZoomButton() : juce::Button({}) {}
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    bool open = false;
};

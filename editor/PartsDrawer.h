#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <utility>
#include <vector>

class VeltspireEditor;
class PartsDrawer;

namespace vsface
{
// The code names of a family's modules in the drawer's order (the sources show SOOTBIN, type 5,
// before TWANGERY, type 4); empty outside 0..4.
const juce::StringArray& catalogue(int family);
} // namespace vsface

// One card of the parts drawer, drawn like a small plate: a click, Return or Space puts it in the
// drawer's bay; dragged, it becomes a full-size ghost that drops onto any bay of the family.
class DrawerPart : public juce::Component
{
public:
    DrawerPart(VeltspireEditor& editor, PartsDrawer& drawer, int index);
    ~DrawerPart() override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void focusGained(FocusChangeType) override;
    void focusLost(FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const int index;
    VeltspireEditor& editor;
    PartsDrawer& drawer;
    juce::Point<int> pressPoint;
    bool dragging = false;
};

// The chooser of modules over the left edge of the face: one card per module of a bay's family
// and the empty-bay card.
class PartsDrawer : public juce::Component
{
public:
    struct Part
    {
        juce::String name;
        juce::String art;
        int type = -1;
        bool empty = false;
    };

    explicit PartsDrawer(VeltspireEditor& editor);
    ~PartsDrawer() override;

    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void resized() override;

    void openFor(int slot);
    void close(bool returnFocus);
    void focusPart(int i);
    juce::Rectangle<float> floor() const;
    juce::Rectangle<float> partRect(int i) const;
    bool isOpen() const { return slot >= 0; }

    // The card scale and the number of columns for n cards of w x h on a floor of W x H: one column
    // unless two give a larger scale; never above 1.
    static std::pair<float, int> layoutFor(float W, float H, float w, float h, int n);

    VeltspireEditor& editor;
    int slot = -1;
    std::vector<Part> parts;
    float cardScale = 1.0f;
    int columns = 1;
    std::vector<std::unique_ptr<DrawerPart>> cards;
};

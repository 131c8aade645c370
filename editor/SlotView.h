#pragma once
#include "editor/FaceControls.h"
#include "editor/PlateControls.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <memory>
#include <vector>

class VeltspireEditor;
class VeltspireProcessor;

// One bay of the rack: the plate of the module in its slot (nothing over an empty bay) with its
// handle, in-switch, zoom button, cap knobs and rows of lit keys, all placed from the module's
// velt::ModuleSpec and the plate's entries in the art manifest.
class SlotView : public juce::Component
{
public:
    // Where a child of the plate goes, in design units relative to the slot's top-left.
    struct PlatePiece
    {
        juce::Component* component = nullptr;
        juce::Rectangle<float> rect;
        bool cap = false;
    };

    SlotView(VeltspireEditor& editor, VeltspireProcessor& processor, int slot);
    ~SlotView() override;

    void refresh(bool force);
    void updateLit();
    vsface::LcdTarget describe(juce::Component* c) const;
    void setKnobCables(int knob, const juce::String& text);
    juce::Rectangle<float> toLocal(juce::Rectangle<float> design) const;

    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    bool hitTest(int x, int y) override;
    void resized() override;

    bool hovered = false;
    int slot;
    juce::Rectangle<float> rect;
    juce::Point<float> shift;
    juce::String artName;
    int shownType = -1;
    PlateHandle handle;
    vsface::HitButton inButton;
    ZoomButton zoomButton;
    VeltspireEditor& editor;
    VeltspireProcessor& processor;
    std::unique_ptr<qz::ButtonAttachment> inAttachment;
    std::array<std::unique_ptr<vsface::CapKnob>, 8> knobs;
    std::vector<std::unique_ptr<vsface::Keys>> keyRows;
    std::vector<PlatePiece> pieces;
    juce::String inLitName;
    bool inOn = false;
    juce::Rectangle<float> inLitRect;
    std::vector<int> litShown;

private:
    juce::String inParamId() const;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SlotView)
};

// The layout rect names of the twelve slots, in slot order.
extern const char* const slotRects[12];

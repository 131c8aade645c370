#pragma once
#include "editor/CableLayer.h"
#include "editor/FaceControls.h"
#include "editor/PatchHost.h"
#include "editor/RoutePanel.h"
#include "processor/PluginProcessor.h"
#include "support/GuiSession.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace patchtest
{
// A stand-in face for the patching views: knob spots, jacks and bays where a test puts them, and
// a record of what the views asked of it.
class Face : public juce::Component, public PatchHost
{
public:
    explicit Face(VeltspireProcessor& p);
    ~Face() override;

    float patchScale() const override { return scale; }
    juce::Rectangle<int> patchDesignArea() const override { return getLocalBounds(); }
    std::vector<KnobSpot> patchSpots() const override { return spots; }
    bool patchJack(int source, juce::Point<float>& out) const override;
    juce::Rectangle<float> patchBay(int slot) const override { return bays[(size_t) slot]; }
    bool patchBayShown(int slot) const override { return processor.slotType(slot) != 0; }
    bool patchZoomed() const override { return zoomed; }
    juce::Rectangle<float> patchLcdWindow() const override { return lcdWindow; }
    const qz::Skin& patchSkin() const override { return skin; }
    void patchSay(const juce::String& message) override { said.push_back(message); }
    juce::String patchRouteText(int route) const override;
    void patchDragBegan(int source) override { dragsBegun.push_back(source); }
    void patchDragEnded() override { ++dragsEnded; }
    void patchKnobCables(int slot, int knob, const juce::String& text) override { knobCables[{ slot, knob }] = text; }
    bool patchRoutingView() const override { return routing; }
    void patchSetRoutingView(bool on) override;
    void patchFocusRoutesButton() override { ++routesButtonFocused; }
    juce::Rectangle<float> patchDrawPanel(juce::Graphics& g, juce::Rectangle<float> area, float bezel, float keys,
                                          float unit) const override;
    CableLayer& patchLayer() override { return *layer; }
    RoutePanel& patchPanel() override { return *panel; }

    // A knob spot of a plate knob at a point.
    void addKnob(int slot, int knob, juce::Point<float> centre, float radius = 10.0f);
    void addFrameSocket(int destination, juce::Point<float> centre, float radius = 13.0f);

    VeltspireProcessor& processor;
    float scale = 1.0f;
    bool zoomed = false;
    bool routing = false;
    juce::Rectangle<float> lcdWindow;
    std::vector<KnobSpot> spots;
    std::array<bool, 10> hasJack {};
    std::array<juce::Point<float>, 10> jacks {};
    std::array<juce::Rectangle<float>, 12> bays {};
    qz::Skin skin;
    std::vector<juce::String> said;
    std::vector<int> dragsBegun;
    int dragsEnded = 0;
    int routesButtonFocused = 0;
    std::map<std::pair<int, int>, juce::String> knobCables;
    std::unique_ptr<CableLayer> layer;
    std::unique_ptr<RoutePanel> panel;
};

// Records every parameter's change gestures and value changes in order.
class GestureLog : public juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureLog(VeltspireProcessor& p);
    ~GestureLog() override;
    void parameterValueChanged(int index, float) override;
    void parameterGestureChanged(int index, bool starting) override;

    // The parameter IDs in the order their gestures began.
    std::vector<juce::String> begun;
    int ended = 0;
    int changesOutside = 0;
    int open = 0;

private:
    VeltspireProcessor& processor;
};

// A processor with a face that has a Filter 1 plate (knobs 0..4 in a row), the Pitch and Volume
// sockets and jacks for every source but Mod 2 and Mod 3, shown in routing view.
struct Rig
{
    Rig();
    ~Rig();
    std::unique_ptr<VeltspireProcessor> processor;
    std::unique_ptr<Face> face;
    CableLayer& layer() { return *face->layer; }
    // Pointer gestures on the layer, in its pixels.
    void press(juce::Point<float> p);
    void drag(juce::Point<float> p);
    void release(juce::Point<float> p);
    void move(juce::Point<float> p);
    void dragFromTo(juce::Point<float> from, juce::Point<float> to);

    juce::Point<float> pressedAt;
    // What the views announced to screen readers.
    std::vector<std::pair<juce::String, vsface::Priority>> heard;
};

// Destination codes of the rig's Filter 1 knobs.
int filterKnob(int knob);
juce::Point<float> filterKnobCentre(int knob);
juce::Point<float> jackOf(int source);

juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> p, juce::Point<float> downAt, bool dragged = false);
juce::Image paintLayer(CableLayer& layer);
// Whether any pixel within `radius` of a point is close to a colour.
bool colourNear(const juce::Image& image, juce::Point<float> p, float radius, juce::Colour colour, int tolerance = 40);
} // namespace patchtest

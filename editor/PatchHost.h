#pragma once
#include "qz/ArtStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class CableLayer;
class RoutePanel;

// What the patching views (cable layer, socket card, route panel) ask of the face they sit on.
// The editor implements it; tests put the views on a small stand-in face. All coordinates are the
// editor's pixels.
class PatchHost
{
public:
    // One patch target: a knob of a plate or a frame socket (Pitch, Volume).
    struct KnobSpot
    {
        int destination = 0;    // slot * 8 + knob + 1, 97 Pitch, 98 Volume
        int slot = -1;          // -1 for a frame socket
        int knob = -1;          // -1 for a frame socket
        juce::Point<float> centre;
        float radius = 0.0f;
        float startAngle = 0.0f;
        float endAngle = 0.0f;
        juce::Point<float> socketPoint;
        bool frameSocket = false;
    };

    virtual ~PatchHost() = default;

    // Geometry ---------------------------------------------------------------------------------
    virtual float patchScale() const = 0;
    virtual juce::Rectangle<int> patchDesignArea() const = 0;
    virtual std::vector<KnobSpot> patchSpots() const = 0;
    // False when the source has no jack on the face.
    virtual bool patchJack(int source, juce::Point<float>& out) const = 0;
    // The bay of a slot (its design rectangle mapped to editor pixels).
    virtual juce::Rectangle<float> patchBay(int slot) const = 0;
    // Whether the bay of a slot holds a module now.
    virtual bool patchBayShown(int slot) const = 0;
    virtual bool patchZoomed() const = 0;
    // The LCD's window (glass, arrows and housing): cables pass behind it, so its text stays readable.
    virtual juce::Rectangle<float> patchLcdWindow() const = 0;
    virtual const qz::Skin& patchSkin() const = 0;

    // Face -------------------------------------------------------------------------------------
    virtual void patchSay(const juce::String& message) = 0;
    virtual juce::String patchRouteText(int route) const = 0;
    virtual void patchDragBegan(int source) = 0;
    virtual void patchDragEnded() = 0;
    virtual void patchKnobCables(int slot, int knob, const juce::String& text) = 0;
    virtual bool patchRoutingView() const = 0;
    virtual void patchSetRoutingView(bool on) = 0;
    // Gives the keyboard focus back to the face's Routes button.
    virtual void patchFocusRoutesButton() = 0;
    // Draws an LCD panel (bezel, glass, key strip) into an area and returns its glass.
    virtual juce::Rectangle<float> patchDrawPanel(juce::Graphics& g, juce::Rectangle<float> area, float bezel,
                                                  float keys, float unit) const = 0;

    // The two siblings -------------------------------------------------------------------------
    virtual CableLayer& patchLayer() = 0;
    virtual RoutePanel& patchPanel() = 0;
};

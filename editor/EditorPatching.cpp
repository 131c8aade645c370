// The face as the patching views see it: geometry, LCD messages and the routing view's opening
// and closing for the cable layer, the socket card and the route panel.
#include "browser/LcdDraw.h"
#include "editor/PluginEditor.h"
#include "editor/SlotView.h"
#include "processor/PluginProcessor.h"

float VeltspireEditor::patchScale() const
{
    return getUiScale();
}

juce::Rectangle<int> VeltspireEditor::patchDesignArea() const
{
    return getDesignArea();
}

std::vector<VeltspireEditor::KnobSpot> VeltspireEditor::patchSpots() const
{
    return knobSpots();
}

bool VeltspireEditor::patchJack(int source, juce::Point<float>& out) const
{
    return jackPoint(source, out);
}

juce::Rectangle<float> VeltspireEditor::patchBay(int slot) const
{
    // Gives the bay's home place in editor pixels, even while its plate is zoomed; a slot outside
    // 0 to 11 gives an empty rectangle.
    return slot >= 0 && slot < 12 ? toScreen(rect(slotRects[slot])) : juce::Rectangle<float>();
}

bool VeltspireEditor::patchBayShown(int slot) const
{
    // Type 0 means the slot holds no plate.
    return processor.slotType(slot) != 0;
}

bool VeltspireEditor::patchZoomed() const
{
    return zoomedSlot >= 0;
}

juce::Rectangle<float> VeltspireEditor::patchLcdWindow() const
{
    return toScreen(rect("lcd"));
}

const qz::Skin& VeltspireEditor::patchSkin() const
{
    return skin;
}

void VeltspireEditor::patchSay(const juce::String& message)
{
    // The message follows the rules of lcdSay(): empty text is ignored, and other text holds for
    // two seconds unless a touch replaces it.
    lcdSay(message);
}

juce::String VeltspireEditor::patchRouteText(int route) const
{
    return routeLcdText(route);
}

void VeltspireEditor::patchDragBegan(int source)
{
    cableDragBegan(source);
}

void VeltspireEditor::patchDragEnded()
{
    cableDragEnded();
}

void VeltspireEditor::patchKnobCables(int slot, int knob, const juce::String& text)
{
    if (slot >= 0 && slot < 12 && slotViews[(size_t) slot] != nullptr)
        slotViews[(size_t) slot]->setKnobCables(knob, text);
}

bool VeltspireEditor::patchRoutingView() const
{
    return routingView;
}

void VeltspireEditor::patchSetRoutingView(bool on)
{
    // Goes through setRoutingView(), so the button, the views and the zoom follow, and a repeated
    // request does nothing.
    setRoutingView(on);
}

void VeltspireEditor::patchFocusRoutesButton()
{
    routesButton.grabKeyboardFocus();
}

juce::Rectangle<float> VeltspireEditor::patchDrawPanel(juce::Graphics& g, juce::Rectangle<float> area, float bezel,
                                                       float keys, float unit) const
{
    return vsbrowse::lcd::drawPanel(g, *this, area, bezel, keys, unit);
}

CableLayer& VeltspireEditor::patchLayer()
{
    return cableLayer;
}

RoutePanel& VeltspireEditor::patchPanel()
{
    return routePanel;
}

void VeltspireEditor::openPatching()
{
    cableLayer.setVisible(true);
    // Raises the layer without giving it the keyboard focus.
    cableLayer.toFront(false);
    cableLayer.describeSockets();
    routePanel.openPanel();
}

void VeltspireEditor::closePatching()
{
    // Cancelled before the layer is hidden, so no cable drag is left under way on a layer that
    // cannot be seen.
    cableLayer.cancel();
    cableLayer.setVisible(false);
    routePanel.closePanel(true);
}

// Hides the card and clears the hover in every case, but repaints the layer and the panel only
// when a route was selected; -1 stands for none in both fields.
void VeltspireEditor::closeSocketCard()
{
    cableLayer.socketCard.hide();
    cableLayer.hoverRoute = -1;
    if (cableLayer.selectedRoute >= 0)
    {
        cableLayer.selectedRoute = -1;
        cableLayer.repaint();
        routePanel.repaint();
    }
}

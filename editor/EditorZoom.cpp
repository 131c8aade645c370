// Zooming a plate: the slot view scaled up (at most twice) and centred on the face above a veil
// that closes the zoom when pressed; every control of the plate stays playable.
#include "editor/FaceControls.h"
#include "editor/PlateHandle.h"
#include "editor/PluginEditor.h"
#include "editor/SlotView.h"
#include "processor/PluginProcessor.h"

VeltspireEditor::Veil::Veil(VeltspireEditor& e, bool zoom) : editor(e), closesZoom(zoom)
{
    // Only the veil that closes the zoom takes clicks; the other kind lets them through to what
    // lies below.
    setInterceptsMouseClicks(zoom, false);
    setAccessible(false);
    setWantsKeyboardFocus(false);
}

void VeltspireEditor::Veil::paint(juce::Graphics& g)
{
    editor.paintVeil(g, closesZoom);
}

void VeltspireEditor::Veil::mouseDown(const juce::MouseEvent&)
{
    if (closesZoom)
        editor.closeZoom();
}

float VeltspireEditor::zoomFactor(int slot) const
{
    if (!juce::isPositiveAndBelow(slot, 12))
        return 1.0f;
    const auto r = slotViews[(size_t) slot]->rect;
    return vsface::zoomFactorFor(r.getWidth(), r.getHeight());
}

void VeltspireEditor::zoomSlot(int slot)
{
    if (!juce::isPositiveAndBelow(slot, 12))
        return;
    // Asking for the slot that is already zoomed closes it, so one call serves both ways.
    if (slot == zoomedSlot)
    {
        closeZoom();
        return;
    }
    closeZoom();
    auto& view = *slotViews[(size_t) slot];
    // An empty slot cannot be zoomed, but a zoom on another slot has been closed by now.
    if (view.shownType == 0)
        return;

    cancelDrag();
    cancelPartDrag();
    partsDrawer.close(false);

    zoomedSlot = slot;
    setRoutingView(false);
    cableLayer.cancel();
    cableLayer.setVisible(false);
    if (routePanel.isVisible())
    {
        routePanel.setVisible(false);
        repaint();
    }

    view.zoomButton.open = true;
    zoomVeil.setBounds(getLocalBounds());
    zoomVeil.setVisible(true);
    // Raised in this order the plate ends above the veil and so still takes the mouse.
    zoomVeil.toFront(false);
    view.toFront(false);

    applyZoomLayout();
    view.zoomButton.repaint();
    repaint();

    view.handle.grabKeyboardFocus();
    slotTouched(slot);
    vsface::announce(juce::String(velt::slotNames[slot]) + " zoomed.", vsface::Priority::medium);
}

void VeltspireEditor::applyZoomLayout()
{
    if (!juce::isPositiveAndBelow(zoomedSlot, 12))
        return;
    auto& view = *slotViews[(size_t) zoomedSlot];
    const float w = view.rect.getWidth(), h = view.rect.getHeight();
    const float s = getUiScale();
    const auto o = getDesignArea().getPosition().toFloat();
    const float z = zoomFactor(zoomedSlot);
    const juce::Point<float> t { 640.0f - w * z / 2.0f, 420.0f - h * z / 2.0f };
    const juce::Point<float> margin { 14.0f * s, 14.0f * s };
    // The scale acts on the position too, so it is divided by z before the margin is taken off.
    // With s = 1, the area at (0, 0), a 200 by 300 plate and z = 2, t is (440, 120) and p is (206,
    // 46); the plate inside the margin starts at (220, 60), which doubles back to (440, 120).
    const auto p = (t * s + o) / z - margin;
    view.shift = (p + margin - o) / s - view.rect.getPosition();
    view.setTransform(juce::AffineTransform::scale(z));
    view.setBounds(juce::roundToInt(p.x), juce::roundToInt(p.y), juce::roundToInt(juce::jmax(0.0f, w + 28.0f) * s),
                   juce::roundToInt(juce::jmax(0.0f, h + 28.0f) * s));
    // setBounds() calls resized() only when the size changes, and a new shift needs a layout in
    // any case.
    view.resized();
}

void VeltspireEditor::closeZoom()
{
    if (zoomedSlot < 0)
        return;
    auto& view = *slotViews[(size_t) zoomedSlot];
    zoomedSlot = -1;
    // The zoom hid the cable layer; it returns only if the routing view is on.
    cableLayer.setVisible(routingView);
    view.setTransform({});
    view.zoomButton.open = false;
    view.shift = {};
    zoomVeil.setVisible(false);
    view.toBehind(&overlay);
    placeSlots();
    view.zoomButton.repaint();
    repaint();
}

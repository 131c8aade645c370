/*
 * Handles hovering, presses and focus for the component that covers a plate, and draws the round
 * zoom button. The handle reaches its SlotView through its parent, marks it as hovered, and
 * repaints it for that only while the bay is empty. A press stores the start point and clears the
 * flag that PlateHandle.cpp uses for dragging and clicks. Whether the focus cue shows depends on
 * both the focus and showCue, which Tab or a key sets and a press clears.
 */
#include "editor/PlateControls.h"

#include "editor/FaceControls.h"
#include "editor/PluginEditor.h"
#include "editor/SlotView.h"

PlateHandle::PlateHandle(VeltspireEditor& e, int s) : slot(s), editor(e)
{
    setWantsKeyboardFocus(true);
}

namespace
{
// Null when the parent is missing or is not a SlotView, so callers test the result.
SlotView* viewOf(juce::Component& handle)
{
    return dynamic_cast<SlotView*>(handle.getParentComponent());
}
} // namespace

void PlateHandle::mouseEnter(const juce::MouseEvent&)
{
    if (auto* view = viewOf(*this))
    {
        view->hovered = true;
        if (view->shownType == 0)
            view->repaint();
    }
}

void PlateHandle::mouseExit(const juce::MouseEvent&)
{
    if (auto* view = viewOf(*this))
    {
        view->hovered = false;
        if (view->shownType == 0)
            view->repaint();
    }
}

void PlateHandle::mouseDown(const juce::MouseEvent& e)
{
    // Kept in the editor's coordinates, the space in which mouseDrag measures the distance.
    pressPoint = e.getEventRelativeTo(&editor).getPosition();
    carried = false;
    if (showCue)
    {
        showCue = false;
        repaint();
    }
    editor.slotTouched(slot);
}

void PlateHandle::focusGained(FocusChangeType cause)
{
    // Focus that comes by a click or from code stays unmarked until a key is pressed.
    showCue = cause == focusChangedByTabKey;
    repaint();
}

void PlateHandle::focusLost(FocusChangeType)
{
    repaint();
}

void PlateHandle::paint(juce::Graphics& g)
{
    if (hasKeyboardFocus(false) && showCue)
        vsface::drawKeyboardCue(g, getLocalBounds().toFloat(), 6.0f);
}

void ZoomButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat().reduced(1.5f);
    // A 30 x 24 button leaves 27 x 21 after the margin, so the disc is 21 across and centred.
    const float d = juce::jmax(0.0f, juce::jmin(b.getWidth(), b.getHeight()));
    const auto c = b.getCentre();
    const juce::Rectangle<float> disc { c.x - d / 2.0f, c.y - d / 2.0f, d, d };
    g.setColour(juce::Colour(0xff1a1611).withAlpha(down ? 0.95f : highlighted ? 0.85f : 0.62f));
    g.fillEllipse(disc);
    const auto ink = juce::Colour(0xffffb347).withAlpha(highlighted || down ? 1.0f : 0.82f);
    g.setColour(ink);
    g.drawEllipse(disc, juce::jmax(1.0f, 0.07f * d));
    const float a = 0.24f * d;
    juce::Path sign;
    sign.startNewSubPath(c.x - a, c.y);
    sign.lineTo(c.x + a, c.y);
    // The upright stroke turns the minus into a plus.
    if (!open)
    {
        sign.startNewSubPath(c.x, c.y - a);
        sign.lineTo(c.x, c.y + a);
    }
    g.strokePath(sign, juce::PathStrokeType(juce::jmax(1.4f, 0.12f * d), juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
    if (hasKeyboardFocus(false))
        vsface::drawKeyboardCue(g, getLocalBounds().toFloat(), d / 2.0f);
}

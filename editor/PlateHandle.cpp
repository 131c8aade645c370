// The plate handle's gestures: a drag past four pixels carries the plate, a click on an empty bay
// opens the parts drawer, and the keys move, step or open the drawer for the plate.
#include "editor/PlateHandle.h"

#include "editor/PluginEditor.h"
#include "editor/SlotView.h"

namespace vsface
{
float zoomFactorFor(float w, float h)
{
    // A plate of 800 x 500 gives 1.55 across and 1.6 down, so it zooms by 1.55; one 1400 wide
    // gives 0.89, which is raised to 1. A side of zero or less sets no limit beyond the cap of 2.
    const float across = w > 0.0f ? 1240.0f / w : 2.0f;
    const float down = h > 0.0f ? 800.0f / h : 2.0f;
    return juce::jmax(1.0f, juce::jmin(2.0f, across, down));
}

int familyModuleCount(int family)
{
    static const int counts[] = { 5, 2, 4, 4, 3 };
    return juce::isPositiveAndBelow(family, 5) ? counts[family] : 0;
}

int steppedType(int t, int direction, int n)
{
    // The blank plate counts as a position. Adding positions before the remainder keeps the sum
    // from going negative: with n = 5, up from 0 gives (0 - 1 + 6) % 6 = 5, and down from 5 gives
    // 0.
    const int positions = n + 1;
    return t >= 0 && t <= n ? (t + direction + positions) % positions : (direction + positions) % positions;
}
} // namespace vsface

namespace
{
SlotView* viewOf(juce::Component& handle)
{
    return dynamic_cast<SlotView*>(handle.getParentComponent());
}
} // namespace

void PlateHandle::mouseDrag(const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo(&editor).getPosition();
    if (editor.draggedSlot < 0)
    {
        // The distance is cut to a whole number, so 3.9 pixels still counts as 3. Testing carried
        // stops a press whose drag was cancelled from starting another.
        if (carried || (int) pressPoint.toFloat().getDistanceFrom(p.toFloat()) < 4)
            return;
        auto* view = viewOf(*this);
        if (view == nullptr || view->shownType == 0 || editor.zoomedSlot >= 0)
            return;
        editor.beginDrag(slot, pressPoint);
        carried = true;
    }
    editor.continueDrag(p);
}

void PlateHandle::mouseUp(const juce::MouseEvent& e)
{
    if (editor.draggedSlot >= 0)
    {
        // Returning here keeps a drop from also counting as a click.
        editor.endDrag();
        return;
    }
    auto* view = viewOf(*this);
    // After Escape ends a drag there is no dragged slot, but carried is still set, so the release
    // opens nothing.
    if (!carried && e.mouseWasClicked() && view != nullptr && view->shownType == 0)
        editor.openDrawer(slot);
}

bool PlateHandle::keyPressed(const juce::KeyPress& key)
{
    if (!showCue)
    {
        showCue = true;
        repaint();
    }
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
    {
        // Without a drag, Escape is left unconsumed and JUCE offers it to the parent components.
        if (editor.draggedSlot < 0)
            return false;
        editor.cancelDrag();
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        editor.moveModule(slot, code == juce::KeyPress::leftKey ? -1 : 1);
        return true;
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        editor.stepModule(slot, code == juce::KeyPress::upKey ? -1 : 1);
        return true;
    }
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
    {
        editor.openDrawer(slot);
        return true;
    }
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> PlateHandle::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press, [this] { editor.openDrawer(slot); }));
}

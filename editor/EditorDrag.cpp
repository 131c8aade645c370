// Plate drag and drop: a plate carried onto another bay of its family exchanges the two, onto the
// bin empties its bay; the veil that dims the face round the places that take a drop; and the
// keyboard's moves and steps of a plate.
#include "editor/FaceControls.h"
#include "editor/FaceGeometry.h"
#include "editor/PlateHandle.h"
#include "editor/PluginEditor.h"
#include "editor/SlotView.h"
#include "processor/PluginProcessor.h"

namespace
{
// A plate drag runs from beginDrag through continueDrag at each pointer move to endDrag or
// cancelDrag, with draggedSlot, -1 when no plate is held, as the state they all check. Until the
// release just the view moves, by its shift from a rect that stays put; the processor changes in
// endDrag, after cancelDrag has cleared the drag state. Plate drags, parts from the drawer and
// cable drags share one veil, and paintVeil picks its holes from cableDragSource and
// dragFamilyIndex. The keyboard moves call off a running drag before they change a bay.
const juce::Point<float> binCentre { 120.0f, 430.0f };
constexpr float binRadius = 75.0f;

juce::String slotName(int slot)
{
    return velt::slotNames[slot];
}

juce::Rectangle<float> circle(juce::Point<float> c, float radius)
{
    return { c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius };
}
} // namespace

juce::Rectangle<float> VeltspireEditor::binRect()
{
    // The square round the bin's circle: 120 - 75 = 45, 430 - 75 = 355, and a side of 2 x 75. It
    // must change together with binCentre and binRadius, or the hole in the veil and the hit test
    // part ways.
    return { 45.0f, 355.0f, 150.0f, 150.0f };
}

void VeltspireEditor::beginDrag(int slot, juce::Point<int> pressPoint)
{
    if (!juce::isPositiveAndBelow(slot, 12))
        return;
    // placeSlots passes over the zoomed bay, so a plate still zoomed would not follow the pointer.
    closeZoom();
    draggedSlot = slot;
    overBin = false;
    showDragVeil(false);
    repaintDesign(binRect(), 0.0f);

    auto& view = *slotViews[(size_t) slot];
    const auto o = getDesignArea().getPosition();
    // Where the plate was gripped, in design units from its top left corner. With scale 2, the
    // design area at (10, 0) and a press at (210, 100), the pointer is at (100, 50); a plate at
    // (80, 40) gives an offset of (20, 10).
    grabOffset = (pressPoint - o).toFloat() / getUiScale() - view.rect.getPosition();
    // The false leaves the keyboard focus where it is. cancelDrag undoes the raised order.
    view.toFront(false);
    hoverTarget = -1;
    for (int other = 0; other < 12; ++other)
        if (other != slot && velt::slotFamily[other] == velt::slotFamily[slot])
            repaintDesign(slotViews[(size_t) other]->rect, 12.0f);
}

void VeltspireEditor::continueDrag(juce::Point<int> point)
{
    if (draggedSlot < 0)
        return;
    auto& view = *slotViews[(size_t) draggedSlot];
    const auto p = (point - getDesignArea().getPosition()).toFloat() / getUiScale();

    // The bin goes by the pointer, the bays by the plate's centre in dropTarget. Both can hold at
    // once, and endDrag then lets the bin win.
    const bool over = p.getDistanceFrom(binCentre) <= binRadius;
    if (over != overBin)
    {
        overBin = over;
        repaintDesign(binRect(), 14.0f);
        view.repaint();
    }

    const float w = view.rect.getWidth(), h = view.rect.getHeight();
    // Keeps the whole plate on the face: one 200 wide on a face 1000 wide stops with its left edge
    // at 800. The outer jmax gives 0 if the plate is the wider of the two.
    const float x = juce::jmax(0.0f, juce::jmin((float) designWidth - w, p.x - grabOffset.x));
    const float y = juce::jmax(0.0f, juce::jmin((float) designHeight - h, p.y - grabOffset.y));
    view.shift = juce::Point<float>(x, y) - view.rect.getPosition();
    placeSlots();

    // This must follow the new shift, since dropTarget measures from the shifted centre.
    followDropTarget();
}

void VeltspireEditor::followDropTarget()
{
    const int t = dropTarget();
    if (t == hoverTarget)
        return;
    // Both the bay left and the bay entered need repainting; either can be -1, for no bay.
    for (int slot : { hoverTarget, t })
        if (slot >= 0)
            repaintDesign(slotViews[(size_t) slot]->rect, 12.0f);
    hoverTarget = t;
}

void VeltspireEditor::endDrag()
{
    if (draggedSlot < 0)
        return;
    const int slot = draggedSlot;
    if (overBin)
    {
        // The drag ends before the bay is emptied, so the view is back home when it refreshes. The
        // slot was copied above because this call resets draggedSlot.
        cancelDrag();
        // The name has to be read before the swap to type 0, which takes the module it describes
        // out of the bay.
        const auto name = VeltspireProcessor::moduleName(slot, processor.slotType(slot));
        processor.swapModule(slot, 0);
        slotViews[(size_t) slot]->refresh(true);
        lcdSay("BINNED " + name);
        dropSaid = true;
        vsface::announce(slotName(slot) + ": " + name + " binned.", vsface::Priority::high);
        return;
    }
    // The target is looked up before cancelDrag, which clears the slot and shift that the lookup
    // reads. An empty bay counts as a target too.
    const int t = dropTarget();
    cancelDrag();
    if (t < 0)
        return;
    processor.exchangeSlots(slot, t);
    slotViews[(size_t) slot]->refresh(true);
    slotViews[(size_t) t]->refresh(true);
    slotTouched(t);
    dropSaid = true;
    vsface::announce(slotName(t) + ": " + VeltspireProcessor::moduleName(t, processor.slotType(t)) + ". " + slotName(slot)
                         + ": " + VeltspireProcessor::moduleName(slot, processor.slotType(slot)) + ".",
                     vsface::Priority::high);
}

// Puts the plate back without touching the processor; endDrag uses it for its clean-up as well. It
// returns at once when no plate is held, so callers need not check first.
void VeltspireEditor::cancelDrag()
{
    if (draggedSlot < 0)
        return;
    const int slot = draggedSlot;
    auto& view = *slotViews[(size_t) slot];
    // The plate's last place on the face must be marked before the shift is cleared, or its
    // picture could stay behind there.
    repaintDesign(view.rect + view.shift, 22.0f);
    for (int other = 0; other < 12; ++other)
        if (other != slot && velt::slotFamily[other] == velt::slotFamily[slot])
            repaintDesign(slotViews[(size_t) other]->rect, 12.0f);
    view.shift = {};
    // Back among the bays: below the overlay, the cable layer and everything above them.
    view.toBehind(&overlay);
    overBin = false;
    draggedSlot = -1;
    hoverTarget = -1;
    hideDragVeil();
    repaintDesign(binRect(), 16.0f);
    placeSlots();
    view.repaint();
}

// The family whose bays can take what is being dragged: that of the held plate, else that of the
// bay the parts drawer belongs to, else -1.
int VeltspireEditor::dragFamilyIndex() const
{
    if (draggedSlot >= 0)
        return velt::slotFamily[draggedSlot];
    if (draggedPart >= 0 && juce::isPositiveAndBelow(partsDrawer.slot, 12))
        return velt::slotFamily[partsDrawer.slot];
    return -1;
}

// The point is in design units. With nothing dragged it is the origin, which looks like a real
// place, so dropTarget asks dragFamilyIndex first.
juce::Point<float> VeltspireEditor::dragCentre() const
{
    if (draggedSlot >= 0)
    {
        const auto& view = *slotViews[(size_t) draggedSlot];
        return view.rect.getCentre() + view.shift;
    }
    if (draggedPart >= 0 && juce::isPositiveAndBelow(partsDrawer.slot, 12))
        return ghostRect.getCentre();
    return {};
}

// Returns the first bay in slot order that fits, with a margin of 6 design units round each. A
// held plate's own bay is left out, so letting go at home changes nothing; for a drawer part
// draggedSlot is -1 and no bay is left out.
int VeltspireEditor::dropTarget() const
{
    const int family = dragFamilyIndex();
    if (family < 0)
        return -1;
    const auto centre = dragCentre();
    for (int slot = 0; slot < 12; ++slot)
        if (slot != draggedSlot && velt::slotFamily[slot] == family
            && vsface::grownBy(slotViews[(size_t) slot]->rect, 6.0f).contains(centre))
            return slot;
    return -1;
}

void VeltspireEditor::showDragVeil(bool forParts)
{
    dragVeil.setBounds(getLocalBounds());
    dragVeil.setVisible(true);
    // The veil goes just behind the drawer when parts are dragged, so the drawer stays undimmed;
    // otherwise it goes just behind the ghost.
    if (forParts)
        dragVeil.toBehind(&partsDrawer);
    else
        dragVeil.toBehind(&ghost);
    dragVeil.repaint();
}

void VeltspireEditor::hideDragVeil()
{
    dragVeil.setVisible(false);
}

void VeltspireEditor::repaintTargets()
{
    for (const auto& view : slotViews)
        repaintDesign(view->rect, 12.0f);
}

void VeltspireEditor::cableDragBegan(int source)
{
    // A source of 0 or more switches paintVeil from bay holes to knob and jack holes;
    // cableDragEnded sets it back to -1.
    cableDragSource = source;
    showDragVeil(false);
    repaint();
}

void VeltspireEditor::cableDragEnded()
{
    cableDragSource = -1;
    hideDragVeil();
    repaint();
}

void VeltspireEditor::paintVeil(juce::Graphics& g, bool zoom)
{
    if (zoom)
    {
        g.fillAll(juce::Colours::black.withAlpha(0.62f));
        return;
    }
    const float s = getUiScale();
    juce::Path veil;
    // With even-odd filling, a shape added inside the full rectangle becomes a hole, and a second
    // shape wholly inside that hole is filled again.
    veil.setUsingNonZeroWinding(false);
    veil.addRectangle(getLocalBounds().toFloat());
    float alpha = 0.36f;
    if (cableDragSource < 0)
    {
        const int family = dragFamilyIndex();
        for (int slot = 0; slot < 12; ++slot)
            if (slot != draggedSlot && velt::slotFamily[slot] == family)
                veil.addRoundedRectangle(toScreen(vsface::grownBy(slotViews[(size_t) slot]->rect, 1.0f)), 6.0f * s);
        // The bin is lit for a held plate alone, since parts from the drawer have no drop there.
        if (draggedSlot >= 0)
            veil.addEllipse(toScreen(binRect()));
    }
    else
    {
        alpha = 0.42f;
        for (const auto& spot : knobSpots())
        {
            if (!processor.routeAccepts(cableDragSource, spot.destination))
                continue;
            // At scale 1 a knob of radius 20 gets a hole of radius 29. A socket hole of radius 13
            // is then added when its centre lies more than 16 away.
            const float reach = spot.radius + 9.0f * s;
            veil.addEllipse(circle(spot.centre, reach));
            // A socket hole that lies wholly inside the knob's hole would fill it in again.
            if (!spot.frameSocket && spot.socketPoint.getDistanceFrom(spot.centre) + 13.0f * s > reach)
                veil.addEllipse(circle(spot.socketPoint, 13.0f * s));
        }
        juce::Point<float> jack;
        // jackPoint answers false when the source's plate is missing, and then no jack hole is
        // cut.
        if (jackPoint(cableDragSource, jack))
            veil.addEllipse(circle(jack, 18.0f * s));
    }
    g.setColour(juce::Colours::black.withAlpha(alpha));
    g.fillPath(veil);
}

void VeltspireEditor::stepModule(int slot, int direction)
{
    if (!juce::isPositiveAndBelow(slot, 12))
        return;
    // Both kinds of drag end first, so neither goes on with a bay whose module has just changed.
    cancelDrag();
    cancelPartDrag();
    const int n = vsface::familyModuleCount(velt::slotFamily[slot]);
    const int next = vsface::steppedType(processor.slotType(slot), direction, n);
    processor.swapModule(slot, next);
    slotViews[(size_t) slot]->refresh(true);
    slotTouched(slot);
    vsface::announce(slotName(slot) + ": " + VeltspireProcessor::moduleName(slot, processor.slotType(slot)),
                     vsface::Priority::high);
}

// Swaps the plate with the nearest bay of its family in the given direction, passing over other
// families and not wrapping at the ends. A direction of 0 is refused because the search would find
// the starting bay at once.
void VeltspireEditor::moveModule(int slot, int direction)
{
    if (!juce::isPositiveAndBelow(slot, 12) || direction == 0 || slotViews[(size_t) slot]->shownType == 0)
        return;
    cancelDrag();
    cancelPartDrag();
    int found = -1;
    for (int i = slot + direction; i >= 0 && i < 12; i += direction)
        if (velt::slotFamily[i] == velt::slotFamily[slot])
        {
            found = i;
            break;
        }
    if (found < 0)
        return;
    processor.exchangeSlots(slot, found);
    slotViews[(size_t) slot]->refresh(true);
    slotViews[(size_t) found]->refresh(true);
    // The focus goes along with the plate, so the next key press acts on the same module in its
    // new bay.
    slotViews[(size_t) found]->handle.grabKeyboardFocus();
    slotTouched(found);
    vsface::announce(VeltspireProcessor::moduleName(found, processor.slotType(found)) + " moved to " + slotName(found),
                     vsface::Priority::high);
}

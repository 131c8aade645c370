// The parts drawer: its cards, their gestures, the part drag with its ghost, and putting a part
// into a bay.
#include "editor/PartsDrawer.h"

#include "browser/LcdDraw.h"
#include "editor/FaceControls.h"
#include "editor/FaceGeometry.h"
#include "editor/FaceTexts.h"
#include "editor/PluginEditor.h"
#include "editor/SlotView.h"
#include "processor/PluginProcessor.h"

namespace vsface
{
// The order inside a list is the order of the cards in the drawer, and the lists themselves are
// indexed by family. The result refers to static storage, so callers may keep the reference; a
// family out of range gets the empty list.
const juce::StringArray& catalogue(int family)
{
    static const juce::StringArray lists[] = {
        { "GRUBWELL", "MOTHPANE", "SPROCKLE", "SOOTBIN", "TWANGERY" },
        { "MALLARDENT", "CREASEMONGER" },
        { "SLURRIDGE", "SOGBOTTOM", "GOBMOUTH", "COMBWALLOP" },
        { "TICKLEBACK", "EIDERSAG", "DICEMOLD", "STOOPHOP" },
        { "PADDLEWAKE", "DRIPPLE", "CAVEPUDDING" },
    };
    static const juce::StringArray none;
    return juce::isPositiveAndBelow(family, 5) ? lists[family] : none;
}
} // namespace vsface

namespace
{
const juce::Colour dark(0xff0d0a07), cream(0xffeee3c6), labelInk(0xff2a1d10);

// The plural words serve the title, the fallback heading and the announcement. paint also derives
// the title art's name from them, so changing a word changes which layer it looks up.
juce::String familyWordUpper(int family)
{
    static const char* const words[] = { "SOURCES", "SHAPERS", "FILTERS", "MODULATORS", "EFFECTS" };
    return juce::isPositiveAndBelow(family, 5) ? words[family] : "";
}

juce::String slotName(int slot)
{
    return juce::isPositiveAndBelow(slot, 12) ? velt::slotNames[slot] : "";
}

// Finds the type number of a code by asking for the specs from 1 upwards. The search ends at the
// first null spec, so the types of a family must be numbered without gaps. Type 0 is left out
// because it stands for the empty bay; -1 means the code was not found.
int typeOf(int family, const juce::String& code)
{
    for (int t = 1; t < 32; ++t)
    {
        const auto* spec = velt::moduleSpec(family, t);
        if (spec == nullptr)
            break;
        if (code == spec->code)
            return t;
    }
    return -1;
}

// A cream label with a text, as on the cards.
void drawLabel(juce::Graphics& g, const qz::Skin& skin, juce::Rectangle<float> label, const juce::String& text, float k,
               float px)
{
    g.setColour(cream.withAlpha(0.94f));
    g.fillRoundedRectangle(label, 2.0f * k);
    g.setColour(dark.withAlpha(0.35f));
    g.drawRoundedRectangle(label, 2.0f * k, k);
    const auto inner = label.reduced(4.0f * k, 3.0f * k);
    // Estimates the text height at which the line still fits, taking 0.72 of the height as the
    // width of one character. Nine characters in a width of 64.8 give a height of 10, unless the
    // label is lower than that. The jmax avoids a division by zero for an empty text.
    const float th = juce::jmin(inner.getWidth() / ((float) juce::jmax(1, text.length()) * 0.72f), inner.getHeight());
    qz::drawValueText(g, skin, text, inner.withSizeKeepingCentre(inner.getWidth(), th), juce::Justification::centred, px,
                      labelInk);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// PartsDrawer

PartsDrawer::PartsDrawer(VeltspireEditor& e) : editor(e)
{
    setTitle("Parts drawer");
    setDescription("Every module of one slot's family.");
    // Tab moves among the cards, while the drawer itself takes no focus. A key that a card does
    // not handle passes up to the drawer's keyPressed.
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus(false);
}

PartsDrawer::~PartsDrawer() = default;

// Returns the card scale and the number of columns for n plates of w by h in an area of W by H,
// with gaps of 10 and no enlargement beyond 1. Six plates of 100 by 200 in 260 by 760 reach 710 /
// 1200 = 0.59 in one column but the full 1 in two, so two columns win.
std::pair<float, int> PartsDrawer::layoutFor(float W, float H, float w, float h, int n)
{
    if (n <= 0 || !(w > 0.0f) || !(h > 0.0f))
        return { 0.0f, 1 };
    const float s1 = juce::jmin(1.0f, W / w, (H - 10.0f * (float) (n - 1)) / ((float) n * h));
    std::pair<float, int> result { s1 > 0.0001f ? s1 : 0.0f, 1 };
    const int r = (n + 1) / 2;
    const float s2 = juce::jmin(1.0f, (W - 10.0f) / (2.0f * w), (H - 10.0f * (float) (r - 1)) / ((float) r * h));
    // The small margin makes a tie go to the single column, whatever the float rounding.
    if (s2 > result.first + 0.0001f)
        result = { s2, 2 };
    return result;
}

// The usable area in design units, which differs between the painted box and the drawn frame. Both
// openFor and partRect take it from here, so the scale is computed for the same area in which the
// cards are placed.
juce::Rectangle<float> PartsDrawer::floor() const
{
    return editor.layer("drawerBox") != nullptr ? juce::Rectangle<float>(18.5f, 50.5f, 260.3f, 764.5f)
                                                : juce::Rectangle<float>(16.0f, 46.0f, 266.0f, 778.0f);
}

// Rebuilds the drawer for a slot. The slot and the parts must be set before the cards are made,
// because the DrawerPart constructor reads both. A slot out of range leaves the drawer as it is.
void PartsDrawer::openFor(int newSlot)
{
    if (!juce::isPositiveAndBelow(newSlot, 12))
        return;
    // The old cards go first, since they hold indices into the parts that are about to be
    // replaced.
    cards.clear();
    slot = newSlot;
    parts.clear();
    const int family = velt::slotFamily[slot];
    for (const auto& code : vsface::catalogue(family))
    {
        const auto art = "module" + vsface::makerArt(code);
        // An empty art name records that the layer does not exist; drawPart then draws a blank
        // plate with the code on a label.
        parts.push_back({ code, editor.layer(art) != nullptr ? art : juce::String(), typeOf(family, code), false });
    }
    // The empty bay comes last and is recognised by its flag. Its type of -1 is also what typeOf
    // gives for an unknown code, so the type alone cannot identify it.
    parts.push_back({ "EMPTY", {}, -1, true });

    const auto f = floor();
    const auto plate = editor.slotViews[(size_t) slot]->rect;
    const auto [scale, c] = layoutFor(f.getWidth(), f.getHeight(), plate.getWidth(), plate.getHeight(), (int) parts.size());
    cardScale = scale;
    columns = c;

    for (size_t i = 0; i < parts.size(); ++i)
    {
        cards.push_back(std::make_unique<DrawerPart>(editor, *this, (int) i));
        addAndMakeVisible(*cards.back());
    }

    setTitle("Parts drawer: " + familyWordUpper(family));
    setVisible(true);
    // Called directly because showing the drawer does not lay out the new cards, and its bounds
    // may not have changed.
    resized();
    repaint();

    // Focus starts on the card that matches what the slot holds now. This has to follow
    // setVisible, as focusPart skips cards that are not showing. If no card matches, the focus is
    // not moved.
    const int type = editor.processor.slotType(slot);
    for (size_t i = 0; i < parts.size(); ++i)
        if (type == 0 ? parts[i].empty : parts[i].type == type)
        {
            focusPart((int) i);
            break;
        }

    vsface::announce("Parts drawer, " + familyWordUpper(family).toLowerCase() + " for " + slotName(slot) + ": "
                         + juce::String((int) parts.size() - 1) + " modules and the empty bay.",
                     vsface::Priority::high);
}

// Hides the drawer and marks it closed, but keeps the cards until the next openFor. That matters
// because a card calls this from its own mouse and key handlers and must outlive the call.
void PartsDrawer::close(bool returnFocus)
{
    if (slot < 0)
        return;
    // The drag ends first, while the slot is still set, because its ghost is drawn from the
    // drawer's parts.
    editor.cancelPartDrag();
    const int was = slot;
    slot = -1;
    setVisible(false);
    auto& handle = editor.slotViews[(size_t) was]->handle;
    if (returnFocus && handle.isShowing())
        handle.grabKeyboardFocus();
}

void PartsDrawer::focusPart(int i)
{
    if (juce::isPositiveAndBelow(i, (int) cards.size()) && cards[(size_t) i]->isShowing())
        cards[(size_t) i]->grabKeyboardFocus();
}

// Places card i in design units, filling row by row and centring the whole grid on the floor. With
// six plates of 100 by 200 at scale 1 in two columns on the 266 by 778 floor at (16, 46), the grid
// starts at (44, 125), and card 3, in the second column of the second row, lies at (154, 335). The
// result is empty when the drawer is closed or the index is out of range.
juce::Rectangle<float> PartsDrawer::partRect(int i) const
{
    if (slot < 0 || !juce::isPositiveAndBelow(i, (int) parts.size()))
        return {};
    const auto f = floor();
    const auto plate = editor.slotViews[(size_t) slot]->rect;
    const int n = (int) parts.size();
    const int c = juce::jmax(1, columns);
    const int r = (n + c - 1) / c;
    const float cw = plate.getWidth() * cardScale, ch = plate.getHeight() * cardScale;
    const float x = f.getX() + (f.getWidth() - ((float) (c - 1) * 10.0f + (float) c * cw)) / 2.0f + (float) (i % c) * (cw + 10.0f);
    const float y = f.getY() + (f.getHeight() - ((float) (r - 1) * 10.0f + (float) r * ch)) / 2.0f + (float) (i / c) * (ch + 10.0f);
    return { x, y, cw, ch };
}

void PartsDrawer::resized()
{
    // toScreen gives editor pixels, but a child's bounds are relative to its parent, so the
    // drawer's own position is subtracted.
    for (size_t i = 0; i < cards.size(); ++i)
        cards[i]->setBounds(vsface::roundedRect(editor.toScreen(partRect((int) i))) - getPosition());
}

void PartsDrawer::paint(juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float u = editor.getUiScale();
    const float px = editor.skin.pixelScale(g);
    const int family = isOpen() ? velt::slotFamily[slot] : -1;
    const auto* box = editor.layer("drawerBox");
    // When the box layer is absent or cannot be drawn, the painting falls through to the plain
    // frame with a text heading.
    if (box != nullptr && box->draw(g, b, px, juce::RectanglePlacement::stretchToFit))
    {
        if (family < 0)
            return;
        const auto word = familyWordUpper(family);
        // Rebuilds the layer name from the upper-case word: "FILTERS" gives "drawerTitleFilters".
        if (const auto* title = editor.layer("drawerTitle" + word.substring(0, 1) + word.substring(1).toLowerCase()))
        {
            // The title spans the full width and takes its height from its own proportions, so art
            // of 520 by 40 is 20 high on a width of 260. The width test guards the division.
            const auto size = title->designSize();
            if (size.x > 0)
                title->draw(g, { b.getX(), b.getY(), b.getWidth(), b.getWidth() * (float) size.y / (float) size.x }, px,
                            juce::RectanglePlacement::stretchToFit);
        }
        return;
    }
    vsbrowse::paintDrawerFrame(g, b, u);
    if (family >= 0)
        qz::drawValueText(g, editor.skin, "PARTS - " + familyWordUpper(family),
                          { b.getX() + 16.0f * u, b.getY() + 12.0f * u, (b.getWidth() - 8.0f * u) - 24.0f * u, 14.0f * u },
                          juce::Justification::centredLeft, px, juce::Colour(0xffeae0c8));
}

bool PartsDrawer::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey || key.getModifiers().isAnyModifierKeyDown())
        return false;
    close(true);
    return true;
}

// ---------------------------------------------------------------------------------------------
// DrawerPart

DrawerPart::DrawerPart(VeltspireEditor& e, PartsDrawer& d, int i) : index(i), editor(e), drawer(d)
{
    setWantsKeyboardFocus(true);
    // A click must not take the focus, so the keyboard cue does not appear on a card that was
    // merely pressed.
    setMouseClickGrabsKeyboardFocus(false);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    const auto& part = drawer.parts[(size_t) index];
    const int family = velt::slotFamily[drawer.slot];
    const auto name = slotName(drawer.slot);
    const auto noun = vsface::familyWord(family);
    if (part.empty)
    {
        setTitle("Empty bay");
        setDescription("Takes the module out of " + name + ".");
        setHelpText("Click it, or press Enter, to empty " + name + "; or drag it onto any " + noun
                    + " slot to empty that one.");
    }
    else
    {
        // The spec is null for a code that typeOf could not find; the card is then titled with the
        // bare code and has no description.
        const auto* spec = velt::moduleSpec(family, part.type);
        setTitle(spec != nullptr ? juce::String(spec->code) + " " + spec->name : part.name);
        setDescription(spec != nullptr ? juce::String(spec->blurb) : juce::String());
        setHelpText("Click it, or press Enter, to put it in " + name + "; or drag it onto any " + noun
                    + " slot. Up and Down move through the drawer; Escape closes it.");
    }
}

DrawerPart::~DrawerPart() = default;

void DrawerPart::mouseDown(const juce::MouseEvent& e)
{
    // The point is kept in editor coordinates, the same ones mouseDrag compares with and the part
    // drag works in.
    pressPoint = e.getEventRelativeTo(&editor).getPosition();
    dragging = false;
    const auto& part = drawer.parts[(size_t) index];
    editor.lcdSay(part.empty ? juce::String("EMPTY BAY") : VeltspireProcessor::moduleName(drawer.slot, part.type));
}

void DrawerPart::mouseDrag(const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo(&editor).getPosition();
    if (!dragging)
    {
        // Below 4 pixels the gesture still counts as a click. The cast truncates, so 3.9 stays a
        // click and 4.0 starts the drag.
        if ((int) pressPoint.toFloat().getDistanceFrom(p.toFloat()) < 4)
            return;
        dragging = true;
        const auto local = getLocalPoint(&editor, pressPoint).toFloat();
        // The grab point is stored as a fraction because the ghost has the full plate size while
        // the card may be scaled down. A press 25 pixels into a card 100 wide gives 0.25, which
        // holds a plate of 200 units at 50.
        const juce::Point<float> grab { local.x / (float) juce::jmax(1, getWidth()), local.y / (float) juce::jmax(1, getHeight()) };
        // beginPartDrag already moves the ghost to p, hence the return.
        editor.beginPartDrag(index, p, grab);
        return;
    }
    editor.continuePartDrag(p);
}

void DrawerPart::mouseUp(const juce::MouseEvent&)
{
    if (!dragging)
    {
        editor.pickPart(index, drawer.slot);
        return;
    }
    dragging = false;
    // The drag may have been cancelled while the button was down, for instance by Escape closing
    // the drawer. draggedPart is then -1 and nothing is dropped.
    if (editor.draggedPart >= 0)
        editor.endPartDrag();
}

void DrawerPart::paint(juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    editor.drawPart(g, index, drawer.slot, b);
    if (!drawer.isOpen())
        return;
    const float u = editor.getUiScale();
    const auto& part = drawer.parts[(size_t) index];
    const int type = editor.processor.slotType(drawer.slot);
    // Outlines the card of what the slot holds now; for an empty slot that is the empty bay.
    if (part.empty ? type == 0 : part.type == type)
    {
        g.setColour(juce::Colour(0xffffb347).withAlpha(0.85f));
        g.drawRoundedRectangle(b.reduced(1.5f * u), 4.0f * u, 2.5f * u);
    }
    if (hasKeyboardFocus(false))
        vsface::drawKeyboardCue(g, b, 5.0f);
}

bool DrawerPart::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const bool plain = !key.getModifiers().isAnyModifierKeyDown();
    if ((code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey) && plain)
    {
        editor.pickPart(index, drawer.slot);
        return true;
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::leftKey)
    {
        // Arrow keys step through the cards by index, so in two columns Up and Left do the same.
        // The key is consumed at the ends of the list too, which keeps it from reaching the
        // parent.
        if (index > 0)
            drawer.focusPart(index - 1);
        return true;
    }
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::rightKey)
    {
        if (index + 1 < (int) drawer.cards.size())
            drawer.focusPart(index + 1);
        return true;
    }
    if (code == juce::KeyPress::escapeKey && plain)
    {
        drawer.close(true);
        return true;
    }
    return false;
}

void DrawerPart::focusGained(FocusChangeType)
{
    // The keyboard cue is drawn from the focus state in paint, so a change of focus needs a
    // repaint.
    repaint();
}

void DrawerPart::focusLost(FocusChangeType)
{
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> DrawerPart::createAccessibilityHandler()
{
    // The press action takes the same path as a click or Enter, so assistive technology also gets
    // the swap, the closing and the announcement.
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press,
                                               [this] { editor.pickPart(index, drawer.slot); }));
}

// ---------------------------------------------------------------------------------------------
// The editor's side: opening, picking, drawing cards, part drags

VeltspireEditor::Ghost::Ghost(VeltspireEditor& e) : editor(e)
{
    // The ghost lies under the pointer during a drag, so it lets the mouse through and stays out
    // of the accessibility tree.
    setInterceptsMouseClicks(false, false);
    setAccessible(false);
    setWantsKeyboardFocus(false);
}

void VeltspireEditor::Ghost::paint(juce::Graphics& g)
{
    if (editor.draggedPart < 0 || !editor.partsDrawer.isOpen())
        return;
    const float u = editor.getUiScale();
    // Shifts the origin to the editor's, so that ghostRect can be drawn with editor coordinates.
    g.addTransform(juce::AffineTransform::translation(-getPosition().toFloat()));
    const auto r = editor.toScreen(editor.ghostRect);
    // Builds a soft shadow from four faint rectangles, each larger and lower than the last: they
    // grow by 1, 3, 5 and 7 units and drop by 2, 3.5, 5 and 6.5. Where they overlap, the shadow is
    // darker.
    for (int j = 0; j < 4; ++j)
    {
        const float e = (2.0f * (float) j + 1.0f) * u;
        g.setColour(juce::Colours::black.withAlpha(0.12f));
        g.fillRoundedRectangle(r.expanded(e).translated(0.0f, (1.5f * (float) j + 2.0f) * u), (3.0f + 2.0f * (float) j) * u);
    }
    g.setOpacity(1.0f);
    editor.drawPart(g, editor.draggedPart, editor.partsDrawer.slot, r);
}

void VeltspireEditor::openDrawer(int slot)
{
    if (!juce::isPositiveAndBelow(slot, 12))
        return;
    closeZoom();
    setRoutingView(false);
    cancelDrag();
    // draggedPart is an index into the drawer's parts, so a running drag must end before openFor
    // replaces them.
    cancelPartDrag();
    presetDrawer.closeDrawer(false);
    partsDrawer.openFor(slot);
    slotTouched(slot);
}

// The common end of a click, a key press, an accessibility action and a drop. The slot may differ
// from the one the drawer was opened for, but it must belong to the same family, since the part's
// type number has a meaning within that family alone.
void VeltspireEditor::pickPart(int part, int slot)
{
    if (!partsDrawer.isOpen() || !juce::isPositiveAndBelow(part, (int) partsDrawer.parts.size())
        || !juce::isPositiveAndBelow(slot, 12))
        return;
    const auto& p = partsDrawer.parts[(size_t) part];
    const int type = p.empty ? 0 : p.type;
    // Picking the part that is already fitted skips the swap and still closes the drawer.
    if (type != processor.slotType(slot))
        processor.swapModule(slot, type);
    auto& view = *slotViews[(size_t) slot];
    view.refresh(true);
    // The drawer must not return the focus itself: it would go to the slot it was opened for,
    // while a drop may have filled another.
    partsDrawer.close(false);
    slotTouched(slot);
    if (view.handle.isShowing())
        view.handle.grabKeyboardFocus();
    // The type is read back from the processor, so the announcement names what the slot holds
    // after the swap.
    vsface::announce(slotName(slot) + ": " + VeltspireProcessor::moduleName(slot, processor.slotType(slot)),
                     vsface::Priority::high);
}

// Draws a part into r for both the cards and the ghost: the empty bay with its tag, the module art
// with its knob caps, or a darkened blank plate with the code.
void VeltspireEditor::drawPart(juce::Graphics& g, int part, int slot, juce::Rectangle<float> r) const
{
    if (!juce::isPositiveAndBelow(part, (int) partsDrawer.parts.size()) || !juce::isPositiveAndBelow(slot, 12))
        return;
    const auto& p = partsDrawer.parts[(size_t) part];
    const auto plate = slotViews[(size_t) slot]->rect;
    if (!(plate.getWidth() > 0.0f) || r.isEmpty())
        return;
    // Pixels per design unit of the plate: a plate 200 units wide drawn 100 pixels wide gives 0.5.
    // The offsets and sizes below are multiplied by it.
    const float k = r.getWidth() / plate.getWidth();
    const float px = skin.pixelScale(g);
    juce::Graphics::ScopedSaveState state(g);
    g.setOpacity(1.0f);

    if (p.empty)
    {
        drawBay(g, slot, r, k);
        const auto* tag = layer("drawerTagEmptyBay");
        const auto size = tag != nullptr ? tag->designSize() : juce::Point<int>();
        if (size.x > 0 && size.y > 0)
        {
            // The tag is drawn at the plate's scale unless it would exceed 90% of the width. At k
            // = 0.5 on 100 pixels, a tag of 240 units is reduced to 0.375 and is 90 pixels wide.
            const float f = juce::jmin(0.9f * r.getWidth() / (float) size.x, k);
            tag->draw(g, r.withSizeKeepingCentre((float) size.x * f, (float) size.y * f), px,
                      juce::RectanglePlacement::stretchToFit);
        }
        else
        {
            drawLabel(g, skin, r.withSizeKeepingCentre(0.7f * r.getWidth(), 22.0f * k), "EMPTY BAY", k, px);
        }
        return;
    }

    if (p.art.isNotEmpty())
    {
        if (const auto* art = layer(p.art))
            art->draw(g, r, px, juce::RectanglePlacement::stretchToFit);
        if (const auto* cap = layer(capsFor(p.art)))
        {
            // The knobs are found by the "knob" prefix of the art's layout entries. A missing
            // property gives an empty var, whose dynamic object is null, so art without a layout
            // gets no caps.
            const auto entries = artJson.getProperty("modules", {}).getProperty(p.art, {}).getProperty("layout", {});
            if (auto* object = entries.getDynamicObject())
                for (const auto& entry : object->getProperties())
                    if (entry.name.toString().startsWith("knob"))
                    {
                        const auto c = capRect(p.art, entry.name.toString());
                        cap->draw(g, { r.getX() + c.getX() * k, r.getY() + c.getY() * k, c.getWidth() * k, c.getHeight() * k },
                                  px, juce::RectanglePlacement::stretchToFit);
                    }
        }
        return;
    }

    static const char* const blanks[] = { "moduleBlankWide", "moduleBlankStandard", "moduleBlankStandard",
                                          "moduleBlankNarrow", "moduleBlankEffect" };
    if (const auto* blankArt = layer(blanks[velt::slotFamily[slot]]))
        blankArt->draw(g, r, px, juce::RectanglePlacement::stretchToFit);
    g.setColour(dark.withAlpha(0.82f));
    g.fillRect(r);
    drawLabel(g, skin, r.withSizeKeepingCentre(0.8f * r.getWidth(), 24.0f * k), p.name, k, px);
}

void VeltspireEditor::beginPartDrag(int part, juce::Point<int> point, juce::Point<float> grab)
{
    if (!partsDrawer.isOpen() || !juce::isPositiveAndBelow(part, (int) partsDrawer.parts.size()))
        return;
    // Set before anything else, because continuePartDrag and the ghost's paint do nothing while it
    // is negative.
    draggedPart = part;
    ghostGrab = grab;
    hoverTarget = -1;
    showDragVeil(true);
    ghost.setVisible(true);
    ghost.toFront(false);
    continuePartDrag(point);
    repaintTargets();
}

void VeltspireEditor::continuePartDrag(juce::Point<int> point)
{
    if (draggedPart < 0 || !partsDrawer.isOpen())
        return;
    const auto plate = slotViews[(size_t) partsDrawer.slot]->rect;
    const float w = plate.getWidth(), h = plate.getHeight();
    // Turns the editor point into design units by removing the design area's origin and the UI
    // scale.
    const auto p = (point - getDesignArea().getPosition()).toFloat() / getUiScale();
    // Keeps the whole plate inside the design area. Held at its middle with p.x at 30, a plate 100
    // wide would start at -20 and is moved to 0.
    ghostRect = { juce::jmax(0.0f, juce::jmin((float) designWidth - w, p.x - ghostGrab.x * w)),
                  juce::jmax(0.0f, juce::jmin((float) designHeight - h, p.y - ghostGrab.y * h)), w, h };
    placeGhost();
    followDropTarget();
}

void VeltspireEditor::placeGhost()
{
    // The margin of 12 units makes room for the shadow, and rounding outwards keeps fractional
    // edges inside the bounds.
    ghost.setBounds(vsface::enclosingPixels(toScreen(vsface::grownBy(ghostRect, 12.0f))));
    // A small move can leave the rounded bounds unchanged while ghostRect has shifted, so the
    // repaint is requested explicitly.
    ghost.repaint();
}

void VeltspireEditor::endPartDrag()
{
    if (draggedPart < 0)
        return;
    // The target and the part are copied before cancelPartDrag resets draggedPart and hoverTarget.
    // The pick comes last because it closes the drawer.
    const int t = dropTarget();
    const int part = draggedPart;
    cancelPartDrag();
    if (t >= 0)
        pickPart(part, t);
}

void VeltspireEditor::cancelPartDrag()
{
    // Without a running drag this does nothing, so openDrawer and close can call it
    // unconditionally.
    if (draggedPart < 0)
        return;
    hoverTarget = -1;
    draggedPart = -1;
    hideDragVeil();
    ghost.setVisible(false);
    repaint(ghost.getBounds());
    repaintTargets();
}

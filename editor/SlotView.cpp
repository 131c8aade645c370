/*
 * Shows one slot of the rack and the controls of whatever module sits in it. The processor holds
 * the module type; refresh() compares it with the type last shown and, on a change or when forced,
 * rebuilds the texts, the key rows and the list of pieces, each a component with its rectangle in
 * design pixels relative to the slot. resized() turns those rectangles into bounds through
 * toLocal(), which paint() and hitTest() share, so drawing and clicking stay aligned under scaling
 * and dragging. updateLit() is the light path between rebuilds: it compares parameter values with
 * what was last drawn and repaints just the lamps that differ. The lit art of switches and keys is
 * painted here, beneath the child components.
 */
#include "editor/SlotView.h"

#include "editor/FaceGeometry.h"
#include "editor/FaceTexts.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// Indexed by slot number, so the order must match velt::slotNames and velt::slotFamily, which are
// read with the same index.
const char* const slotRects[12] = { "slotSource1", "slotSource2", "slotSource3", "slotShaper",
                                    "slotFilter1", "slotFilter2", "slotMod1",    "slotMod2",
                                    "slotMod3",    "slotFx1",     "slotFx2",     "slotFx3" };

namespace
{
// The two halves of a knob's description are kept as properties on its slider, so that refresh()
// can replace the module half and setKnobCables() the cable half without either losing the other.
const juce::Identifier baseDescriptionProperty { "baseDescription" };
const juce::Identifier cablesProperty { "cables" };

juce::String slotName(int slot)
{
    return velt::slotNames[slot];
}
} // namespace

// The handle, zoom button, in button and knobs are made once and live as long as the view; what
// depends on the module is left to refresh(). The rectangle has to be looked up before that call,
// since refresh() takes the plate's width and height from it.
SlotView::SlotView(VeltspireEditor& e, VeltspireProcessor& p, int s)
    : slot(s), handle(e, s), editor(e), processor(p)
{
    rect = editor.rect(slotRects[slot]);

    addAndMakeVisible(handle);
    setOpaque(false);
    setTitle(slotName(slot) + " slot");
    setDescription(slotName(slot) + " slot of the rack");
    setFocusContainerType(juce::Component::FocusContainerType::focusContainer);

    zoomButton.setMouseClickGrabsKeyboardFocus(false);
    zoomButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    zoomButton.setTitle(slotName(slot) + " zoom");
    zoomButton.setDescription("Opens " + slotName(slot) + " zoomed to about twice its size, still playable");
    zoomButton.setHelpText("Opens this module zoomed, about twice its size, with every control still playable. "
                           "Escape, this button again, or a click outside closes it.");
    zoomButton.onClick = [this] { editor.zoomSlot(slot); };
    addChildComponent(zoomButton);

    const auto inId = inParamId();
    inButton.setClickingTogglesState(true);
    inButton.setMouseClickGrabsKeyboardFocus(false);
    inButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    inButton.setTitle(slotName(slot) + " in");
    inButton.setDescription(slotName(slot) + " in");
    // The attachment is made only when the parameter exists, so the button can stand unattached.
    if (processor.apvts.getParameter(inId) != nullptr)
        inAttachment = std::make_unique<qz::ButtonAttachment>(processor.apvts, inId, inButton);
    vsface::setParameterIndex(inButton, processor.apvts, inId);
    addAndMakeVisible(inButton);

    // A knob's parameter depends on the slot and the knob's position, not on the module, so eight
    // knobs can be bound here and reused for every module. They start hidden, and refresh() shows
    // the ones the module needs. Names count from 1 but knobID counts from 0, hence j - 1.
    for (int j = 1; j <= 8; ++j)
    {
        auto knob = std::make_unique<vsface::CapKnob>(processor.apvts, VeltspireProcessor::knobID(slot, j - 1),
                                                      slotName(slot) + " knob " + juce::String(j));
        knob->setValueWindowEnabled(false);
        knob->slider.setWantsKeyboardFocus(true);
        knob->slider.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        addChildComponent(*knob);
        knobs[(size_t) j - 1] = std::move(knob);
    }

    // Forced, so the first build happens whatever shownType starts as.
    refresh(true);
}

SlotView::~SlotView() = default;

// Parameter names count slots from 1: slot 0 gives "s1_in" and slot 11 gives "s12_in".
juce::String SlotView::inParamId() const
{
    return "s" + juce::String(slot + 1) + "_in";
}

void SlotView::refresh(bool force)
{
    const int type = processor.slotType(slot);
    if (!force && type == shownType)
        return;
    shownType = type;
    const int family = velt::slotFamily[slot];
    // A null spec has two meanings below: type 0 is an empty slot, and any other type without a
    // spec is a module this build does not know. The second still gets a plate, a drag handle and
    // a zoom button, but no knobs.
    const auto* spec = type > 0 ? velt::moduleSpec(family, type) : nullptr;
    artName = vsface::plateArtName(family, type);
    const auto name = slotName(slot);
    const auto f = vsface::familyWord(family);

    handle.setTitle(name + ": " + VeltspireProcessor::moduleName(slot, type));
    handle.setDescription(spec != nullptr ? juce::String(spec->blurb)
                          : type == 0     ? juce::String("Empty: parts on order.")
                                          : juce::String("Part missing: a module this version does not have."));
    handle.setMouseCursor(type != 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::PointingHandCursor);
    handle.setHelpText(type != 0
                           ? "Drag this plate onto another " + f + " slot to swap the two modules, each with its knobs; "
                                 "Left and Right do the same with the next slot of its kind. Press Enter to open the "
                                 "parts drawer; drop it on the X over the yimble to bin it; Up and Down put the next "
                                 "module of its kind in directly. Escape cancels a drag."
                           : "An empty " + f + " slot. Click it, or press Enter, to open the parts drawer and put a " + f
                                 + " in; or drag a " + f + " plate here from another slot. Up and Down put the next " + f
                                 + " in directly.");
    // A screen reader that has already read the old title is told of the new one. There may be no
    // handler, hence the test.
    if (auto* h = handle.getAccessibilityHandler())
        h->notifyAccessibilityEvent(juce::AccessibilityEvent::titleChanged);

    // A module may bring its own lit art for the in switch. Without both its rectangle and its
    // image, the shared "inLit" image is used at the place of the switch itself.
    inLitName = artName + "InLit";
    if (editor.hasModuleRect(artName, inLitName) && editor.layer(inLitName) != nullptr)
    {
        inLitRect = editor.moduleRect(artName, inLitName);
    }
    else
    {
        inLitName = "inLit";
        inLitRect = editor.moduleRect(artName, "in");
    }

    // The pieces hold raw pointers to buttons the key rows own, so both lists are emptied
    // together; a piece left behind would have resized() touch a deleted button.
    for (auto& row : keyRows)
        for (auto& b : row->buttons)
            removeChildComponent(b.get());
    keyRows.clear();
    pieces.clear();

    const float w = rect.getWidth(), h = rect.getHeight();
    // The handle covers the whole plate, so the other controls have to lie in front of it to get
    // their clicks.
    pieces.push_back({ &handle, { 0.0f, 0.0f, w, h }, false });

    zoomButton.setVisible(type != 0);
    zoomButton.open = editor.zoomedSlot == slot;
    // Without a place of its own the button is an 18 pixel square, 7 pixels in from the right edge
    // (25 - 18). It sits at the bottom for family 3 and at the top for the others.
    const auto zoomRect = editor.hasModuleRect(artName, "zoom") ? editor.moduleRect(artName, "zoom")
                          : family == 3 ? juce::Rectangle<float>(w - 25.0f, h - 25.0f, 18.0f, 18.0f)
                                        : juce::Rectangle<float>(w - 25.0f, 7.0f, 18.0f, 18.0f);
    pieces.push_back({ &zoomButton, zoomRect, false });
    zoomButton.toFront(false);

    if (type == 0)
    {
        inButton.setVisible(false);
        // An emptied slot cannot stay zoomed. The close is posted to the message loop so that it
        // runs after this rebuild has finished; by then the view may be gone or the zoom already
        // closed, so both are checked again.
        if (editor.zoomedSlot == slot)
            juce::MessageManager::callAsync([view = juce::Component::SafePointer<SlotView>(this)] {
                if (view != nullptr && view->editor.zoomedSlot >= 0)
                    view->editor.closeZoom();
            });
    }
    else
    {
        const bool hasIn = editor.hasModuleRect(artName, "in");
        inButton.setVisible(hasIn);
        if (hasIn)
            pieces.push_back({ &inButton, editor.moduleRect(artName, "in"), false });
    }
    inButton.setHelpText("Puts " + name + " in. Out, it is bypassed: " + vsface::inSwitchSentence(family)
                         + (spec == nullptr ? juce::String(" ") + (type == 0 ? "The blank plate" : "The missing part")
                                                  + " does nothing either way."
                                            : juce::String()));

    const auto caps = editor.capsFor(artName);
    // Each slot has its own block of 16 group ids and uses at most 8, one per knob, so groups in
    // different slots never share an id. Slot 0 can use 16723 to 16730, and slot 1 starts at
    // 16739.
    int radioGroup = 16722 + 16 * slot;
    for (int k = 0; k < 8; ++k)
    {
        auto& knob = *knobs[(size_t) k];
        if (spec == nullptr || k >= spec->knobCount)
        {
            knob.setVisible(false);
            continue;
        }
        const auto& ks = spec->knobs[k];
        const auto paramId = VeltspireProcessor::knobID(slot, k);
        const auto knobWord = vsface::camel(ks.name);

        // A knob with labels becomes a row of keys, one for each value from 0 to max inclusive, so
        // a max of 3 gives four keys. This needs a lit rectangle for every label; if one is
        // missing, or the parameter is, the code falls through and shows an ordinary knob.
        if (ks.format == 10 && ks.labels != nullptr)
        {
            juce::StringArray labels, litNames;
            std::vector<juce::Rectangle<float>> litRects;
            bool complete = true;
            for (int i = 0; i <= (int) ks.max; ++i)
            {
                const juce::String label = ks.labels[i];
                const auto lit = artName + knobWord + vsface::labelArt(label) + "Lit";
                complete = complete && editor.hasModuleRect(artName, lit);
                labels.add(label);
                litNames.add(lit);
                litRects.push_back(editor.moduleRect(artName, lit));
            }
            auto* parameter = processor.apvts.getParameter(paramId);
            if (complete && parameter != nullptr)
            {
                ++radioGroup;
                auto row = std::make_unique<vsface::Keys>();
                row->litNames = litNames;
                row->litRects = litRects;
                // The two conversions keep this pointer for as long as the row lives, so the
                // module's spec must outlive the row.
                const auto* knobSpec = &ks;
                row->valueToIndex = [knobSpec](float v) { return (int) velt::knobPhysical(*knobSpec, v); };
                row->indexToValue = [knobSpec](int i) {
                    return (float) juce::jlimit(0.0, 1.0, velt::knobNormalised(*knobSpec, (double) i));
                };
                row->build(*parameter, labels, name + " " + ks.name, ks.tip, radioGroup);
                // The buttons take their places from the same rectangles as the lit art, which
                // keeps each key under its own lamp.
                for (size_t i = 0; i < row->buttons.size(); ++i)
                {
                    addAndMakeVisible(*row->buttons[i]);
                    pieces.push_back({ row->buttons[i].get(), litRects[i], false });
                }
                keyRows.push_back(std::move(row));
                knob.setVisible(false);
                continue;
            }
        }

        const auto part = "knob" + knobWord;
        if (!editor.hasModuleRect(artName, part))
        {
            knob.setVisible(false);
            continue;
        }
        // The cap is the part drawn and placed, while the area is the part that answers the mouse.
        // Their widths give the hit scale: an area of 60 over a cap of 40 gives 1.5, and a cap
        // without width falls back to 1.
        const auto cap = editor.capRect(artName, part);
        const auto area = editor.moduleRect(artName, part);
        pieces.push_back({ &knob, cap, true });
        knob.hitScale = cap.getWidth() > 0.0f ? area.getWidth() / cap.getWidth() : 1.0f;
        knob.setSkin(&editor.skin, caps);
        auto& slider = knob.slider;
        slider.setTitle(name + " " + ks.name);
        const auto base = juce::String(spec->code) + " " + spec->name + ": " + ks.name;
        slider.getProperties().set(baseDescriptionProperty, base);
        // The cable text outlives a change of module, because it belongs to the knob's position,
        // and is joined to the new base here.
        const auto cables = slider.getProperties()[cablesProperty].toString();
        slider.setDescription(cables.isNotEmpty() ? base + " " + cables : base);
        slider.setHelpText(juce::String(ks.tip) + " Double-click to reset.");
        slider.setDoubleClickReturnValue(true, ks.def);
        // The value may be the same as before while the module that gives it meaning has changed,
        // so the text is made afresh.
        slider.updateText();
        knob.setVisible(true);
    }

    // -2 is not a valid key index, so the next updateLit() repaints the key that is lit then, and
    // its range check skips the -2 itself.
    litShown.assign(keyRows.size(), -2);
    inOn = processor.apvts.getRawParameterValue(inParamId()) != nullptr
           && processor.apvts.getRawParameterValue(inParamId())->load() > 0.5f;
    // Called by hand because the pieces have changed while the bounds of the view may not have.
    resized();
    repaint();
}

// Cheap enough to call often: nothing is repainted unless the switch or a key row differs from
// what was last noted. The relaxed load suffices because the flag is read alone, with no other
// data depending on it.
void SlotView::updateLit()
{
    const auto* raw = processor.apvts.getRawParameterValue(inParamId());
    const bool on = raw != nullptr && raw->load(std::memory_order_relaxed) > 0.5f;
    if (on != inOn)
    {
        inOn = on;
        repaint();
    }
    for (size_t j = 0; j < keyRows.size(); ++j)
    {
        const auto& row = *keyRows[j];
        const int index = row.litIndex();
        if (index == litShown[j])
            continue;
        // Both the key going dark and the one lighting up are repainted: a move from 1 to 2 marks
        // both rectangles. The margin of 2 pixels covers art that spills over the rounded edge.
        for (int i : { litShown[j], index })
            if (i >= 0 && i < (int) row.litRects.size())
                repaint(vsface::enclosingPixels(toLocal(row.litRects[(size_t) i])).expanded(2));
        litShown[j] = index;
    }
}

// Climbs from the given component towards this view, because the one under the mouse or focus may
// be a child inside a knob. The handle answers with the slot number, controls answer with a
// parameter id and -1, and anything else gives an empty target.
vsface::LcdTarget SlotView::describe(juce::Component* c) const
{
    const int family = velt::slotFamily[slot];
    const auto* spec = shownType > 0 ? velt::moduleSpec(family, shownType) : nullptr;
    for (auto* x = c; x != nullptr && x != this; x = x->getParentComponent())
    {
        if (x == &handle)
            return { {}, {}, slot, {} };
        if (x == &inButton)
            return { inParamId(), spec != nullptr ? juce::String(spec->code) + " IN" : juce::String("IN"), -1, {} };
        for (int k = 0; k < 8; ++k)
            if (x == knobs[(size_t) k].get() && spec != nullptr && k < spec->knobCount)
                return { VeltspireProcessor::knobID(slot, k), spec->knobs[k].name, -1, {} };
        // Rows exist only for knobs shown as keys, so a row's position in the list is not its knob
        // number; that is found by matching parameter ids.
        if (spec != nullptr)
            for (const auto& row : keyRows)
                for (const auto& b : row->buttons)
                    if (x == b.get())
                        for (int k = 0; k < spec->knobCount; ++k)
                            if (row->param != nullptr && row->param->getParameterID() == VeltspireProcessor::knobID(slot, k))
                                return { VeltspireProcessor::knobID(slot, k), spec->knobs[k].name, -1, {} };
    }
    return {};
}

void SlotView::setKnobCables(int k, const juce::String& text)
{
    if (!juce::isPositiveAndBelow(k, 8))
        return;
    auto& slider = knobs[(size_t) k]->slider;
    auto& props = slider.getProperties();
    // A missing property also reads as empty text, so comparing the text alone would mistake the
    // first call with no cables for a repeat. The last test tells the two apart.
    if (props.contains(baseDescriptionProperty) && props[cablesProperty].toString() == text
        && props.contains(cablesProperty))
        return;
    props.set(cablesProperty, text);
    const auto base = props[baseDescriptionProperty].toString();
    slider.setDescription(text.isNotEmpty() ? base + " " + text : base);
}

// Goes from design pixels within the slot to pixels within this component: add the slot's place
// and the drag shift, scale, add the origin of the design area, then take off the view's own
// position. With a slot at x 100, no shift, a piece at 10, scale 1.5, an origin of 20 and the view
// at 150, x becomes 110 * 1.5 + 20 - 150 = 35.
juce::Rectangle<float> SlotView::toLocal(juce::Rectangle<float> design) const
{
    const float s = editor.getUiScale();
    const auto o = editor.getDesignArea().getPosition();
    return { (rect.getX() + shift.x + design.getX()) * s + (float) o.x - (float) getX(),
             (rect.getY() + shift.y + design.getY()) * s + (float) o.y - (float) getY(), design.getWidth() * s,
             design.getHeight() * s };
}

// Only the plate takes the mouse, not the room around it where the shadow of a dragged plate is
// drawn. The right and bottom edges count as outside.
bool SlotView::hitTest(int x, int y)
{
    const auto r = toLocal({ 0.0f, 0.0f, rect.getWidth(), rect.getHeight() });
    return (float) x >= r.getX() && (float) x < r.getRight() && (float) y >= r.getY() && (float) y < r.getBottom();
}

void SlotView::resized()
{
    for (const auto& piece : pieces)
    {
        auto r = toLocal(piece.rect);
        if (piece.cap)
        {
            // A knob is given 6 extra pixels around its cap, the same at every scale, and does its
            // own placing inside them; other pieces are simply rounded to whole pixels.
            if (auto* knob = dynamic_cast<vsface::CapKnob*>(piece.component))
                knob->place(vsface::grownBy(r, 6.0f));
        }
        else
        {
            piece.component->setBounds(vsface::roundedRect(r));
        }
    }
}

void SlotView::paint(juce::Graphics& g)
{
    const float px = editor.skin.pixelScale(g);
    const float s = editor.getUiScale();
    const float w = rect.getWidth(), h = rect.getHeight();
    const auto plate = toLocal({ 0.0f, 0.0f, w, h });

    // A plate being moved casts a soft shadow, built from four faint rectangles that reach 1, 3, 5
    // and 7 design pixels beyond it and sink from 2 to 6.5. Where all four overlap the black adds
    // up to about 40 percent, fading outwards.
    if (shift != juce::Point<float>())
    {
        juce::Graphics::ScopedSaveState state(g);
        for (int j = 0; j < 4; ++j)
        {
            const float e = (2.0f * (float) j + 1.0f) * s;
            g.setColour(juce::Colours::black.withAlpha(0.12f));
            g.fillRoundedRectangle({ plate.getX() - e, plate.getY() + (1.5f * (float) j + 2.0f) * s - e,
                                     plate.getWidth() + 2.0f * e, plate.getHeight() + 2.0f * e },
                                   (3.0f + 2.0f * (float) j) * s);
        }
        g.setOpacity(1.0f);
    }

    if (shownType == 0)
    {
        // An empty slot draws no plate, only this ring under the mouse, and not while a plate is
        // being dragged. The narrow stroke over the wide one makes the middle of the ring brighter
        // than its edges.
        if (hovered && editor.draggedSlot < 0)
        {
            g.setColour(juce::Colour(0xffffc46b).withAlpha(0.3f));
            const auto ring = vsface::grownBy(plate, -3.0f * s);
            g.drawRoundedRectangle(ring, 5.0f * s, 4.0f * s);
            g.drawRoundedRectangle(ring, 5.0f * s, 2.0f * s);
        }
        return;
    }

    // On the pixel grid (not zoomed) the plate's art is resampled once for its place and copied.
    const bool grid = qz::onPixelGrid(*this);
    const auto drawArt = [&g, px, grid](const qz::ArtImage& image, juce::Rectangle<float> r) {
        return grid ? image.drawOnGrid(g, r, px, juce::RectanglePlacement::stretchToFit, 1.0f)
                    : image.draw(g, r, px, juce::RectanglePlacement::stretchToFit);
    };
    const auto* art = editor.layer(artName);
    // When the art is missing or cannot be drawn, a plain panel with the module's name stands in,
    // so the slot stays recognisable.
    if (art == nullptr || !drawArt(*art, plate))
    {
        g.setColour(qz::colours::panel);
        g.fillRect(plate);
        g.setColour(qz::colours::outline);
        g.drawRect(plate, 1.0f);
        g.setColour(qz::colours::text);
        g.setFont(qz::LookAndFeel::titleFont(12.0f * s));
        const bool mod = velt::slotFamily[slot] == 3;
        // The name keeps 31 pixels clear at both sides to miss the zoom button in the top corner.
        // Family 3 has that button at the bottom by default, so its name can run wider.
        const auto box = mod ? juce::Rectangle<float>(plate.getX() + 6.0f * s, plate.getY() + 6.0f * s, (w - 12.0f) * s, 34.0f * s)
                             : juce::Rectangle<float>(plate.getX() + 31.0f * s, plate.getY() + 6.0f * s, (w - 62.0f) * s, 34.0f * s);
        g.drawFittedText(VeltspireProcessor::moduleName(slot, shownType).toUpperCase(), vsface::roundedRect(box),
                         juce::Justification::centredTop, 2);
    }

    if (inOn && inButton.isVisible())
        if (const auto* lit = editor.layer(inLitName))
            drawArt(*lit, toLocal(inLitRect));

    for (const auto& row : keyRows)
    {
        // An index outside the row lights no key.
        const int index = row->litIndex();
        if (index >= 0 && index < (int) row->litRects.size())
            if (const auto* lit = editor.layer(row->litNames[index]))
                drawArt(*lit, toLocal(row->litRects[(size_t) index]));
    }
}

// Tints a dragged plate red while it is over the bin. It is done after the children so that the
// knobs and buttons are covered too. The three strokes share a centre line, so the ring builds up
// from 55 percent at its edges to about 91 percent in the middle.
void SlotView::paintOverChildren(juce::Graphics& g)
{
    if (shift == juce::Point<float>() || !editor.overBin)
        return;
    const float s = editor.getUiScale();
    const auto plate = toLocal({ 0.0f, 0.0f, rect.getWidth(), rect.getHeight() });
    const juce::Colour red(0xffff5a3c);
    g.setColour(red.withAlpha(0.24f));
    g.fillRoundedRectangle(plate, 4.0f * s);
    g.setColour(red.withAlpha(0.55f));
    const auto ring = vsface::grownBy(plate, -s);
    for (float width : { 6.0f, 4.0f, 2.0f })
        g.drawRoundedRectangle(ring, 5.0f * s, width * s);
}

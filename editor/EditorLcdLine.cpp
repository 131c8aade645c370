// The LCD line: what it shows and for how long, how mouse and keyboard reach it, Escape, and the
// switch between the play view and the routing view.
#include "browser/LcdFont.h"
#include "editor/FaceColours.h"
#include "editor/FaceTexts.h"
#include "editor/PluginEditor.h"
#include "editor/SlotView.h"
#include "processor/PluginProcessor.h"
#include <utility>

namespace
{
constexpr double holdSeconds = 2.0;
const juce::Rectangle<float> routesButtonDesign { 16.0f, 56.0f, 236.0f, 28.0f };

// Whether a mouse button is down now, as the mouse sources saw the last events.
bool anyMouseButtonDown()
{
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging())
            return true;
    return false;
}
} // namespace

// Climbs from c through its parents and answers with the first component that is in lcdFixed or is
// a slot view. The editor itself, anything outside it and null give an empty target, which
// lcdTouch() ignores.
vsface::LcdTarget VeltspireEditor::lcdFind(juce::Component* c) const
{
    // Only this face's own controls: the focus may lie on another face in the same host.
    if (c == nullptr || !isParentOf(c))
        return {};
    for (auto* x = c; x != nullptr && x != this; x = x->getParentComponent())
    {
        for (const auto& fixed : lcdFixed)
            if (fixed.component == x)
                return { fixed.paramId, fixed.label, -1, {} };
        // The slot view is handed c, where the climb began, not x, so it can tell which of its own
        // controls was meant.
        if (auto* view = dynamic_cast<SlotView*>(x))
            return view->describe(c);
    }
    return {};
}

// Makes the target the line's subject and restarts its hold time. With held true the line stays
// past that time for as long as a mouse button is down.
void VeltspireEditor::lcdTouch(const vsface::LcdTarget& target, bool held)
{
    if (target.isEmpty())
        return;
    lcdTarget = target;
    lcdHeld = held;
    lcdTouchTime = lcdNow();
    updateLcd();
}

// Sends free text along the same path as a touch. updateLcd() looks at the text field first, so no
// parameter or slot is needed, and a later touch replaces the message.
void VeltspireEditor::lcdSay(const juce::String& message)
{
    if (message.isNotEmpty())
        lcdTouch({ {}, {}, -1, message }, false);
}

void VeltspireEditor::slotTouched(int slot)
{
    lcdTouch({ {}, {}, slot, {} }, false);
}

juce::String VeltspireEditor::presetTags() const
{
    return vsface::presetTagsFor(param("mode"), param("seq_on"));
}

juce::String VeltspireEditor::routeLcdText(int route) const
{
    const auto r = processor.route(route);
    if (r.source == 0)
        return vsface::emptyRouteLcdText(route);
    return vsface::routeLcdTextFor(VeltspireProcessor::sourceName(r.source), processor.destinationName(r.destination),
                                   r.depth);
}

juce::String VeltspireEditor::presetName() const
{
    return processor.userPresetName.isNotEmpty() ? processor.userPresetName
                                                 : processor.factoryProgramName(processor.currentProgram);
}

// Runs on each accepted touch and on each visible tick. It first looks for a value change on the
// focused control, then picks the text, and last compares it with what is shown so that only
// changed areas are repainted.
void VeltspireEditor::updateLcd()
{
    const double now = lcdNow();
    const auto f = lcdFind(juce::Component::getCurrentlyFocusedComponent());
    if (f.paramId.isNotEmpty())
    {
        const float v = lcdValueOf(f);
        // A change on the control that already had the focus counts as a touch, which catches
        // keyboard edits. When the focus has just moved, the new control's value is only taken as
        // the baseline, so tabbing through controls leaves the line alone.
        if (f == lcdSeen && v != lcdSeenValue)
        {
            lcdTarget = f;
            lcdHeld = lcdHeld && anyMouseButtonDown();
            lcdTouchTime = now;
        }
        lcdSeenValue = v;
    }
    lcdSeen = f;
    if (!anyMouseButtonDown())
        lcdHeld = false;

    juce::String text;
    bool showsTarget = false;
    if (!lcdTarget.isEmpty() && (lcdHeld || now - lcdTouchTime < holdSeconds))
    {
        showsTarget = true;
        if (lcdTarget.text.isNotEmpty())
            text = lcdTarget.text;
        else if (lcdTarget.paramId.isNotEmpty())
        {
            if (auto* parameter = processor.apvts.getParameter(lcdTarget.paramId))
                text = lcdTarget.label + " " + parameter->getCurrentValueAsText();
        }
        else if (juce::isPositiveAndBelow(lcdTarget.slot, 12))
            text = vsface::slotLcdText(velt::slotFamily[lcdTarget.slot], processor.slotType(lcdTarget.slot));
    }
    const auto name = presetName();
    if (!showsTarget)
        text = name;

    const auto tags = presetTags();
    // The painters draw shownTags and shownPresetName, not the live values, so each copy is
    // updated here before its repaint is asked for.
    if (tags != shownTags)
    {
        shownTags = tags;
        presetButton.setDescription(vsface::presetButtonDescription(tags));
        repaintDesign(rect("presetButton"), 1.0f);
    }
    if (name != shownPresetName)
    {
        shownPresetName = name;
        repaintDesign(rect("presetButton"), 1.0f);
        presetDrawer.refreshLoaded();
    }
    // The flag counts as well as the text, because a touch is drawn in brighter ink than the
    // resting name even when both read the same.
    if (text != lcdText || showsTarget != lcdShowsTarget)
    {
        lcdText = text;
        lcdShowsTarget = showsTarget;
        repaintDesign(rect("lcd"), 1.0f);
    }
}

float VeltspireEditor::lcdValueOf(const vsface::LcdTarget& target) const
{
    const auto* parameter = target.paramId.isNotEmpty() ? processor.apvts.getParameter(target.paramId) : nullptr;
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

void VeltspireEditor::mouseDown(const juce::MouseEvent& e)
{
    if (partsDrawer.isOpen() && e.eventComponent != &partsDrawer && !partsDrawer.isParentOf(e.eventComponent))
        partsDrawer.close(false);
    lcdTouch(lcdFind(e.eventComponent), true);
}

void VeltspireEditor::mouseDrag(const juce::MouseEvent& e)
{
    lcdTouch(lcdFind(e.eventComponent), true);
}

void VeltspireEditor::mouseUp(const juce::MouseEvent& e)
{
    // The flag is read and cleared in one step, so it silences a single release: the line keeps
    // what it says, and the next release reports its control again.
    if (std::exchange(dropSaid, false))
        return;
    lcdTouch(lcdFind(e.eventComponent), false);
}

void VeltspireEditor::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails&)
{
    lcdTouch(lcdFind(e.eventComponent), false);
}

void VeltspireEditor::paintLcd(juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state(g);
    const auto o = getDesignArea().getPosition();
    g.addTransform(juce::AffineTransform::scale(getUiScale()).translated((float) o.x, (float) o.y));
    const auto r = rect("lcdText");
    paintLcdArrow(g, { 790.0f, 791.0f, 32.0f, 41.0f }, true, prevPresetButton.isDown());
    paintLcdArrow(g, { 1089.0f, 791.0f, 32.0f, 41.0f }, false, nextPresetButton.isDown());
    // Set after the arrows are drawn, since they lie outside it: it spans x 826 to 1084, while the
    // arrows end at 822 and start at 1089.
    g.reduceClipRegion(826, juce::roundToInt(r.getY() - 1.5f), 258, juce::roundToInt(juce::jmax(0.0f, r.getHeight() + 3.0f)));
    const auto ink = lcdShowsTarget ? vsface::lcdInk : vsface::lcdIdleInk.withMultipliedAlpha(0.55f);
    const auto glow = vsface::lcdGlow.withMultipliedAlpha(lcdShowsTarget ? 0.3f : 0.1f);
    lcdfont::draw(g, lcdText, { 828.0f, r.getY(), 255.0f, r.getHeight() }, lcdfont::Style::blocky, ink, glow);
}

void VeltspireEditor::paintLcdArrow(juce::Graphics& g, juce::Rectangle<float> r, bool pointsLeft, bool pressed)
{
    g.setColour(juce::Colour(pressed ? 0xff2f4a41 : 0xff1b2a24));
    g.fillRoundedRectangle(r, 3.0f);
    g.setColour(vsface::lcdInk.withAlpha(0.7f));
    g.drawRoundedRectangle({ r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax(0.0f, r.getWidth() - 1.0f),
                             juce::jmax(0.0f, r.getHeight() - 1.0f) },
                           3.0f, 1.5f);
    // The sign mirrors the triangle. For the left arrow the centre is x 806, so the tip lands at
    // 798 and the base at 811.6.
    const float d = pointsLeft ? -1.0f : 1.0f;
    const auto c = r.getCentre();
    juce::Path triangle;
    triangle.addTriangle(c.x + 8.0f * d, c.y, c.x - 5.6f * d, c.y - 8.0f, c.x - 5.6f * d, c.y + 8.0f);
    g.setColour(vsface::lcdInk);
    g.fillPath(triangle);
}

// Each Escape undoes one thing, the first open one in this order. With nothing to close it returns
// false, so the key passes on to other handlers.
bool VeltspireEditor::keyPressed(const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (zoomedSlot >= 0)
    {
        closeZoom();
        return true;
    }
    if (partsDrawer.isOpen())
    {
        partsDrawer.close(true);
        return true;
    }
    if (presetDrawer.isOpen)
    {
        presetDrawer.closeDrawer(true);
        return true;
    }
    if (cableLayer.state != CableLayer::Idle)
    {
        cableLayer.cancel();
        return true;
    }
    if (cableLayer.socketCard.isVisible())
    {
        closeSocketCard();
        return true;
    }
    if (routingView)
    {
        setRoutingView(false);
        return true;
    }
    return false;
}

void VeltspireEditor::setRoutingView(bool on)
{
    if (routingView == on)
        return;
    // Only switching on closes the zoom. zoomSlot() calls this with false after it has set
    // zoomedSlot, and closing here would undo the zoom it is setting up.
    if (on)
    {
        closeZoom();
        cancelDrag();
        cancelPartDrag();
        partsDrawer.close(false);
    }
    routingView = on;
    if (on)
    {
        presetDrawer.closeDrawer(false);
        openPatching();
        vsface::announce("Routing view. Cables and the route list are shown.", vsface::Priority::medium);
    }
    else
    {
        closePatching();
        vsface::announce("Play view.", vsface::Priority::medium);
    }
    repaintDesign(routesButtonDesign, 1.0f);
    repaint();
}

void VeltspireEditor::openPresets()
{
    partsDrawer.close(false);
    setRoutingView(false);
    closeZoom();
    if (presetDrawer.isOpen)
        presetDrawer.closeDrawer(true);
    else
        presetDrawer.openDrawer();
}

void VeltspireEditor::openRoutes()
{
    setRoutingView(true);
}

void VeltspireEditor::stepPreset(int delta, bool byCategory)
{
    if (byCategory)
        presetDrawer.stepCategory(delta);
    else
        presetDrawer.step(delta);
}

void VeltspireEditor::presetLoaded()
{
    for (auto& view : slotViews)
        view->refresh(false);
    // Drops the current touch, even a held one, so the new preset's name shows at once.
    lcdTarget = {};
    // What the load did to the focused control is no touch of it: the line names that control
    // again only when it moves after the load.
    lcdSeen = lcdFind(juce::Component::getCurrentlyFocusedComponent());
    lcdSeenValue = lcdValueOf(lcdSeen);
    updateLcd();
    // updateLcd() refreshes the drawer only when the name changes, so this call covers a load that
    // leaves the name the same.
    presetDrawer.refreshLoaded();
}

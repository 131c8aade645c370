/*
 * Shows a small card next to an anchor point on the cable layer, listing a set of cables with
 * their far ends, depths and remove keys. show() stores the routes and the pinned state, rebuilds
 * the child controls when the list changed, then places the card; paint() draws the rows from the
 * processor's current routes, while the child controls on top add input, accessibility text and
 * focus cues. Routes are zero-based here and one-based in text and parameter ids. An unpinned card
 * closes through a 250 ms timer that pointer movement over it cancels. Hover and selection are
 * shared with the cable layer, so changes here are passed on to it and to the patch panel.
 */
#include "editor/SocketCard.h"

#include "editor/CableLayer.h"
#include "editor/FaceControls.h"
#include "editor/RoutePanel.h"
#include "processor/PluginProcessor.h"
#include "qz/LookAndFeel.h"

namespace card
{
// Wraps a plain arrow-key step in a drag notification, so listeners see a start, the value change
// and an end, just as with a mouse drag. Other keys, modified arrows and a disabled slider go
// straight to the base class.
bool GestureSlider::keyPressed(const juce::KeyPress& key)
{
    const bool arrow = key == juce::KeyPress::leftKey || key == juce::KeyPress::rightKey || key == juce::KeyPress::upKey
                       || key == juce::KeyPress::downKey;
    if (! arrow || key.getModifiers().isAnyModifierKeyDown() || ! isEnabled())
        return juce::Slider::keyPressed(key);
    // Must live until the base call has returned: its destructor sends the drag end after the
    // value has changed.
    ScopedDragNotification gesture(*this);
    return juce::Slider::keyPressed(key);
}

// Reduces text to upper case and a fixed character set for the card's lettering. " > " becomes one
// space first, so "Osc 1 > Pitch" gives "OSC 1 PITCH" instead of a run of three spaces. Other
// characters outside the set turn into spaces, and the ends are trimmed.
juce::String house(const juce::String& text)
{
    const juce::String allowed("0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    auto upper = text.replace(" > ", " ").toUpperCase();
    juce::String result;
    for (auto c : upper)
        result += allowed.containsChar(c) ? c : (juce::juce_wchar) ' ';
    return result.trim();
}

// The sign is taken after rounding, so -0.254 gives "-25%" while -0.004 rounds to zero and gives
// "+0%", never "-0%".
juce::String percent(float depth)
{
    const int p = juce::roundToInt(depth * 100.0f);
    return (p < 0 ? "-" : "+") + juce::String(std::abs(p)) + "%";
}

// Tries right, left, below and above the anchor, in that order, and takes the first place that
// leaves the socket uncovered. The result is in the layer's coordinates.
juce::Rectangle<int> placeBeside(juce::Point<float> anchor, int rows, float s, juce::Rectangle<float> layer)
{
    // The height is a 28-unit header, 22 units a row and 8 units below: three rows at scale 1 give
    // 102. The row rectangles further down rely on the same figures.
    const float w = 256.0f * s, h = (36.0f + 22.0f * (float) rows) * s;
    const float minX = layer.getX() + 4.0f * s, minY = layer.getY() + 4.0f * s;
    // The outer max keeps the upper limit from falling below the lower one when the layer is
    // smaller than the card; the card then sits at the top-left margin.
    const float maxX = std::max(minX, minX + std::max(0.0f, layer.getWidth() - 8.0f * s) - w);
    const float maxY = std::max(minY, minY + std::max(0.0f, layer.getHeight() - 8.0f * s) - h);
    auto clamped = [&](float x, float y)
    {
        return juce::Rectangle<float>(x < minX ? minX : std::min(x, maxX), y < minY ? minY : std::min(y, maxY), w, h);
    };
    const juce::Rectangle<float> candidates[] = {
        clamped(anchor.x + 14.0f * s, anchor.y - h / 2.0f),
        clamped(anchor.x - 14.0f * s - w, anchor.y - h / 2.0f),
        clamped(anchor.x - w / 2.0f, anchor.y + 14.0f * s),
        clamped(anchor.x - w / 2.0f, anchor.y - 14.0f * s - h),
    };
    // The right-hand place is the fallback when all four cover the socket.
    auto chosen = candidates[0];
    if (w > 0.0f && h > 0.0f && s > 0.0f)
    {
        // Clamping can push a candidate back over the socket, hence this test. At scale 1, with a
        // layer 1000 wide and the anchor at x 990, the right-hand card is clamped to 740..996 and
        // overlaps the box starting at 978.4; the left-hand one ends at 976 and is taken.
        const juce::Rectangle<float> box(anchor.x - 11.6f * s, anchor.y - 11.6f * s, 23.2f * s, 23.2f * s);
        for (const auto& c : candidates)
            if (! (c.getRight() > box.getX() && c.getBottom() > box.getY() && box.getRight() > c.getX()
                   && box.getBottom() > c.getY()))
            {
                chosen = c;
                break;
            }
    }
    // Rounds outward, so the card can come out slightly larger than the computed size but never
    // cuts into it.
    return chosen.getSmallestIntegerContainer();
}
} // namespace card

// ---------------------------------------------------------------------------------------------

SocketCard::RowControls::Part::Part() : juce::Button({}) {}

// Paints nothing but the focus cue, because the card's own paint() draws the name and the remove
// key underneath.
void SocketCard::RowControls::Part::paintButton(juce::Graphics& g, bool, bool)
{
    if (hasKeyboardFocus(false))
        vsface::drawKeyboardCue(g, getLocalBounds().toFloat(), 2.0f);
}

// Replaces the stock slider drawing; the track, fill and live marker come from the card's paint().
void SocketCard::RowControls::Bar::paint(juce::Graphics& g)
{
    if (hasKeyboardFocus(false))
        vsface::drawKeyboardCue(g, getLocalBounds().toFloat(), 2.0f);
}

// Starts hidden and out of the accessibility tree; show() exposes the card while it is pinned.
// Being a keyboard focus container keeps the rows' explicit focus order local to the card.
SocketCard::SocketCard(PatchHost& e, VeltspireProcessor& p, CableLayer& l) : editor(e), processor(p), layer(l)
{
    setVisible(false);
    setAccessible(false);
    setWantsKeyboardFocus(false);
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    setInterceptsMouseClicks(true, true);
}

// The rows go while the card is still whole, since their controls are its children and report
// mouse events to it.
SocketCard::~SocketCard()
{
    stopTimer();
    rows.clear();
}

// Asked of the editor on each use, so geometry, painting and hit distances follow the current
// scale. Figures multiplied by it are design units.
float SocketCard::scale() const
{
    return editor.patchScale();
}

// Geometry -------------------------------------------------------------------------------------

juce::Rectangle<float> SocketCard::rowRect(int i) const
{
    const float s = scale();
    return { 8.0f * s, (28.0f + 22.0f * (float) i) * s, (float) getWidth() - 16.0f * s, 22.0f * s };
}

// A 16-unit square centred in the 22-unit row, with 3 units above and below, ending on the row's
// right edge.
juce::Rectangle<float> SocketCard::removeRect(int i) const
{
    const float s = scale();
    return { (float) getWidth() - 24.0f * s, (28.0f + 22.0f * (float) i) * s + 3.0f * s, 16.0f * s, 16.0f * s };
}

// Sits between the bar and the remove key with 2 units on either side. On a card 256 wide at scale
// 1 the bar spans 148..192, the figure 194..230 and the key 232..248.
juce::Rectangle<float> SocketCard::depthFigureRect(int i) const
{
    const float s = scale();
    return { removeRect(i).getX() - 38.0f * s, (28.0f + 22.0f * (float) i) * s + 7.0f * s, 36.0f * s, 8.0f * s };
}

juce::Rectangle<float> SocketCard::barRect(int i) const
{
    const float s = scale();
    return { (float) getWidth() - 108.0f * s, (28.0f + 22.0f * (float) i) * s + 5.0f * s, 44.0f * s, 12.0f * s };
}

// Runs from the row's left edge to 4 units short of the bar, so the name button and the slider
// don't overlap.
juce::Rectangle<float> SocketCard::nameRect(int i) const
{
    const float s = scale();
    return { 8.0f * s, (28.0f + 22.0f * (float) i) * s, barRect(i).getX() - 12.0f * s, 22.0f * s };
}

// Takes a point in card coordinates and returns -1 over the header and margins. The lower edge is
// exclusive, so at scale 1 a y of 50 belongs to row 1 and not to row 0 as well.
int SocketCard::rowAt(juce::Point<float> p) const
{
    const float s = scale();
    for (int i = 0; i < (int) routes.size(); ++i)
    {
        const float top = (28.0f + 22.0f * (float) i) * s;
        if (p.x >= 8.0f * s && p.x < (float) getWidth() - 8.0f * s && p.y >= top && p.y < top + 22.0f * s)
            return i;
    }
    return -1;
}

void SocketCard::place()
{
    // A component gets resized() only when its size changes, so the controls are laid out
    // explicitly as well.
    setBounds(card::placeBeside(anchor, (int) routes.size(), scale(), layer.getLocalBounds().toFloat()));
    layoutControls();
}

// Positions and sizes are rounded to whole pixels for the children, while paint() uses the
// unrounded rectangles. The loop counts rows, not routes, because show() replaces the routes
// before the rows.
void SocketCard::layoutControls()
{
    auto rounded = [](juce::Rectangle<float> r)
    {
        return juce::Rectangle<int>(juce::roundToInt(r.getX()), juce::roundToInt(r.getY()), juce::roundToInt(r.getWidth()),
                                    juce::roundToInt(r.getHeight()));
    };
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        rows[(size_t) i]->rowButton.setBounds(rounded(nameRect(i)));
        rows[(size_t) i]->bar.setBounds(rounded(barRect(i)));
        rows[(size_t) i]->removeButton.setBounds(rounded(removeRect(i)));
    }
}

void SocketCard::resized()
{
    layoutControls();
}

// Destroys and recreates all row controls, so it must not run inside a callback of one of them;
// removeCable() defers its work for that reason.
void SocketCard::rebuildControls()
{
    rows.clear();
    // Each row takes three consecutive numbers: name 1, bar 2, remove 3, then 4 to 6 for the next.
    // Counting starts at 1 because JUCE reads 0 as no explicit order.
    int order = 1;
    for (int r : routes)
    {
        const juce::String n(r + 1);
        auto row = std::make_unique<RowControls>();

        auto& name = row->rowButton;
        name.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        name.setMouseClickGrabsKeyboardFocus(false);
        name.setTitle(rowTitle(r));
        name.setDescription("Opens the patch bay on cable " + n + ".");
        name.setHelpText("Opens the patch bay at this cable and picks it, as clicking its row in the route list does.");
        // The route is captured by value, so the handler doesn't depend on the row's position in
        // the list.
        name.onClick = [this, r] { openInPatchBay(r); };

        auto& remove = row->removeButton;
        remove.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        remove.setMouseClickGrabsKeyboardFocus(false);
        remove.setTitle("Cable " + n + ": remove");
        remove.setDescription("Takes cable " + n + " out.");
        remove.setHelpText("Takes this cable out, as the X on its row in the patch bay does, or dragging its plug off the face.");
        remove.onClick = [this, r] { removeCable(r); };

        auto& bar = row->bar;
        bar.setMouseClickGrabsKeyboardFocus(false);
        bar.setSliderStyle(juce::Slider::LinearHorizontal);
        bar.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        // Turning the wheel over the card therefore can't change a cable's depth by accident.
        bar.setScrollWheelEnabled(false);
        bar.setTitle("Cable " + n + " depth");
        bar.setDescription("How far cable " + n + " moves its knob, as a share of the knob's travel, either way.");
        bar.setHelpText("Depth of this cable, minus 100 to plus 100 percent of the knob's travel: the same as in the patch "
                        "bay. Double-click for 0.");
        bar.setDoubleClickReturnValue(true, 0.0);
        bar.setWantsKeyboardFocus(true);
        // Route 3 is bound to the parameter "r4_amt".
        const auto id = "r" + n + "_amt";
        vsface::setParameterIndex(bar, processor.apvts, id);
        row->attachment = std::make_unique<qz::SliderAttachment>(processor.apvts, id, bar);

        name.setWantsKeyboardFocus(true);
        remove.setWantsKeyboardFocus(true);
        name.setExplicitFocusOrder(order);
        bar.setExplicitFocusOrder(order + 1);
        remove.setExplicitFocusOrder(order + 2);
        order += 3;

        // The card hears its children's pointer events once each; its own arrive directly.
        for (juce::Component* c : { (juce::Component*) &name, (juce::Component*) &bar, (juce::Component*) &remove })
        {
            addAndMakeVisible(c);
            c->addMouseListener(this, false);
        }
        rows.push_back(std::move(row));
    }
    layoutControls();
}

// Showing --------------------------------------------------------------------------------------

void SocketCard::show(juce::Point<float> newAnchor, std::vector<int> newRoutes, bool newFromJack, int newCode,
                      bool newPinned)
{
    // Both comparisons need the old state, so they come before the members are overwritten.
    const bool same = newRoutes == routes;
    // Focus is taken only on the change from unpinned to pinned; showing an already pinned card
    // again leaves focus where it is.
    const bool grabFocus = newPinned && ! pinned;
    anchor = newAnchor;
    routes = std::move(newRoutes);
    fromJack = newFromJack;
    code = newCode;
    pinned = newPinned;
    setAccessible(pinned);
    if (pinned)
    {
        setTitle("Socket card");
        // text() reads the routes, direction and code, so it has to follow their assignment above.
        setDescription(text());
    }
    // Keeps the hover row a valid index: row 2 becomes 1 when two routes remain, and an empty list
    // gives -1.
    hoverRow = juce::jlimit(-1, (int) routes.size() - 1, hoverRow);
    // A close still pending from an earlier pointer exit must not hide the card just shown.
    stopTimer();
    // With the same routes the controls are kept, so keyboard focus or a depth drag in progress
    // survives the call.
    if (! same || rows.size() != routes.size())
        rebuildControls();
    else
        // The rows stay, but a cable's other end may have moved or been renamed since.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i]->rowButton.setTitle(rowTitle(routes[i]));
    place();
    setVisible(true);
    toFront(false);
    repaint();
    // Comes last because a component has to be showing before it can take keyboard focus.
    if (grabFocus && ! rows.empty())
        rows.front()->rowButton.grabKeyboardFocus();
}

// Routes and row controls are kept, so showing the same list again needs no rebuild. Clearing the
// pin lets the next pinned show() take focus.
void SocketCard::hide()
{
    pinned = false;
    hoverRow = -1;
    stopTimer();
    setVisible(false);
}

// Does nothing for a pinned card. A countdown already running is not restarted, so repeated calls
// can't keep postponing the close.
void SocketCard::scheduleClose()
{
    if (isVisible() && ! pinned && ! isTimerRunning())
        startTimer(250);
}

void SocketCard::focusFirst()
{
    if (! rows.empty())
        rows.front()->rowButton.grabKeyboardFocus();
}

// Names the cable's far end: its destination when the card belongs to a jack, otherwise its
// source.
juce::String SocketCard::rowTitle(int route) const
{
    const auto x = processor.route(route);
    return "Cable " + juce::String(route + 1) + ": "
           + (fromJack ? processor.destinationName(x.destination) : VeltspireProcessor::sourceName(x.source));
}

// Builds the spoken description of the whole card, for example "A out: 2 cables: cable 1 to B,
// +50%; cable 4 to C, -25%".
juce::String SocketCard::text() const
{
    juce::StringArray parts;
    for (int r : routes)
    {
        const auto x = processor.route(r);
        parts.add("cable " + juce::String(r + 1)
                  + (fromJack ? " to " + processor.destinationName(x.destination)
                              : " from " + VeltspireProcessor::sourceName(x.source))
                  + ", " + card::percent(x.depth));
    }
    const auto header = fromJack ? VeltspireProcessor::sourceName(code) + " out" : processor.destinationName(code);
    return header + ": " + juce::String((int) routes.size()) + (routes.size() == 1 ? " cable: " : " cables: ")
           + parts.joinIntoString("; ");
}

// Actions --------------------------------------------------------------------------------------

void SocketCard::openInPatchBay(int route)
{
    if (! editor.patchRoutingView())
        editor.patchSetRoutingView(true);
    layer.selectRoute(route);
    // The panel's keyboard position is moved to the same route as the layer's selection, so the
    // two agree.
    editor.patchPanel().keyboardRoute = route;
    repaint();
}

// Clears the route, drops highlights that may refer to it, refreshes the panel and then looks the
// socket up again to reopen or close the card.
void SocketCard::removeCable(int route)
{
    processor.clearRoute(route);
    if (layer.selectedRoute == route)
    {
        layer.selectedRoute = -1;
        layer.repaint();
        editor.patchPanel().repaint();
    }
    // Any hover is dropped, whichever route it names, as the row under the pointer may belong to
    // another cable once the list shrinks.
    if (layer.hoverRoute >= 0)
    {
        layer.hoverRoute = -1;
        layer.repaint();
        editor.patchPanel().repaint();
    }
    editor.patchPanel().refresh(true);
    // This runs from the remove button's own click, and reopening the card can rebuild the rows
    // and delete that button, so the rest waits for the message loop. The safe pointer covers a
    // card destroyed in the meantime.
    juce::Component::SafePointer<SocketCard> self(this);
    juce::MessageManager::callAsync(
        [self]
        {
            if (self == nullptr || ! self->isVisible())
                return;
            auto& l = self->layer;
            const auto all = l.sockets(l.layout());
            for (const auto& s : all)
                if (s.at.getDistanceFrom(self->anchor) <= s.radius + 0.5f)
                {
                    l.openCard(s, self->pinned);
                    l.repaint();
                    return;
                }
            l.closeCard();
            l.repaint();
        });
}

// Pointer --------------------------------------------------------------------------------------

bool SocketCard::pointerOverCard() const
{
    return getLocalBounds().contains(getMouseXYRelative());
}

// Also called for the child controls, which cancels the close started when the pointer crosses
// from the card onto one of them.
void SocketCard::mouseEnter(const juce::MouseEvent&)
{
    stopTimer();
}

void SocketCard::mouseMove(const juce::MouseEvent& e)
{
    stopTimer();
    // The event may come from a child, so its position is converted to card coordinates before the
    // lookup.
    const int row = rowAt(e.getEventRelativeTo(this).position);
    if (row == hoverRow)
        return;
    hoverRow = row;
    layer.setHoverRoute(row < 0 ? -1 : routes[(size_t) row]);
    repaint();
}

void SocketCard::mouseExit(const juce::MouseEvent& e)
{
    // A touch ends with an exit as the finger lifts, so it doesn't start the close.
    if (! e.source.isTouch() && isVisible() && ! pinned && ! isTimerRunning())
        startTimer(250);
    // Moving onto a child also counts as leaving the card. The hover stays in that case, and the
    // enter that follows stops the timer.
    if (getLocalBounds().toFloat().contains(e.getEventRelativeTo(this).position))
        return;
    hoverRow = -1;
    if (layer.hoverRoute >= 0)
        layer.setHoverRoute(-1);
    repaint();
}

void SocketCard::mouseDown(const juce::MouseEvent& e)
{
    // Presses on the name, bar and remove key reach this listener too, but they have their own
    // actions. What remains is the depth figure and the gaps, where a press toggles the cable's
    // pick.
    if (e.eventComponent != this)
        return;
    const int row = rowAt(e.position);
    if (row < 0)
        return;
    layer.togglePick(routes[(size_t) row]);
    repaint();
}

// Works as a one-shot: it stops first and starts again just for a drag in progress, such as a
// depth bar pulled beyond the card's edge.
void SocketCard::timerCallback()
{
    stopTimer();
    if (pinned || ! isVisible() || pointerOverCard())
        return;
    if (juce::Desktop::getInstance().getMainMouseSource().isDragging())
    {
        startTimer(250);
        return;
    }
    // The pointer is back on the socket, so the card stays. The anchor is in the layer's
    // coordinates, hence the layer's mouse position. The timer is not restarted here; a later exit
    // or scheduleClose() does that.
    if (layer.getMouseXYRelative().toFloat().getDistanceFrom(anchor) <= 12.6f * scale())
        return;
    layer.closeCard();
}

// Painting -------------------------------------------------------------------------------------

void SocketCard::paint(juce::Graphics& g)
{
    const float s = scale();
    const auto& skin = editor.patchSkin();
    const float px = skin.pixelScale(g);
    const auto bounds = getLocalBounds().toFloat();
    auto text = [&](const juce::String& t, juce::Rectangle<float> r, juce::Justification j, juce::Colour c)
    { qz::drawValueText(g, skin, t, r, j, px, c); };

    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.fillRoundedRectangle(bounds, 8.0f * s);
    g.setColour(juce::Colour(0xff2a2520));
    g.fillRoundedRectangle(bounds.reduced(2.0f * s), 7.0f * s);
    g.setColour(juce::Colour(0xff7a6e5e));
    g.drawRoundedRectangle(bounds.reduced(2.0f * s), 7.0f * s, 1.6f * s);

    const int n = (int) routes.size();
    const juce::Rectangle<float> header(10.0f * s, 13.0f * s, std::max(0.0f, bounds.getWidth() - 20.0f * s), 10.0f * s);
    text(juce::String(n) + (n == 1 ? " CABLE" : " CABLES"), header, juce::Justification::centredRight,
         juce::Colour(0xff9a8e7a));
    // The title gives up 62 units on the right so it doesn't run into the cable count, leaving 174
    // of 236 units on a card 256 wide.
    text(card::house(fromJack ? VeltspireProcessor::sourceName(code) + " OUT" : processor.destinationName(code)),
         header.withWidth(std::max(0.0f, header.getWidth() - 62.0f * s)), juce::Justification::centredLeft,
         juce::Colour(0xffeae0c8));

    const auto cables = layer.layout();
    const int lit = layer.highlightedRoute();
    const auto mouse = getMouseXYRelative().toFloat();
    const bool over = pointerOverCard();
    for (int i = 0; i < n; ++i)
    {
        const int r = routes[(size_t) i];
        const auto x = processor.route(r);
        const float top = (28.0f + 22.0f * (float) i) * s;
        // The clamp keeps the index within the sixteen cable entries. A cable the layout doesn't
        // mark as used takes its colour from its source.
        const auto& c = cables[(size_t) juce::jlimit(0, 15, r)];
        const auto colour = c.used ? c.colour : CableLayer::colourFor(x.source);

        // A row also lights up when its cable is highlighted on the layer, not just under the
        // pointer.
        if (i == hoverRow || r == lit)
        {
            const auto row = rowRect(i);
            g.setColour(juce::Colour(0xff3a3229));
            g.fillRoundedRectangle(row, 4.0f * s);
            g.setColour(colour);
            g.drawRoundedRectangle(row.reduced(std::min(0.6f * s, row.getWidth() / 2.0f), std::min(0.6f * s, row.getHeight() / 2.0f)),
                                   4.0f * s, 1.2f * s);
        }
        layer.drawPlugFace(g, { 20.0f * s, top + 11.0f * s }, 8.6f * s, colour, r + 1, false, px, s);

        const auto barBox = barRect(i);
        const juce::Rectangle<float> track(barBox.getX(), barBox.getY() + 2.5f * s, barBox.getWidth(),
                                           std::max(0.0f, barBox.getHeight() - 5.0f * s));
        g.setColour(juce::Colours::black);
        g.fillRoundedRectangle(track, 2.0f * s);
        g.setColour(colour.withAlpha(0.45f));
        g.drawRoundedRectangle(track, 2.0f * s, 0.8f * s);
        const juce::Rectangle<float> inner(track.getX() + 1.5f * s, track.getY() + 1.5f * s,
                                           std::max(0.0f, track.getWidth() - 3.0f * s),
                                           std::max(0.0f, track.getHeight() - 3.0f * s));
        const float half = inner.getWidth() > 0.0f ? inner.getWidth() / 2.0f : 0.0f;
        const float cx = inner.getCentreX();
        // Depth fills from the centre outwards. At scale 1 and 256 wide the inner track is 41
        // units with its centre at 170, so a depth of -0.5 ends at 159.75. The extra half unit
        // keeps a thin sliver visible at zero.
        const float d = juce::jlimit(-1.0f, 1.0f, x.depth);
        const float end = cx + d * half;
        g.setColour(colour);
        if (end > cx)
            g.fillRect(juce::Rectangle<float>(cx, inner.getY(), end + 0.5f * s - cx, inner.getHeight()));
        else
            g.fillRect(juce::Rectangle<float>(end, inner.getY(), cx + 0.5f * s - end, inner.getHeight()));
        g.setColour(juce::Colour(0xff9a8e7a));
        g.fillRect(juce::Rectangle<float>(cx - 0.5f * s, track.getY() - s, s, track.getHeight() + 2.0f * s));
        // Sources outside 1 to 9 have no value read here and count as 0, which leaves the marker
        // in the centre. The relaxed load suffices because the value is just drawn and orders no
        // other data.
        const float value = x.source >= 1 && x.source <= 9
                                ? processor.engine.sourceValues[x.source].load(std::memory_order_relaxed)
                                : 0.0f;
        // The white marker shows the depth times the source's present value: -0.5 with a value of
        // 0.8 gives -0.4, or 8.2 units left of centre on a 41-unit track.
        const float live = juce::jlimit(-1.0f, 1.0f, x.depth * value);
        g.setColour(juce::Colours::white);
        g.fillRect(juce::Rectangle<float>(cx + live * half - 0.8f * s, track.getY(), 1.6f * s, track.getHeight()));

        text(card::percent(x.depth), depthFigureRect(i), juce::Justification::centredRight, juce::Colour(0xffeae0c8));
        text(card::house(fromJack ? processor.destinationName(x.destination) : VeltspireProcessor::sourceName(x.source)),
             { 34.0f * s, top + 7.0f * s, barBox.getX() - 38.0f * s, 8.0f * s }, juce::Justification::centredLeft,
             colour.brighter(0.35f));

        const auto key = removeRect(i);
        const bool hot = over && key.expanded(s).contains(mouse);
        g.setColour(juce::Colour(hot ? 0xff6a3a2a : 0xff3a3229));
        g.fillRoundedRectangle(key, 3.0f * s);
        text("X", key, juce::Justification::centred, juce::Colour(hot ? 0xffffd9c8 : 0xffbfb39c));
    }
}

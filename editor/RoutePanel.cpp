/*
 * Shows the sixteen routes as a scrolling list and edits them through the processor, which holds
 * the routes: a row keeps only what it last showed. An edit calls the processor and then refresh,
 * which rewrites the rows that differ and lays the list out again. Pure functions work out which
 * rows fit, from a count of text lines per row, and the panel feeds them its own first row and
 * measured lines. One Look draws the child controls, telling them apart by properties set on them.
 * Closing is asked of the host, and the picked cable lives in the host's cable layer, so list and
 * face agree on the lit route.
 */
#include "editor/RoutePanel.h"

#include "browser/LcdDraw.h"
#include "browser/LcdFont.h"
#include "editor/CableLayer.h"
#include "editor/FaceControls.h"
#include "processor/PluginProcessor.h"

#include <cmath>

// ---------------------------------------------------------------------------------------------
namespace
{
namespace lcd = vsbrowse::lcd;

// Tags on the child components, read by the shared Look: the route index, and flags that choose
// how a label or key is drawn. A component without a tag reads as false, or as no route.
const juce::Identifier routeProperty("route");
const juce::Identifier lcdProperty("lcd");
const juce::Identifier softKeyProperty("softKey");
const juce::Identifier litKeyProperty("litKey");
const juce::Identifier headerKeyProperty("headerKey");
const juce::Colour unlitSegment(0xff28463c);

// Gives -1 for a component that belongs to no row, so callers check for a route of at least 0
// before comparing it with the lit one.
int routeOf(const juce::Component& c)
{
    const auto& v = c.getProperties()[routeProperty];
    return v.isVoid() ? -1 : (int) v;
}

// Position and size are rounded separately, so a right edge can land a pixel off its own rounded
// value: x 27 and w 30 at scale 1.25 give 34 + 38 = 72, while 57 x 1.25 rounds to 71.
juce::Rectangle<int> scaled(float x, float y, float w, float h, float s)
{
    return { juce::roundToInt(x * s), juce::roundToInt(y * s), juce::roundToInt(w * s), juce::roundToInt(h * s) };
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Pure geometry

namespace routelcd
{
// Heights are in design units. The 18 units between them are the second destination line, the same
// 18 by which layoutRows pushes the depth and clear controls down.
float rowHeight(int lines)
{
    return lines < 2 ? 58.0f : 76.0f;
}

// Counts the rows that fit whole when the list starts at row a. The answer is at least 1, even
// past the end or for a row taller than the list, and the loops in maxFirst and firstShowing rely
// on that to finish.
int visibleFrom(const std::array<int, 16>& lines, int a)
{
    if (a > 15)
        return 1;
    float sum = 0.0f;
    int count = 0;
    for (int r = std::max(a, 0); r < 16; ++r)
    {
        // The height is added before the test, so a row that would be cut off at the bottom is not
        // counted.
        sum += rowHeight(lines[(size_t) r]);
        if (sum > listHeight)
            break;
        ++count;
    }
    return std::max(count, 1);
}

// Finds the lowest first row that still brings row 15 into view. If nine rows fit from 5, 5 + 9 =
// 14 and the search goes on; if ten fit from 6, 6 + 10 = 16 and it stops there.
int maxFirst(const std::array<int, 16>& lines)
{
    int a = 0;
    while (a + visibleFrom(lines, a) <= 15)
        ++a;
    return a;
}

// Adds up the heights of the rows between first and r, since rows differ in height. A row above
// first gets the list's top, so callers must test for visibility themselves.
float rowTop(const std::array<int, 16>& lines, int first, int r)
{
    float top = listTop;
    for (int k = first; k < r && k < 16; ++k)
        top += rowHeight(lines[(size_t) juce::jlimit(0, 15, k)]);
    return top;
}

// Scrolls as little as possible: a row above the view becomes the first one, a row below it moves
// the start down until the row just fits, and a row already in view leaves the start alone.
int firstShowing(const std::array<int, 16>& lines, int first, int r)
{
    const int b = juce::jlimit(0, 15, r);
    int a = first;
    if (b < first)
        a = b;
    else
        while (! (b < a + visibleFrom(lines, a)))
            ++a;
    // The clamp cannot push the row out of view, because the rows from maxFirst down to the last
    // one all fit.
    return juce::jlimit(0, maxFirst(lines), a);
}

// A page keeps one row of overlap: with ten rows showing it moves nine. It moves at least one row,
// so paging still works when a single row fits.
int firstAfterPage(const std::array<int, 16>& lines, int first, int direction)
{
    const int page = first > 15 ? 1 : std::max(visibleFrom(lines, first) - 1, 1);
    return juce::jlimit(0, maxFirst(lines), first + direction * page);
}

int depthSegments(double proportion)
{
    return juce::jlimit(-4, 4, juce::roundToInt((proportion * 2.0 - 1.0) * 4.0));
}

// Gives the knob's own value, the point a full source would take it to, and where it stands now.
// The live point uses the unclipped depth: base 0.5, depth 0.75 and source 0.5 give a reach
// clipped from 1.25 to 1 and a live value of 0.875.
MeterSpan meterSpan(float base, float depth, float sourceValue)
{
    return { base, juce::jlimit(0.0f, 1.0f, depth + base), juce::jlimit(0.0f, 1.0f, depth * sourceValue + base) };
}

ValueLabel::ValueLabel() : juce::Label({}, {}) {}

void ValueLabel::paint(juce::Graphics& g)
{
    // Both callbacks are filled in by createSliderTextBox. A label without them draws at scale 1
    // and unlit.
    const float sc = scale ? scale() : 1.0f;
    const bool on = lit ? lit() : false;
    auto shown = getText();
    // While a value is being typed the text comes from the editor, which is itself transparent,
    // and the underscore stands in for its caret.
    if (auto* ed = getCurrentTextEditor())
        shown = ed->getText() + "_";
    const auto* parent = getParentComponent();
    juce::Colour colour;
    bool withGlow = false;
    // The parent is the slider, so an empty route's disabled slider dims its number too.
    if (parent == nullptr || parent->isEnabled())
    {
        colour = on ? lcd::glass : lcd::ink;
        withGlow = ! on;
    }
    else
    {
        colour = on ? lcd::glass : lcd::dim;
    }
    lcd::text(g, shown, getLocalBounds().toFloat(), 2.0f * sc, juce::Justification::centredRight, colour, withGlow, 2.0f * sc);
    // During typing the focus sits in the editor inside this label, so both places are checked or
    // the cue would vanish on the first edit.
    const auto* ed = getCurrentTextEditor();
    if (hasKeyboardFocus(false) || (ed != nullptr && ed->hasKeyboardFocus(true)))
        vsface::drawKeyboardCue(g, getLocalBounds().toFloat(), 2.0f * sc);
}

// The editor takes the keys and holds the text but paints nothing at zero alpha. Without this its
// own font would show on top of the text that paint draws.
juce::TextEditor* ValueLabel::createEditorComponent()
{
    auto* ed = juce::Label::createEditorComponent();
    ed->setAlpha(0.0f);
    return ed;
}

// The typed text is drawn by the label, so each change has to repaint the label and not just the
// editor.
void ValueLabel::textEditorTextChanged(juce::TextEditor& ed)
{
    juce::Label::textEditorTextChanged(ed);
    repaint();
}
} // namespace routelcd

// ---------------------------------------------------------------------------------------------
// The look

RoutePanel::Look::Look(RoutePanel& p) : panel(p) {}

// Header and soft keys are drawn whole here, caption included. The small row keys have no
// background at rest and get a tint only under the pointer or while pressed.
void RoutePanel::Look::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
{
    const float s = panel.scale();
    const auto r = button.getLocalBounds().toFloat();
    const auto& props = button.getProperties();
    if (props[headerKeyProperty])
    {
        // resized measures this same caption to size the key, so a change to the text has to be
        // made in both places.
        lcd::litBlock(g, r, "X CLOSE", s, highlighted, down);
    }
    else if (props[softKeyProperty])
    {
        lcd::softKey(g, r, button.getButtonText().toUpperCase(), s, false, button.isEnabled(), highlighted, down,
                     (bool) props[litKeyProperty]);
    }
    else if (highlighted || down)
    {
        const int route = routeOf(button);
        // The lit row is a solid block of the ink colour, on which an ink tint would not show, so
        // its keys are tinted with the glass colour instead.
        g.setColour((route >= 0 && route == panel.litRoute() ? lcd::glass : lcd::ink).withAlpha(down ? 0.35f : 0.15f));
        g.fillRoundedRectangle(r, 1.5f * s);
    }
    if (button.hasKeyboardFocus(false))
        vsface::drawKeyboardCue(g, r, 2.0f * s);
}

void RoutePanel::Look::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto& props = button.getProperties();
    // These keys already had their caption drawn with the background; going on would draw it
    // twice.
    if (props[softKeyProperty] || props[headerKeyProperty])
        return;
    const float s = panel.scale();
    const int route = routeOf(button);
    const bool lit = route >= 0 && route == panel.litRoute();
    // The clear key is only 16 units square, so it shows a single letter while its button text
    // keeps the whole word.
    const auto caption = button.getButtonText() == "Clear" ? juce::String("X") : button.getButtonText();
    const auto colour = lit ? lcd::glass : button.isEnabled() ? lcd::ink : lcd::dim;
    lcd::text(g, caption, button.getLocalBounds().toFloat(), 2.0f * s, juce::Justification::centred, colour,
              ! lit && button.isEnabled(), 2.0f * s);
}

void RoutePanel::Look::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // The number label carries no such tag and draws nothing here: paint draws the two-digit
    // number, and the label serves accessibility.
    if (! label.getProperties()[lcdProperty])
        return;
    const float s = panel.scale();
    const int route = routeOf(label);
    const bool lit = route >= 0 && route == panel.litRoute();
    const bool used = route >= 0 && panel.processor.route(route).source != 0;
    const float dot = panel.lcdDot();
    // The width goes back to design units and the separator is dropped, as in measureRows. Both
    // must wrap the text alike, or a row would get the height for a different number of lines.
    auto lines = lcd::wrap(label.getText().replace(" > ", " "), (float) label.getWidth() / s, dot);
    if (lines.isEmpty())
        lines.add({});
    const auto colour = lit ? lcd::glass : used ? lcd::ink : lcd::dim;
    // Stops at two lines because no row is taller than that. Lines sit 18 units apart, which is
    // the extra height of a two-line row.
    for (int i = 0; i < std::min(2, lines.size()); ++i)
        lcd::text(g, lines[i], { 0.0f, 18.0f * (float) i * s, (float) label.getWidth(), 16.0f * s }, 2.0f * s,
                  juce::Justification::centredLeft, colour, used && ! lit, 2.0f * s);
}

void RoutePanel::Look::drawLinearSlider(juce::Graphics& g, int x, int y, int w, int h, float, float, float,
                                        juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float s = panel.scale();
    const int route = routeOf(slider);
    const bool lit = route >= 0 && route == panel.litRoute();
    // Edges are snapped to physical pixels so that the nine segments come out equally wide and
    // sharp. The lower bound keeps the divisions below away from zero.
    const float px = std::max(0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const float sh = std::round(8.0f * s * px) / px;
    const float gap = std::round(s * px) / px;
    // Rounded down so that nine segments and eight gaps never overrun the bar: 92 pixels at scale
    // 1 leave 84 for the segments, 9 each, and 89 are used.
    const float sw = std::floor(((float) w - 8.0f * gap) / 9.0f * px) / px;
    const float top = std::round((((float) h - sh) / 2.0f + (float) y) * px) / px;
    const int n = routelcd::depthSegments(slider.valueToProportionOfLength(slider.getValue()));
    for (int j = 0; j < 9; ++j)
    {
        const float left = std::round(((float) j * (gap + sw) + (float) x) * px) / px;
        bool on = false;
        // Segment 4 is the centre and is on for any enabled slider. A count of 2 adds segments 5
        // and 6, a count of -4 adds 0 to 3, and a disabled slider shows none lit.
        if (slider.isEnabled())
            on = j == 4 || (n > 0 && j > 4 && j <= 4 + n) || (n < 0 && j >= 4 + n && j < 4);
        g.setColour(on ? (lit ? lcd::glass : lcd::ink) : (lit ? lcd::mid : unlitSegment));
        g.fillRect(juce::Rectangle<float>(left, top, sw, sh));
    }
    if (slider.hasKeyboardFocus(false))
        vsface::drawKeyboardCue(g, slider.getLocalBounds().toFloat(), 2.0f * s);
}

// The slider takes ownership of the returned label. The route is looked up at each paint, not
// here, so the label does not depend on the slider having been tagged before its text box was
// made.
juce::Label* RoutePanel::Look::createSliderTextBox(juce::Slider& slider)
{
    auto* box = new routelcd::ValueLabel();
    auto* p = &panel;
    juce::Component::SafePointer<juce::Slider> owner(&slider);
    box->lit = [p, owner]
    {
        // The label can be asked after its slider has gone; the SafePointer is null by then and
        // the answer is unlit.
        if (owner == nullptr)
            return false;
        const int route = routeOf(*owner);
        return route >= 0 && route == p->litRoute();
    };
    box->scale = [p] { return p->scale(); };
    box->setJustificationType(juce::Justification::centredRight);
    box->setKeyboardType(juce::TextInputTarget::decimalKeyboard);
    return box;
}

juce::Slider::SliderLayout RoutePanel::Look::getSliderLayout(juce::Slider& slider)
{
    const float s = panel.scale();
    const auto b = slider.getLocalBounds();
    // The number keeps its 70 units first and the bar takes what is left after a gap of 6. At
    // scale 1 a 168-wide slider gets a 92-wide bar, and a very narrow one gets no bar rather than
    // a negative width.
    const int tw = std::min(juce::roundToInt(70.0f * s), b.getWidth());
    juce::Slider::SliderLayout layout;
    layout.textBoxBounds = { b.getRight() - tw, b.getY(), tw, b.getHeight() };
    layout.sliderBounds = { b.getX(), b.getY(), std::max(0, b.getWidth() - tw - juce::roundToInt(6.0f * s)), b.getHeight() };
    return layout;
}

// ---------------------------------------------------------------------------------------------
// The panel

RoutePanel::RoutePanel(PatchHost& e, VeltspireProcessor& p) : editor(e), processor(p)
{
    setVisible(false);
    setTitle("Route list");
    setDescription("The patch bay as a list: sixteen routes, each with a source, a destination, a depth, and a Clear button.");
    setWantsKeyboardFocus(false);
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    // Made before the rows, which are handed a plain pointer to it below.
    look = std::make_unique<Look>(*this);

    // Focus places 1 and 2 are kept for the two close keys. Sixteen rows of six controls then take
    // 3 to 98, and the soft keys go on from 99, so adding a control to a row means moving that
    // start.
    int order = 3;
    for (int r = 0; r < 16; ++r)
    {
        auto& row = rows[(size_t) r];
        const juce::String n(r + 1);
        for (auto* label : { &row.number, &row.source, &row.destination })
        {
            // Presses on the labels fall through to the panel, whose mouseDown turns them into
            // picking the row's cable.
            label->setInterceptsMouseClicks(false, false);
            label->setAccessible(true);
        }
        row.number.setText("Route " + n, juce::dontSendNotification);
        row.number.setTitle("Route " + n);
        row.source.setTitle("Route " + n + " source");
        row.destination.setTitle("Route " + n + " destination");

        struct Key
        {
            juce::TextButton& button;
            const char* suffix;
            juce::String description;
            const char* help;
            std::function<void()> click;
        };
        // The row's five keys differ only in texts and action, so they share the wiring below.
        // Each action keeps its own copy of r, since it runs long after the loop has ended.
        const Key keys[] = {
            { row.sourcePrev, " source, previous",
              "Chooses the previous source for route " + n + ". Going past None empties the route.",
              "Previous source for this route. Past None the route is empty.", [this, r] { stepSource(r, -1); } },
            { row.sourceNext, " source, next",
              "Chooses the next source for route " + n
                  + ": Mod 1 to 3, Amp Env, Velocity, Key, Mod Wheel, Aftertouch, Random.",
              "Next source for this route. A new route starts at a quarter depth on the first knob it can reach.",
              [this, r] { stepSource(r, 1); } },
            { row.destinationPrev, " destination, previous", "Chooses the previous knob this route can move.",
              "Previous knob. Effect knobs take only Mod Wheel and Aftertouch; Pitch and Volume are here only.",
              [this, r] { stepDestination(r, -1); } },
            { row.destinationNext, " destination, next",
              "Chooses the next knob this route can move, ending with Pitch and Volume.", "Next knob this source can reach.",
              [this, r] { stepDestination(r, 1); } },
            { row.clear, " clear", "Takes route " + n + " out.",
              "Takes this route out. The same as dragging its cable off the face.",
              [this, r]
              {
                  processor.clearRoute(r);
                  refresh(false);
              } },
        };
        for (const auto& key : keys)
        {
            // A mouse click leaves the keyboard focus where it was.
            key.button.setMouseClickGrabsKeyboardFocus(false);
            key.button.setTitle("Route " + n + key.suffix);
            key.button.setDescription(key.description);
            key.button.setHelpText(key.help);
            key.button.onClick = [this, r, click = key.click]
            {
                // Set here because a click does not move the focus and so noteFocus would not
                // learn of it. The soft keys then act on the row that was last clicked.
                keyboardRoute = r;
                click();
            };
        }

        for (juce::Component* c : std::initializer_list<juce::Component*> { &row.number, &row.source, &row.destination,
                                                                            &row.sourcePrev, &row.sourceNext,
                                                                            &row.destinationPrev, &row.destinationNext,
                                                                            &row.clear, &row.depth })
        {
            c->getProperties().set(routeProperty, r);
            c->setLookAndFeel(look.get());
        }
        row.source.getProperties().set(lcdProperty, true);
        row.destination.getProperties().set(lcdProperty, true);

        auto& depth = row.depth;
        depth.setSliderStyle(juce::Slider::LinearHorizontal);
        depth.setTextBoxStyle(juce::Slider::TextBoxRight, false, 70, 16);
        // With its own wheel handling off, the slider passes the wheel up to the panel. Scrolling
        // the list over a depth therefore cannot change that depth by accident.
        depth.setScrollWheelEnabled(false);
        depth.setTitle("Route " + n + " depth");
        depth.setDescription("How far route " + n + " moves its knob, as a share of the knob's travel, either way.");
        depth.setHelpText("Depth of this route, minus 100 to plus 100 percent of the knob's travel. Double-click for 0.");
        depth.setDoubleClickReturnValue(true, 0.0);
        depth.setWantsKeyboardFocus(true);
        // Parameter names count routes from 1, while the code counts from 0: row 0 is bound to
        // r1_amt.
        const auto id = "r" + n + "_amt";
        vsface::setParameterIndex(depth, processor.apvts, id);
        row.attachment = std::make_unique<qz::SliderAttachment>(processor.apvts, id, depth);

        for (juce::Component* c : std::initializer_list<juce::Component*> { &row.number, &row.source, &row.destination,
                                                                            &row.sourcePrev, &row.sourceNext,
                                                                            &row.destinationPrev, &row.destinationNext,
                                                                            &row.clear, &row.depth })
            addAndMakeVisible(c);
        // Tab goes through a row as source, destination, depth, clear, which differs from the
        // order in which the children were added.
        for (juce::Component* c : std::initializer_list<juce::Component*> { &row.sourcePrev, &row.sourceNext,
                                                                            &row.destinationPrev, &row.destinationNext,
                                                                            &row.depth, &row.clear })
            c->setExplicitFocusOrder(order++);
    }
    // Done once the rows are complete; the destructor undoes it first.
    hookFocus(true);

    // The panel does not hide itself: the host leaves the routing view as a whole, so the cables
    // and the list go together.
    auto leave = [this] { editor.patchSetRoutingView(false); };
    closeKey.setTitle("Close route list");
    closeKey.setDescription("Leaves the routing view and closes the route list.");
    closeKey.setHelpText("Leaves the routing view and closes the route list. Escape does the same.");
    closeKey.onClick = leave;
    addAndMakeVisible(closeKey);

    topKey.setTitle("Close route list, top key");
    topKey.setDescription("Leaves the routing view and closes the route list.");
    topKey.setHelpText("The lit key at the top right: leaves the routing view and closes the route list. Escape does the same.");
    topKey.setMouseClickGrabsKeyboardFocus(false);
    topKey.onClick = leave;
    topKey.getProperties().set(headerKeyProperty, true);
    topKey.setLookAndFeel(look.get());
    addAndMakeVisible(topKey);
    closeKey.getProperties().set(litKeyProperty, true);

    struct Soft
    {
        juce::TextButton& button;
        const char* title;
        const char* description;
        const char* help;
        std::function<void(int)> action;
    };
    // These act on one route chosen at the moment of the click, not on a fixed row, so each action
    // takes the route as its argument.
    const Soft softKeys[] = {
        { sourceKey, "Selected route, next source", "Chooses the next source for the route the keyboard is on.",
          "The next source for the route last reached from the keyboard (else the picked cable, else route 1).",
          [this](int k) { stepSource(k, 1); } },
        { destinationKey, "Selected route, next destination", "Chooses the next knob for the route the keyboard is on.",
          "The next knob for the route last reached from the keyboard (else the picked cable, else route 1).",
          [this](int k) { stepDestination(k, 1); } },
        { depthKey, "Selected route, depth", "Moves the keyboard to the depth of the route it is on.",
          "Puts the keyboard on that route's depth: the arrow keys then set it.",
          [this](int k) { rows[(size_t) k].depth.grabKeyboardFocus(); } },
        { clearKey, "Selected route, clear", "Takes out the route the keyboard is on.",
          "Takes out the route last reached from the keyboard (else the picked cable).",
          [this](int k)
          {
              processor.clearRoute(k);
              refresh(false);
          } },
        { pickKey, "Selected route, pick its cable", "Picks the cable of the route the keyboard is on, or lets it go.",
          "Picks that route's cable on the face (drawn on top, the rest dimmed); again lets it go.",
          [this](int k) { editor.patchLayer().togglePick(k); } },
    };
    for (const auto& key : softKeys)
    {
        key.button.setTitle(key.title);
        key.button.setDescription(key.description);
        key.button.setHelpText(key.help);
        // Keeps the keyboard on its row when a soft key is clicked, so the next click still means
        // the same route.
        key.button.setMouseClickGrabsKeyboardFocus(false);
        auto action = key.action;
        // keyRoute is asked on every click; asking it once here would tie the key to the route
        // current at construction.
        key.button.onClick = [this, action] { action(keyRoute()); };
        addAndMakeVisible(key.button);
    }
    for (auto* key : { &sourceKey, &destinationKey, &depthKey, &clearKey, &pickKey, &closeKey })
    {
        key->getProperties().set(softKeyProperty, true);
        key->setLookAndFeel(look.get());
    }

    topKey.setExplicitFocusOrder(1);
    closeKey.setExplicitFocusOrder(2);
    int softOrder = 99;
    for (auto* key : { &sourceKey, &destinationKey, &depthKey, &clearKey, &pickKey })
        key->setExplicitFocusOrder(softOrder++);
}

RoutePanel::~RoutePanel()
{
    // Nothing may move the focus from row to row while the rows go.
    hookFocus(false);
    // The focus is let go while the children still exist, so that no focused child is destroyed.
    if (hasKeyboardFocus(true))
        giveAwayKeyboardFocus();
    // The children hold plain pointers to the Look, which must therefore be taken off them before
    // it is deleted.
    for (auto* child : getChildren())
        child->setLookAndFeel(nullptr);
    look.reset();
}

float RoutePanel::scale() const
{
    return editor.patchScale();
}

int RoutePanel::litRoute() const
{
    return editor.patchLayer().highlightedRoute();
}

// The route the soft keys act on: the row last used, else the picked cable, else the first route.
// The result is always a usable index.
int RoutePanel::keyRoute() const
{
    if (keyboardRoute >= 0)
        return keyboardRoute;
    const int selected = editor.patchLayer().selectedRoute;
    return selected >= 0 ? selected : 0;
}

// Route edits ----------------------------------------------------------------------------------

void RoutePanel::stepSource(int r, int direction)
{
    const auto x = processor.route(r);
    // Source 0 is None and 1 to 9 are the real ones. Adding 10 keeps the remainder positive:
    // stepping back from 0 gives 9, and stepping on from 9 gives 0, which empties the route.
    const int newSource = (direction + x.source + 10) % 10;
    if (newSource == 0)
    {
        processor.clearRoute(r);
    }
    else
    {
        int destination = x.destination;
        float depth = x.depth;
        // The destination is kept while the new source can reach it. Only a new route, or one
        // whose knob is out of reach, moves to the first knob in the list.
        if (x.source == 0 || ! processor.routeAccepts(newSource, destination))
        {
            const auto list = processor.destinationsFor(newSource);
            // A source that can reach nothing leaves the route as it was.
            if (list.empty())
                return;
            destination = list.front();
            // An empty route has no depth worth keeping, so it starts at a quarter; a change of
            // source on a used route keeps its depth.
            if (x.source == 0)
                depth = 0.25f;
        }
        processor.setRoute(r, newSource, destination, depth);
    }
    refresh(false);
}

void RoutePanel::stepDestination(int r, int direction)
{
    const auto x = processor.route(r);
    // An empty route has no source to list destinations for, so the step does nothing.
    if (x.source == 0)
        return;
    const auto list = processor.destinationsFor(x.source);
    if (list.empty())
        return;
    const int count = (int) list.size();
    // Stays -1 when the present destination is not among those the source can reach; the step then
    // goes to the first of the list.
    int i = -1;
    for (int k = 0; k < count; ++k)
        if (list[(size_t) k] == x.destination)
            i = k;
    // Adding the count lets a step back from the first entry wrap to the last: in a list of five,
    // (-1 + 0 + 5) % 5 is 4.
    const int next = i >= 0 ? list[(size_t) ((direction + i + count) % count)] : list.front();
    processor.moveRoute(r, next);
    refresh(false);
}

// Brings the labels and enabled states in line with the processor. Rows that already match are
// skipped unless force is set. Depth is not compared, as the slider follows its parameter through
// the attachment.
void RoutePanel::refresh(bool force)
{
    bool changed = false;
    for (int r = 0; r < 16; ++r)
    {
        auto& row = rows[(size_t) r];
        const auto x = processor.route(r);
        // The destination's name and loose mark follow the module in its bay, which the host can
        // swap without touching the route.
        const auto destinationText =
            x.source != 0
                ? processor.destinationName(x.destination) + (processor.routeLoose(r) ? " (loose)" : "")
                : juce::String("-");
        if (! force && x.source == row.shownSource && x.destination == row.shownDestination
            && destinationText == row.destination.getText())
            continue;
        row.shownSource = x.source;
        row.shownDestination = x.destination;
        row.source.setText(x.source != 0 ? VeltspireProcessor::sourceName(x.source) : juce::String("None"),
                           juce::dontSendNotification);
        row.destination.setText(destinationText, juce::dontSendNotification);
        row.number.setText("Route " + juce::String(r + 1), juce::dontSendNotification);
        // All three labels carry the whole route as their description, so a screen reader gives
        // the full connection whichever one it is on.
        const auto description = processor.routeText(r);
        for (auto* label : { &row.number, &row.destination, &row.source })
            label->setDescription(description);
        const bool used = x.source != 0;
        const std::initializer_list<juce::Component*> usedOnly { &row.depth, &row.clear, &row.destinationPrev,
                                                                 &row.destinationNext };
        // A focused key that goes dark hands the focus to the row's ">", which stays lit: the
        // keyboard stays on the row instead of falling out of the list.
        if (! used)
            for (auto* c : usedOnly)
                if (c->hasKeyboardFocus(true))
                    row.sourceNext.grabKeyboardFocus();
        // Comes after the hand-over above, because a component that is disabled while focused
        // loses the focus.
        for (auto* c : usedOnly)
            c->setEnabled(used);
        for (auto* label : { &row.number, &row.source, &row.destination })
            if (auto* handler = label->getAccessibilityHandler())
                handler->notifyAccessibilityEvent(juce::AccessibilityEvent::valueChanged);
        changed = true;
    }
    // Before the first opening the panel has no size, so there is nothing to lay out. Otherwise
    // all rows are laid out again, since a name that grows to two lines moves the rows below it.
    if ((changed || force) && getWidth() > 0)
    {
        layoutRows();
        if (open)
            repaint();
    }
}

// Opening and closing --------------------------------------------------------------------------

void RoutePanel::openPanel()
{
    open = true;
    const float s = scale();
    const auto area = editor.patchDesignArea();
    // The bounds come before refresh, which skips the layout while the width is zero.
    setBounds(juce::roundToInt((float) area.getX() + 6.0f * s), juce::roundToInt((float) area.getY() + 4.0f * s),
              juce::roundToInt(286.0f * s), juce::roundToInt(834.0f * s));
    setVisible(true);
    toFront(false);
    refresh(true);
    // setBounds calls resized only when the size changes, so reopening at the same size needs this
    // call to place the keys.
    resized();
    for (auto& row : rows)
        row.depth.setWantsKeyboardFocus(true);
    // Noted before the focus is taken, because taking it runs noteFocus, which must recognise this
    // key and not count it as a choice of route 1.
    ownFocus = &rows[0].sourceNext;
    ownFocus->grabKeyboardFocus();
    vsface::announce("Route list open.", vsface::Priority::medium);
}

void RoutePanel::closePanel(bool giveFocusBack)
{
    // A second call does nothing, so the focus is not pulled to the routes button when the list
    // was already closed.
    if (! open)
        return;
    open = false;
    setVisible(false);
    if (giveFocusBack)
        editor.patchFocusRoutesButton();
    if (auto* parent = getParentComponent())
        parent->repaint();
}

// Keys and pointer -----------------------------------------------------------------------------

void RoutePanel::focusOfChildComponentChanged(FocusChangeType)
{
    noteFocus();
}

void RoutePanel::hookFocus(bool on)
{
    // Left empty when unhooking, which clears the callbacks on the row controls.
    std::function<void()> note;
    if (on)
        note = [this] { noteFocus(); };
    for (auto& row : rows)
    {
        for (auto* key : { &row.sourcePrev, &row.sourceNext, &row.destinationPrev, &row.destinationNext, &row.clear })
            key->onFocus = note;
        row.depth.onFocus = note;
    }
}

// Finds the row that holds the focus, remembers it as the keyboard's route and scrolls it into
// view. This is how tabbing past the bottom of the list moves the list.
void RoutePanel::noteFocus()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus leaving altogether keeps the last route, so the soft keys still have one to act on.
    if (focused == nullptr)
        return;
    // The key the panel focused on opening names no route until the focus has been elsewhere (the
    // window giving the focus back to it counts as nothing either).
    if (focused != ownFocus)
        ownFocus = nullptr;
    for (int r = 0; r < 16; ++r)
    {
        auto& row = rows[(size_t) r];
        // The parent test catches the depth's text editor, which holds the focus itself while a
        // value is typed.
        for (juce::Component* c : std::initializer_list<juce::Component*> { &row.sourcePrev, &row.sourceNext,
                                                                            &row.destinationPrev, &row.destinationNext,
                                                                            &row.depth, &row.clear })
            if (c == focused || c->isParentOf(focused))
            {
                if (focused != ownFocus)
                    keyboardRoute = r;
                showRow(r);
                return;
            }
    }
}

bool RoutePanel::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        editor.patchSetRoutingView(false);
        return true;
    }
    if (key == juce::KeyPress::pageDownKey || key == juce::KeyPress::pageUpKey)
    {
        // How far a page goes depends on the row heights, so the lines are counted again first.
        measureRows();
        setFirst(routelcd::firstAfterPage(lines, first, key == juce::KeyPress::pageDownKey ? 1 : -1));
        return true;
    }
    // Other keys are left to the parent components.
    return false;
}

// The meter is only 4 units wide, so the area that takes the mouse is widened by 4 on each side,
// from 17 to 29 across.
juce::Rectangle<float> RoutePanel::meterHitArea(int r) const
{
    const float s = scale();
    const auto m = meterRect(r);
    return m.withX(m.getX() - 4.0f * s).withWidth(m.getWidth() + 8.0f * s);
}

void RoutePanel::mouseMove(const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo(this).position;
    bool onMeter = false;
    // Rows scrolled out of view are reported far above the panel and so never match. Empty routes
    // have no depth to drag and keep the hand cursor.
    for (int r = 0; r < 16 && ! onMeter; ++r)
        onMeter = meterHitArea(r).contains(p) && processor.route(r).source != 0;
    setMouseCursor(onMeter ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::PointingHandCursor);
}

void RoutePanel::mouseDown(const juce::MouseEvent& e)
{
    // Cleared first, so that a press that does not start on a meter leaves mouseDrag with nothing
    // to do.
    dragRoute = -1;
    const auto p = e.getEventRelativeTo(this).position;
    int r = -1;
    for (int k = 0; k < 16 && r < 0; ++k)
        if (rowRect(k).contains(p))
            r = k;
    if (r < 0)
        return;
    // Set even for an empty route, so that the source soft key can fill the row just pressed.
    keyboardRoute = r;
    if (processor.route(r).source == 0)
        return;
    auto& layer = editor.patchLayer();
    // A press beside the meter picks the cable, or lets it go; one on the meter begins a depth
    // drag and selects the route without toggling it.
    if (! meterHitArea(r).contains(p))
    {
        layer.togglePick(r);
        return;
    }
    dragRoute = r;
    dragStartY = p.y;
    dragStartDepth = processor.route(r).depth;
    layer.selectRoute(r);
}

void RoutePanel::mouseDrag(const juce::MouseEvent& e)
{
    if (dragRoute < 0)
        return;
    const auto p = e.getEventRelativeTo(this).position;
    // Measured from where the press began, not step by step, so nothing adds up along the way. 110
    // design units make a full depth: from 0.25, 55 pixels up at scale 1 give 0.75.
    const float depth = juce::jlimit(-1.0f, 1.0f, dragStartDepth + (dragStartY - p.y) / (110.0f * scale()));
    processor.setRouteDepth(dragRoute, depth);
    editor.patchSay(editor.patchRouteText(dragRoute));
    // Only the dragged row is painted again.
    repaint(rowRect(dragRoute).expanded(2.0f).getSmallestIntegerContainer());
}

void RoutePanel::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Sideways or nearly still wheel events are dropped; otherwise they would count as a step,
    // since each event moves the list by one row whatever its size.
    if (std::abs(wheel.deltaY) < 0.001f)
        return;
    measureRows();
    // A positive delta goes up the list by one row, and a reversed wheel turns that round.
    const int step = (wheel.deltaY > 0.0f) == wheel.isReversed ? 1 : -1;
    setFirst(juce::jlimit(0, maxFirst(), first + step));
}

// Geometry and scrolling -----------------------------------------------------------------------

float RoutePanel::lcdDot() const
{
    const float s = scale();
    // The dot is worked out at the real scale and then divided back to design units, the unit in
    // which text is wrapped and measured. A zero scale falls back to the plain 2 units.
    return s > 0.0f ? lcd::displayDot(2.0f * s) / s : 2.0f;
}

void RoutePanel::measureRows()
{
    const float dot = lcdDot();
    for (int r = 0; r < 16; ++r)
    {
        // 170 is the width layoutRows gives the destination label; the two numbers must stay equal
        // for the count to match what is drawn.
        const auto wrapped = lcd::wrap(rows[(size_t) r].destination.getText().replace(" > ", " "), 170.0f, dot);
        // Empty text still takes one line and longer text counts as two, which keeps the row at
        // one of its two heights.
        lines[(size_t) r] = juce::jlimit(1, 2, wrapped.size());
    }
}

float RoutePanel::rowHeightOf(int r) const
{
    return routelcd::rowHeight(lines[(size_t) juce::jlimit(0, 15, r)]);
}

int RoutePanel::visibleFrom(int a) const
{
    return routelcd::visibleFrom(lines, a);
}

int RoutePanel::rowsVisible() const
{
    return visibleFrom(first);
}

int RoutePanel::maxFirst() const
{
    return routelcd::maxFirst(lines);
}

float RoutePanel::rowTop(int r) const
{
    return routelcd::rowTop(lines, first, r);
}

juce::Rectangle<float> RoutePanel::rowRect(int r) const
{
    const float s = scale();
    const bool visible = r >= first && r < first + rowsVisible();
    // A hidden row is given a place far above the panel, so hit tests need no visibility check of
    // their own. The block is 2 units shorter than its row, which leaves a gap between neighbours.
    const float top = visible ? rowTop(r) : -4000.0f;
    return juce::Rectangle<float>(18.0f, top - 1.0f, 250.0f, rowHeightOf(r) > 58.0f ? 74.0f : 56.0f) * s;
}

juce::Rectangle<float> RoutePanel::meterRect(int r) const
{
    const float s = scale();
    const bool visible = r >= first && r < first + rowsVisible();
    const float top = visible ? rowTop(r) : -4000.0f;
    return juce::Rectangle<float>(21.0f, top + 2.0f, 4.0f, rowHeightOf(r) > 58.0f ? 68.0f : 50.0f) * s;
}

void RoutePanel::layoutRows()
{
    measureRows();
    // A row that grew or shrank can change how far the list may scroll, so the old first row is
    // brought back into range before anything is placed.
    first = juce::jlimit(0, maxFirst(), first);
    const float s = scale();
    const int shown = rowsVisible();
    for (int i = 0; i < 16; ++i)
    {
        auto& row = rows[(size_t) i];
        // Hidden rows are moved away rather than made invisible, so Tab can still reach them and
        // noteFocus then scrolls them in. The spacing of 80 is more than the tallest row, so they
        // do not overlap there.
        const float h = i >= first && i < first + shown ? rowTop(i) : 80.0f * (float) i - 4000.0f;
        // The extra height of a second destination line, which pushes depth and clear down by the
        // same amount.
        const float o = lines[(size_t) i] >= 2 ? 18.0f : 0.0f;
        row.number.setColour(juce::Label::textColourId, juce::Colours::transparentBlack);
        row.number.setBounds(scaled(27, h + 1, 30, 16, s));
        row.sourcePrev.setBounds(scaled(57, h + 1, 16, 16, s));
        row.source.setBounds(scaled(75, h + 1, 170, 16, s));
        row.sourceNext.setBounds(scaled(247, h + 1, 16, 16, s));
        row.destinationPrev.setBounds(scaled(57, h + 19, 16, 16, s));
        row.destination.setBounds(scaled(75, h + 19, 170, 16 + o, s));
        row.destinationNext.setBounds(scaled(247, h + 19, 16, 16, s));
        row.depth.setBounds(scaled(75, h + 37 + o, 168, 16, s));
        row.clear.setBounds(scaled(247, h + 37 + o, 16, 16, s));
    }
}

void RoutePanel::resized()
{
    layoutRows();
    const float s = scale();
    // The key is as wide as its measured caption plus 16 units, and its right edge stays at 265.
    const float d = lcdfont::detail::measure(lcdfont::drawable("X CLOSE", false)) * lcdDot() + 16.0f;
    topKey.setBounds(scaled(265.0f - d, 19, d, 24, s));
    juce::TextButton* keys[] = { &sourceKey, &destinationKey, &depthKey, &clearKey, &pickKey, &closeKey };
    // Two rows of three: key 4 falls in column 1 of the second row, at 14.2 + 87.2 = 101.4 across
    // and 789 down.
    for (int j = 0; j < 6; ++j)
        keys[j]->setBounds(scaled(14.2f + (float) (j % 3) * 87.2f, 761.0f + (float) (j / 3) * 28.0f, 83.2f, 24.0f, s));
}

void RoutePanel::showRow(int r)
{
    measureRows();
    setFirst(routelcd::firstShowing(lines, first, r));
}

void RoutePanel::setFirst(int newFirst)
{
    // Skips the layout and repaint when the list is already at its end. Callers pass a value that
    // is within range.
    if (newFirst == first)
        return;
    first = newFirst;
    layoutRows();
    repaint();
}

// Painting -------------------------------------------------------------------------------------

void RoutePanel::paint(juce::Graphics& g)
{
    const float s = scale();
    editor.patchDrawPanel(g, getLocalBounds().toFloat(), 13.0f, 66.0f, s);
    int used = 0;
    for (int r = 0; r < 16; ++r)
        used += processor.route(r).source != 0 ? 1 : 0;
    auto box = [s](float x, float y, float w, float h) { return juce::Rectangle<float>(x, y, w, h) * s; };
    const float dot = 2.0f * s;
    // The title's box ends 8 units before the close key, whose width depends on its caption.
    lcd::text(g, "PATCH BAY", box(21, 19, 244.0f - (float) topKey.getWidth() / s - 8.0f, 24), dot,
              juce::Justification::centredLeft, lcd::ink, true, dot);
    g.setColour(lcd::rule);
    g.fillRect(box(21, 47, 244, 1));
    lcd::text(g, juce::String(used) + " OF " + "16", box(21, 51, 244, 16), dot, juce::Justification::centredLeft,
              lcd::ink, true, dot);
    const int shown = rowsVisible();
    const bool scrolls = shown < 16;
    if (scrolls)
        lcd::text(g, "ROUTES " + juce::String(first + 1) + "-" + juce::String(first + shown), box(21, 51, 244, 16), dot,
                  juce::Justification::centredRight, lcd::label, false, dot);

    // Taken once for the whole paint; the rows below read their cable's colour and loose mark from
    // it.
    const auto cables = editor.patchLayer().layout();
    const int h = litRoute();
    for (int k = first; k < std::min(16, first + shown); ++k)
    {
        const auto x = processor.route(k);
        const auto& c = cables[(size_t) k];
        // A route without a cable in use takes its colour from the source number instead.
        const auto colour = c.used ? c.colour : CableLayer::colourFor(x.source);
        const float top = rowTop(k);
        juce::Colour numberColour = x.source != 0 ? lcd::ink : lcd::dim;
        bool numberGlow = x.source != 0;
        // The lit row is painted as a filled block with its number in the glass colour. The row's
        // child controls draw over it later and switch colours by the same lit route.
        if (k == h)
        {
            g.setColour(lcd::ink);
            g.fillRoundedRectangle(rowRect(k), s);
            numberColour = lcd::glass;
            numberGlow = false;
        }
        lcd::text(g, juce::String(k + 1).paddedLeft('0', 2), box(27, top + 1, 30, 16), dot,
                  juce::Justification::centredLeft, numberColour, numberGlow, dot);

        const auto m = meterRect(k);
        // An empty route shows just the outline of a meter, as it has no depth or value to draw.
        if (x.source == 0)
        {
            g.setColour(k == h ? lcd::glass : lcd::rule);
            g.drawRect(m, 0.8f * s);
            continue;
        }
        g.setColour(colour.withAlpha(0.35f));
        g.fillRect(m);
        // Used for destinations that are not plate knobs, and when no parameter is found: the
        // meter then starts from the middle.
        float base = 0.5f;
        if (x.destination >= 1 && x.destination <= 96)
            if (auto* parameter = processor.apvts.getParameter(
                    VeltspireProcessor::knobID((x.destination - 1) / 8, (x.destination - 1) % 8)))
                base = parameter->getValue();
        // The range check keeps the array index valid. A relaxed load is enough, since the value
        // is only drawn and no other data depends on it.
        const float v = x.source >= 1 && x.source <= 9
                            ? processor.engine.sourceValues[x.source].load(std::memory_order_relaxed)
                            : 0.0f;
        const auto span = routelcd::meterSpan(base, x.depth, v);
        const float bottom = m.getBottom(), height = m.getHeight();
        g.setColour(c.loose ? colour.withAlpha(0.4f) : colour);
        // The bar runs between base and reach whichever is higher, so a negative depth hangs below
        // the base. The added half unit keeps it visible at zero depth.
        g.fillRect(juce::Rectangle<float>(m.getX(), bottom - std::max(span.reach, span.base) * height, m.getWidth(),
                                          std::abs(span.reach - span.base) * height + 0.5f * s));
        g.setColour(k == h ? lcd::glass : lcd::mid);
        // A tick to the right of the meter marks the knob's own value; the white line below
        // crosses the meter at the value with the source applied.
        g.fillRect(juce::Rectangle<float>(m.getRight(), bottom - span.base * height - 0.5f * s, 2.0f * s, s));
        g.setColour(juce::Colours::white);
        g.fillRect(juce::Rectangle<float>(m.getX() - s, bottom - span.live * height - 0.8f * s, m.getWidth() + 2.0f * s,
                                          1.6f * s));
    }

    if (scrolls)
    {
        // The track is as long as the rows now showing, so its length varies a little with
        // two-line rows.
        float length = 0.0f;
        for (int k = first; k < std::min(16, first + shown); ++k)
            length += rowHeightOf(k);
        g.setColour(lcd::rule);
        g.fillRect(box(266, 70, 3, length));
        // With ten of sixteen rows showing, the thumb is 10/16 of the track, and at maxFirst it
        // touches the bottom. The divisor is held at 1 or more to avoid dividing by zero.
        const float thumb = length * (float) shown / 16.0f;
        const float thumbTop = 70.0f + (length - thumb) * (float) first / (float) std::max(maxFirst(), 1);
        g.setColour(lcd::label);
        g.fillRect(box(266, thumbTop, 3, thumb));
    }
}

/*
 * Checks the routing panel on two levels: the pure layout arithmetic in routelcd, and the live
 * panel driven through button clicks, mouse and key handlers. The panel tests build a fresh
 * PanelRig, change routes on the processor or through a control, and then read back the processor,
 * the rows and the layer's selectedRoute. A route set straight on the processor reaches the rows
 * once refresh(false) runs, so that call comes before reading or clicking them. Route, row and
 * source indices count from zero, while parameter IDs and spoken titles count from one.
 */
#include "PatchFixture.h"

using namespace patchtest;

namespace
{
// Line counts for the sixteen rows, all one, as the baseline that the geometry cases alter.
std::array<int, 16> oneLine()
{
    std::array<int, 16> lines {};
    lines.fill(1);
    return lines;
}

struct PanelRig : Rig
{
    // Starts from a closed view and opens it through the face's own call, so the panel is already
    // open when a test body begins.
    PanelRig()
    {
        face->routing = false;
        face->patchSetRoutingView(true);
    }
    RoutePanel& panel() { return *face->panel; }
    // triggerClick only posts the click as a message, so the message loop has to run before a test
    // can see its effect. The predicate never reports success, so the pump isn't cut short.
    void click(juce::Button& b)
    {
        b.triggerClick();
        murktest::pumpMessages(30, [] { return false; });
    }
    // Calls the handler directly instead of going through JUCE's dispatch, so a child component
    // under the point can't take the event. Points are in the panel's own coordinates.
    void pressPanel(juce::Point<float> p) { panel().mouseDown(mouseAt(panel(), p, p)); }
    void dragPanel(juce::Point<float> p, juce::Point<float> from) { panel().mouseDrag(mouseAt(panel(), p, from, true)); }
};
} // namespace

TEST(RouteListGeometry, RowsFitAndScrollByWholeRows)
{
    auto lines = oneLine();
    // Eleven one-line rows of 58 fit, which leaves 16 - 11 = 5 as the last useful first row.
    EXPECT_EQ(routelcd::visibleFrom(lines, 0), 11);
    EXPECT_EQ(routelcd::maxFirst(lines), 5);
    // Starting past the last row still gives 1, not 0.
    EXPECT_EQ(routelcd::visibleFrom(lines, 16), 1);
    // Near the end the count is limited by the rows that remain: 16 - 10 = 6.
    EXPECT_EQ(routelcd::visibleFrom(lines, 10), 6);
    EXPECT_FLOAT_EQ(routelcd::rowTop(lines, 0, 0), 70.0f);
    // A row scrolled off above the first one gets the top of the list, not a negative offset.
    EXPECT_FLOAT_EQ(routelcd::rowTop(lines, 2, 1), 70.0f);

    struct Page
    {
        int first, direction, expected;
    };
    // Paging stops at both ends: a page down from 0 would pass 5 and is held there, and a page up
    // from 3 stops at 0.
    for (const auto& c : { Page { 0, 1, 5 }, Page { 5, -1, 0 }, Page { 3, -1, 0 } })
        EXPECT_EQ(routelcd::firstAfterPage(lines, c.first, c.direction), c.expected);

    struct Show
    {
        int first, row, expected;
    };
    // Scrolls no further than needed. Row 2 lies above first row 5, so it becomes the first; row 7
    // is already in view, so nothing moves; row 11 is one below the eleven visible, so the list
    // moves by one. An index past the end, such as 99, is held to the last scroll position.
    for (const auto& c : { Show { 0, 15, 5 }, Show { 5, 2, 2 }, Show { 5, 7, 5 }, Show { 0, 11, 1 }, Show { 0, 99, 5 } })
        EXPECT_EQ(routelcd::firstShowing(lines, c.first, c.row), c.expected) << c.first << " " << c.row;

    // Two-line rows are 76 tall; three of them in the first eleven leave room for ten rows.
    lines[3] = 2;
    EXPECT_FLOAT_EQ(routelcd::rowTop(lines, 0, 4), 70.0f + 3 * 58.0f + 76.0f);
    // One tall row makes eleven rows 10 * 58 + 76 = 656 high, which still fits.
    EXPECT_EQ(routelcd::visibleFrom(lines, 0), 11);
    lines[4] = lines[5] = 2;
    // Three tall rows would make eleven rows 8 * 58 + 3 * 76 = 692 high, so only ten are shown.
    EXPECT_EQ(routelcd::visibleFrom(lines, 0), 10);
    lines.fill(2);
    EXPECT_EQ(routelcd::visibleFrom(lines, 0), 8);
    // With tall rows only eight fit, so the last first row is 16 - 8 = 8. The scroll limit
    // therefore depends on the line counts and can change when a route is renamed.
    EXPECT_EQ(routelcd::maxFirst(lines), 8);
}

TEST(RouteListGeometry, DepthSegmentsAndMeterSpans)
{
    // The expected values match the distance from the middle times eight, rounded to a whole
    // segment: 0.6 gives 0.8 and lights one, 0.55 gives 0.4 and lights none. Below the middle the
    // count is negative.
    const std::pair<double, int> segments[] = { { 1.0, 4 }, { 0.25, -2 }, { 0.55, 0 }, { 0.5, 0 }, { 0.0, -4 }, { 0.6, 1 } };
    for (const auto& [proportion, lit] : segments)
        EXPECT_EQ(routelcd::depthSegments(proportion), lit) << proportion;

    // The arguments act as base, depth and live source value. Reach is base plus depth, live is
    // base plus depth times the source value, and both are held to 0 to 1.
    auto span = routelcd::meterSpan(0.5f, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(span.reach, 1.0f);
    EXPECT_FLOAT_EQ(span.live, 1.0f);
    // Reach would be 1.3 and is held at 1, while live is 0.8 - 0.5 = 0.3.
    span = routelcd::meterSpan(0.8f, 0.5f, -1.0f);
    EXPECT_FLOAT_EQ(span.reach, 1.0f);
    EXPECT_NEAR(span.live, 0.3f, 1e-6f);
    // Both ends fall below zero here, 0.2 - 0.5 and 0.2 - 0.25, so both are held at 0.
    span = routelcd::meterSpan(0.2f, -0.5f, 0.5f);
    EXPECT_FLOAT_EQ(span.reach, 0.0f);
    EXPECT_FLOAT_EQ(span.live, 0.0f);
}

TEST(RoutePanel, SourceKeysStepThroughTheSources)
{
    struct Case
    {
        const char* what;
        velt::Route before;
        int direction;
        int source;
        int destination; // -1: the first the new source reaches
        float depth;
    };
    // Sources run from 0 (none) to 9 and wrap both ways. Leaving none gives the route a starting
    // depth of 0.25, and arriving at none zeroes destination and depth. Between two real sources
    // the depth stays, and the destination stays only if the new source reaches it: 73 survives
    // the step from 7 to 8 but not the one from 8 to 9.
    const Case cases[] = {
        { "empty, next", { 0, 0, 0.0f }, 1, 1, -1, 0.25f },
        { "empty, previous", { 0, 0, 0.0f }, -1, 9, -1, 0.25f },
        { "Mod 1, previous", { 1, 33, 0.5f }, -1, 0, 0, 0.0f },
        { "Random, next", { 9, 33, 0.5f }, 1, 0, 0, 0.0f },
        { "wheel to aftertouch on an effect knob", { 7, 73, 0.4f }, 1, 8, 73, 0.4f },
        { "aftertouch to random leaves the effect knob", { 8, 73, 0.4f }, 1, 9, -1, 0.4f },
        { "Velocity to Key keeps the knob", { 5, 34, -0.3f }, 1, 6, 34, -0.3f },
    };
    for (const auto& c : cases)
    {
        PanelRig rig;
        auto& p = *rig.processor;
        // The empty cases use route 3 as a new rig leaves it.
        if (c.before.source != 0)
            p.setRoute(2, c.before.source, c.before.destination, c.before.depth);
        rig.panel().refresh(false);
        rig.click(c.direction > 0 ? rig.panel().rows[2].sourceNext : rig.panel().rows[2].sourcePrev);
        const auto x = p.route(2);
        EXPECT_EQ(x.source, c.source) << c.what;
        const int destination = c.destination >= 0 ? c.destination : p.destinationsFor(c.source).front();
        EXPECT_EQ(x.destination, destination) << c.what;
        EXPECT_NEAR(x.depth, c.depth, 1e-5f) << c.what;
        EXPECT_EQ(rig.panel().rows[2].source.getText(), VeltspireProcessor::sourceName(c.source)) << c.what;
    }
}

TEST(RoutePanel, DestinationKeysWrapThroughWhatTheSourceReaches)
{
    PanelRig rig;
    auto& p = *rig.processor;
    const auto list = p.destinationsFor(5);
    // The wrap checks below rely on 98 being the last entry and 97 the one before it.
    ASSERT_EQ(list.back(), 98);
    p.setRoute(0, 5, 98, 0.3f);
    rig.panel().refresh(false);
    GestureLog log(p);
    auto& row = rig.panel().rows[0];
    rig.click(row.destinationNext);
    EXPECT_EQ(p.route(0).destination, list.front());
    rig.click(row.destinationPrev);
    EXPECT_EQ(p.route(0).destination, 98);
    rig.click(row.destinationPrev);
    EXPECT_EQ(p.route(0).destination, 97);
    // Each click is one host gesture on the destination parameter alone, and the depth is left as
    // it was.
    EXPECT_EQ(log.begun, std::vector<juce::String>({ "r1_dst", "r1_dst", "r1_dst" }));
    EXPECT_NEAR(p.route(0).depth, 0.3f, 1e-5f);
    EXPECT_EQ(row.destination.getText(), "Pitch");

    // A destination the module no longer has jumps to the first entry either way.
    p.setRoute(0, 5, 20, 0.3f);
    rig.panel().refresh(false);
    rig.click(row.destinationPrev);
    EXPECT_EQ(p.route(0).destination, list.front());
}

TEST(RoutePanel, RowsShowTheirRoutesAndFollowTheHost)
{
    PanelRig rig;
    auto& p = *rig.processor;
    auto& panel = rig.panel();
    auto& row = panel.rows[1];
    EXPECT_EQ(row.source.getText(), "None");
    EXPECT_EQ(row.destination.getText(), "-");
    // An empty route has nothing to scale or clear, but its source keys stay live because they are
    // the way to fill it.
    EXPECT_FALSE(row.depth.isEnabled());
    EXPECT_FALSE(row.clear.isEnabled());
    EXPECT_TRUE(row.sourceNext.isEnabled());
    EXPECT_EQ(row.number.getText(), "Route 2");
    EXPECT_EQ(row.sourcePrev.getTitle(), "Route 2 source, previous");
    EXPECT_EQ(row.destinationNext.getDescription(), "Chooses the next knob this route can move, ending with Pitch and Volume.");
    EXPECT_EQ(row.depth.getTitle(), "Route 2 depth");
    EXPECT_EQ(panel.lines[1], 1);

    p.setRoute(1, 5, filterKnob(1), 0.5f); // by the host
    panel.refresh(false);
    EXPECT_EQ(row.source.getText(), "Velocity");
    EXPECT_EQ(row.destination.getText(), "Filter 1 > Resonance");
    EXPECT_EQ(row.destination.getDescription(), p.routeText(1));
    EXPECT_TRUE(row.depth.isEnabled());
    EXPECT_EQ(row.depth.getValue(), 0.5);
    // "FILTER 1 RESONANCE" needs two lines at 170: the row grows and its depth moves 18 lower.
    EXPECT_EQ(panel.lines[1], 2);
    EXPECT_EQ(row.depth.getY(), juce::roundToInt(panel.rowTop(1) + 37.0f + 18.0f));
    EXPECT_EQ(row.destination.getHeight(), 34);
    // The row below starts after the tall height of 76, so one long name pushes down the rows
    // beneath it.
    EXPECT_EQ(panel.rows[2].sourcePrev.getY(), juce::roundToInt(panel.rowTop(1) + 76.0f + 1.0f));

    // A module the host swaps under the route: the tick's refresh renames it and marks it loose.
    p.swapModule(4, 0);
    panel.refresh(false);
    EXPECT_EQ(row.destination.getText(), "Filter 1 > knob 2 (loose)");
    EXPECT_EQ(row.destination.getDescription(), p.routeText(1));

    // Hidden rows are parked far above the panel, each at its own place.
    EXPECT_LT(panel.rows[15].depth.getBottom(), 0);
    EXPECT_NE(panel.rows[15].depth.getY(), panel.rows[14].depth.getY());
}

TEST(RoutePanel, SoftKeysActOnTheRouteTheKeyboardIsOn)
{
    PanelRig rig;
    auto& p = *rig.processor;
    auto& panel = rig.panel();
    // With no row focused and no cable picked, the soft keys fall back to the first route.
    EXPECT_EQ(panel.keyRoute(), 0);
    rig.click(panel.sourceKey);
    EXPECT_EQ(p.route(0).source, 1);
    const int before = p.route(0).destination;
    rig.click(panel.destinationKey);
    EXPECT_NE(p.route(0).destination, before);

    rig.layer().selectedRoute = 6;
    EXPECT_EQ(panel.keyRoute(), 6);
    // Keyboard focus outranks the picked cable: 6 is still selected here, yet the pick key acts on
    // 3.
    panel.keyboardRoute = 3;
    p.setRoute(3, 4, 97, 0.1f);
    panel.refresh(false);
    rig.click(panel.pickKey);
    EXPECT_EQ(rig.layer().selectedRoute, 3);
    rig.click(panel.pickKey);
    EXPECT_EQ(rig.layer().selectedRoute, -1);
    // Nothing is picked by now, so the clear key finds route 3 through keyboardRoute alone.
    rig.click(panel.clearKey);
    EXPECT_EQ(p.route(3).source, 0);
    EXPECT_EQ(panel.rows[3].source.getText(), "None");
    EXPECT_EQ(p.route(0).source, 1);

    rig.click(panel.closeKey);
    EXPECT_FALSE(rig.face->routing);
    EXPECT_FALSE(panel.open);
    EXPECT_FALSE(panel.isVisible());
    // Closing hands the focus back to the button that opens the view.
    EXPECT_EQ(rig.face->routesButtonFocused, 1);
}

TEST(RoutePanel, MeterDragsSetTheDepthAndRowClicksPick)
{
    PanelRig rig;
    auto& p = *rig.processor;
    auto& panel = rig.panel();
    p.setRoute(0, 5, 97, 0.0f);
    p.setRoute(1, 5, 98, 0.0f);
    panel.refresh(false);
    GestureLog log(p);
    const auto meter = panel.meterRect(0).getCentre();
    rig.pressPanel(meter);
    EXPECT_EQ(rig.layer().selectedRoute, 0);
    // A drag of 55 upwards gives a depth of 0.5, so a full depth takes 110. The drags of 400 below
    // run well past that and are held at 1 and -1.
    rig.dragPanel(meter - juce::Point<float>(0, 55), meter);
    EXPECT_NEAR(p.route(0).depth, 0.5f, 1e-4f);
    EXPECT_EQ(rig.face->said.back(), "VELOCITY TO PITCH +50%");
    rig.dragPanel(meter - juce::Point<float>(0, 400), meter);
    EXPECT_NEAR(p.route(0).depth, 1.0f, 1e-6f);
    rig.dragPanel(meter + juce::Point<float>(0, 400), meter);
    EXPECT_NEAR(p.route(0).depth, -1.0f, 1e-6f);
    // No mouse-up is sent, so each drag event must open and close its own gesture. The press alone
    // opens none.
    EXPECT_EQ(log.begun, std::vector<juce::String>({ "r1_amt", "r1_amt", "r1_amt" }));
    EXPECT_EQ(log.ended, 3);

    // A click on the row background toggles its cable; the meter always picks it.
    const auto background = panel.rowRect(1).getCentre().translated(40, 0);
    rig.pressPanel(background);
    EXPECT_EQ(rig.layer().selectedRoute, 1);
    rig.pressPanel(background);
    EXPECT_EQ(rig.layer().selectedRoute, -1);
    rig.pressPanel(panel.meterRect(1).getCentre());
    rig.pressPanel(panel.meterRect(1).getCentre());
    EXPECT_EQ(rig.layer().selectedRoute, 1);
    // An empty route's row does nothing.
    rig.pressPanel(panel.rowRect(5).getCentre());
    EXPECT_EQ(rig.layer().selectedRoute, 1);
}

TEST(RoutePanel, WheelPageKeysAndEscape)
{
    PanelRig rig;
    auto& panel = rig.panel();
    ASSERT_EQ(panel.maxFirst(), 5);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.0005f;
    const auto e = mouseAt(panel, { 100, 100 }, { 100, 100 });
    panel.mouseWheelMove(e, wheel);
    EXPECT_EQ(panel.first, 0);
    wheel.deltaY = -0.2f; // downwards: later routes
    panel.mouseWheelMove(e, wheel);
    // One wheel step moves by one whole row. The two upward steps that follow go from 1 to 0 and
    // then stay there.
    EXPECT_EQ(panel.first, 1);
    wheel.deltaY = 0.2f;
    panel.mouseWheelMove(e, wheel);
    panel.mouseWheelMove(e, wheel);
    EXPECT_EQ(panel.first, 0);

    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey)));
    EXPECT_EQ(panel.first, 5);
    // The key counts as handled even when the list can't move further, while a key the panel has
    // no use for returns false.
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey)));
    EXPECT_EQ(panel.first, 5);
    EXPECT_FALSE(panel.keyPressed(juce::KeyPress('a')));

    // Opening again keeps the scroll position; Escape leaves the routing view.
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(rig.face->routing);
    rig.face->patchSetRoutingView(true);
    EXPECT_EQ(panel.first, 5);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(6, 4, 286, 834));
}

TEST(RoutePanel, PaintsItsMetersAndRows)
{
    PanelRig rig;
    auto& p = *rig.processor;
    auto& panel = rig.panel();
    p.setRoute(0, 5, 97, 0.5f);
    panel.refresh(false);
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        juce::Graphics g(image);
        panel.paintEntireComponent(g, true);
    }
    // Route 1's meter: the span from the middle (Pitch's base 0.5) up by the depth, in its colour.
    const auto m = panel.meterRect(0);
    const auto colour = rig.layer().layout()[0].colour;
    // The span covers 0.5 to 1.0 of the height from the bottom, so 0.7 lies inside it and 0.2
    // below it.
    EXPECT_TRUE(colourNear(image, { m.getCentreX(), m.getBottom() - 0.7f * m.getHeight() }, 1.0f, colour, 10));
    EXPECT_FALSE(colourNear(image, { m.getCentreX(), m.getBottom() - 0.2f * m.getHeight() }, 0.0f, colour, 10));
}

TEST(RoutePanel, KeyboardFocusScrollsItsRowIntoViewAndTheValueBoxTypesInDots)
{
    PanelRig rig;
    // JUCE gives keyboard focus only to components that are showing, so the face has to be on the
    // desktop first.
    ASSERT_TRUE(murktest::showOnDesktop(*rig.face));
    auto& panel = rig.panel();
    auto& p = *rig.processor;
    panel.rows[14].sourceNext.grabKeyboardFocus();
    EXPECT_EQ(panel.keyboardRoute, 14);
    // Row 14 starts out hidden. With one-line rows eleven fit, so the first row becomes 4 and row
    // 14 is the last in view.
    EXPECT_EQ(panel.first, routelcd::firstShowing(panel.lines, 0, 14));
    EXPECT_GT(panel.first, 0);
    EXPECT_EQ(panel.keyRoute(), 14);

    p.setRoute(14, 5, 97, 0.25f);
    panel.refresh(false);
    routelcd::ValueLabel* box = nullptr;
    for (auto* child : panel.rows[14].depth.getChildren())
        if (auto* label = dynamic_cast<routelcd::ValueLabel*>(child))
            box = label;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getText(), p.apvts.getParameter("r15_amt")->getCurrentValueAsText());
    box->showEditor();
    auto* typing = box->getCurrentTextEditor();
    ASSERT_NE(typing, nullptr);
    // The editor holds the text and takes the keys but is fully transparent, because the box draws
    // the text itself.
    EXPECT_EQ(typing->getAlpha(), 0.0f);
    // The box paints the typed text itself (followed by the caret): more typed, more dots lit.
    auto litDots = [box, typing](const juce::String& typed)
    {
        typing->setText(typed, true);
        juce::Image image(juce::Image::ARGB, box->getWidth(), box->getHeight(), true);
        juce::Graphics g(image);
        box->paintEntireComponent(g, false);
        int lit = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                lit += image.getPixelAt(x, y).getAlpha() > 128 ? 1 : 0;
        return lit;
    };
    const int one = litDots("1");
    EXPECT_GT(one, 0);
    EXPECT_GT(litDots("1111"), one);
    // Typing moves the focus into the editor, which must not make the panel forget its row.
    EXPECT_EQ(panel.keyboardRoute, 14);
}

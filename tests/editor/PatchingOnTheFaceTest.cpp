// The patching views on the real face: routing view, cables made through the window, the tick
// following the host, the route list from the keyboard.
#include "FaceDriver.h"
#include "PatchFixture.h"
#include "editor/SlotView.h"

#include <functional>

using namespace facetest;

namespace
{
// A face at 100 % in a window with the keyboard focus, taking its turn with the other GUI tests.
struct PatchFace : Face
{
    PatchFace()
    {
        atScale(1.0f);
        shown = murktest::showOnDesktop(*editor);
    }
    bool shown = false;
};

// Route 6 from Velocity to Filter 1 Cutoff at +50 %, on a face in a window.
struct CutoffRouteFace : PatchFace
{
    CutoffRouteFace() { processor.setRoute(5, 5, 33, 0.5f); }
};

PatchHost::KnobSpot spotFor(VeltspireEditor& e, int destination)
{
    for (const auto& s : e.knobSpots())
        if (s.destination == destination)
            return s;
    ADD_FAILURE() << "no spot " << destination;
    return {};
}
} // namespace

TEST(PatchingOnTheFace, ACableDrawnThroughTheWindowBecomesARoute)
{
    PatchFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    e.setRoutingView(true);
    ASSERT_TRUE(e.cableLayer.isVisible());
    ASSERT_TRUE(e.routePanel.open);
    juce::Point<float> jack;
    ASSERT_TRUE(e.jackPoint(5, jack));
    const auto knob = spotFor(e, 33);

    HostRecord host(face.processor);
    press(e, jack);
    dragTo(e, jack + juce::Point<float>(0, -30));
    dragTo(e, knob.centre + juce::Point<float>(2, 2));
    release(e, knob.centre + juce::Point<float>(2, 2));

    const auto r = face.processor.route(0);
    EXPECT_EQ(r.source, 5);
    EXPECT_EQ(r.destination, 33);
    EXPECT_NEAR(r.depth, 0.5f, 1e-5f);
    EXPECT_EQ(host.begins, std::vector<int>({ face.index("r1_amt"), face.index("r1_dst"), face.index("r1_src") }));
    EXPECT_EQ(host.ends, host.begins);
    EXPECT_EQ(e.lcdText, e.routeLcdText(0));

    // The painted face shows the cable in its colour halfway along.
    const auto cables = e.cableLayer.layout();
    ASSERT_TRUE(cables[0].plugged);
    const auto path = cable::hangingPath(cables[0].jack.at, cables[0].jack.angle, cables[0].plug.at, cables[0].plug.angle,
                                         e.getUiScale(), (float) e.getHeight() - 6.0f * e.getUiScale());
    const auto image = face.snapshot();
    EXPECT_TRUE(patchtest::colourNear(image, path.getPointAlongPath(path.getLength() / 2.0f), 2.0f, cables[0].colour));

    // A tap on the jack pins its card; a click on the card's X through the window takes the cable out.
    press(e, jack);
    release(e, jack);
    auto& card = e.cableLayer.socketCard;
    ASSERT_TRUE(card.isVisible());
    ASSERT_EQ(card.rows.size(), 1u);
    host.clear();
    murktest::click(card.rows[0]->removeButton);
    murktest::pumpMessages(500, [&] { return ! card.isVisible(); });
    EXPECT_EQ(face.processor.route(0).source, 0);
    EXPECT_EQ(host.begins, std::vector<int>({ face.index("r1_src"), face.index("r1_amt"), face.index("r1_dst") }));
    EXPECT_FALSE(card.isVisible());
}

TEST(PatchingOnTheFace, TheTickFollowsRoutesTheHostChanges)
{
    PatchFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    e.setRoutingView(true);
    e.tick();
    const auto hash = e.cableLayer.liveHash;
    face.processor.setRoute(4, 1, 34, -0.5f); // automation or a state restore
    e.tick();
    EXPECT_NE(e.cableLayer.liveHash, hash);
    EXPECT_EQ(e.routePanel.rows[4].source.getText(), "Mod 1");
    EXPECT_TRUE(e.routePanel.rows[4].depth.isEnabled());
    EXPECT_NEAR(e.routePanel.rows[4].depth.getValue(), -0.5, 1e-5);

    // Only the meters follow a moving source; the layout is not redone.
    const auto settled = e.cableLayer.liveHash;
    face.processor.engine.sourceValues[1].store(0.75f, std::memory_order_relaxed);
    e.tick();
    EXPECT_EQ(e.cableLayer.liveHash, settled);
    EXPECT_FLOAT_EQ(e.cableLayer.meterShown[4], 0.75f);
}

TEST(PatchingOnTheFace, TheRouteListWorksFromTheKeyboard)
{
    PatchFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    e.setRoutingView(true);
    auto& row = e.routePanel.rows[0];
    ASSERT_TRUE(row.sourceNext.hasKeyboardFocus(false));
    EXPECT_TRUE(murktest::pressKey(juce::KeyPress(juce::KeyPress::returnKey)));
    murktest::pumpMessages(200, [&] { return face.processor.route(0).source != 0; });
    EXPECT_EQ(face.processor.route(0).source, 1);
    EXPECT_NEAR(face.processor.route(0).depth, 0.25f, 1e-5f);
    e.tick();
    EXPECT_EQ(e.routePanel.keyboardRoute, 0);

    // The depth takes the arrow keys, each step one host gesture.
    row.depth.grabKeyboardFocus();
    HostRecord host(face.processor);
    EXPECT_TRUE(murktest::pressKey(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_GT(face.processor.route(0).depth, 0.25f);
    EXPECT_EQ(host.begins, std::vector<int>({ face.index("r1_amt") }));
    EXPECT_EQ(host.ends, host.begins);

    // Escape inside the list leaves the routing view and gives the focus to the Routes button.
    EXPECT_TRUE(murktest::pressKey(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(e.routingView);
    EXPECT_FALSE(e.cableLayer.isVisible());
    EXPECT_TRUE(e.routesButton.hasKeyboardFocus(false));
}

TEST(PatchingOnTheFace, EscapeCancelsADragThenClosesTheCard)
{
    PatchFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    face.processor.setRoute(0, 5, 33, 0.5f);
    e.setRoutingView(true);
    juce::Point<float> jack;
    ASSERT_TRUE(e.jackPoint(5, jack));
    press(e, jack);
    dragTo(e, jack + juce::Point<float>(40, -60));
    ASSERT_EQ(e.cableLayer.state, CableLayer::NewCable);
    EXPECT_TRUE(e.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(e.cableLayer.state, CableLayer::Idle);
    release(e, jack + juce::Point<float>(40, -60));
    EXPECT_EQ(face.processor.route(1).source, 0);

    // A tap on the jack pins its card; Escape closes the card before the routing view.
    press(e, jack);
    release(e, jack);
    ASSERT_TRUE(e.cableLayer.socketCard.isVisible());
    EXPECT_TRUE(e.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(e.cableLayer.socketCard.isVisible());
    EXPECT_TRUE(e.routingView);
}

namespace
{
// A see-through child over the whole face that notes every region the window paints, and whether
// any paint reached outside the allowed areas.
struct RepaintLog : juce::Component
{
    RepaintLog() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics& g) override
    {
        painted.add(g.getClipBounds());
        for (const auto& r : outside)
            if (g.clipRegionIntersects(r))
                strayed = true;
        for (const auto& r : wanted)
            if (g.clipRegionIntersects(r))
                reached = true;
    }
    void allow(const juce::RectangleList<int>& areas)
    {
        outside = juce::RectangleList<int>(getLocalBounds());
        outside.subtract(areas);
    }
    juce::RectangleList<int> painted, outside, wanted;
    bool strayed = false, reached = false;
};
} // namespace

TEST(PatchingOnTheFace, MovingSourcesRepaintOnlyTheirMeters)
{
    PatchFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    auto& p = face.processor;
    for (int r = 0; r < 16; ++r)
        p.setRoute(r, 1 + r % 9, r < 8 ? r + 1 : 33 + r % 5, 0.3f);
    e.setRoutingView(true);
    RepaintLog log;
    e.addAndMakeVisible(log);
    log.setBounds(e.getLocalBounds());
    // The yimble sways at every frame, but under the route panel: nothing of it is repainted.
    auto tickAndPaint = [&] {
        log.strayed = false;
        e.tick();
        murktest::pumpMessages(150);
        const auto painted = log.strayed ? log.painted.getBounds() : juce::Rectangle<int>();
        log.painted.clear();
        return painted;
    };
    // Other test programs' windows on the same display can expose the whole window now and
    // then: each check passes when one of a few ticks shows it.
    auto anyOf = [](const std::function<bool()>& check)
    {
        for (int attempt = 0; attempt < 4; ++attempt)
            if (check())
                return true;
        return false;
    };
    tickAndPaint();
    EXPECT_TRUE(anyOf([&] { return tickAndPaint().isEmpty(); })) << "sixteen still cables and still sources paint nothing";

    juce::Rectangle<float> meters;
    for (int r = 0; r < 16; ++r)
        if (e.routePanel.meterRect(r).getY() > 0.0f)
            meters = meters.isEmpty() ? e.routePanel.meterRect(r) : meters.getUnion(e.routePanel.meterRect(r));
    const auto column = (meters + e.routePanel.getPosition().toFloat()).expanded(2.0f).getSmallestIntegerContainer();
    log.allow(juce::RectangleList<int>(column));
    log.wanted = juce::RectangleList<int>(column);
    float value = 0.0f;
    juce::Rectangle<int> painted;
    EXPECT_TRUE(anyOf([&] {
        value += 0.1f;
        for (int s = 1; s <= 9; ++s)
            p.engine.sourceValues[s].store(value * (float) s / 9.0f, std::memory_order_relaxed);
        log.strayed = log.reached = false;
        e.tick();
        murktest::pumpMessages(150);
        painted = log.painted.getBounds();
        log.painted.clear();
        return log.reached && !log.strayed;
    })) << painted.toString() << " outside " << column.toString();
    e.removeChildComponent(&log);
}

// The views hand over to each other: a cable drag runs the drag veil, a zoom takes the cables and
// the route list away, and the parts drawer closes the preset drawer.
TEST(PatchingOnTheFace, ZoomDrawersAndCableDragsHandOver)
{
    PatchFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    e.setRoutingView(true);
    juce::Point<float> jack;
    ASSERT_TRUE(e.jackPoint(5, jack));
    press(e, jack);
    dragTo(e, jack + juce::Point<float>(0, -40));
    EXPECT_TRUE(e.dragVeil.isVisible()) << "a cable drag dims the face";
    EXPECT_EQ(e.cableDragSource, 5);
    release(e, jack + juce::Point<float>(0, -40));
    EXPECT_FALSE(e.dragVeil.isVisible());
    EXPECT_EQ(e.cableDragSource, -1);

    ASSERT_TRUE(e.cableLayer.isVisible());
    ASSERT_TRUE(e.routePanel.isVisible());
    e.zoomSlot(0);
    ASSERT_EQ(e.zoomedSlot, 0);
    EXPECT_FALSE(e.routingView);
    EXPECT_FALSE(e.cableLayer.isVisible());
    EXPECT_FALSE(e.routePanel.isVisible());
    e.closeZoom();
    EXPECT_FALSE(e.cableLayer.isVisible()) << "the cables show again only in routing view";

    e.openPresets();
    ASSERT_TRUE(e.presetDrawer.isOpen);
    face.processor.apvts.getParameter("s2_type")->setValueNotifyingHost(0.0f);
    e.slotViews[1]->refresh(false);
    e.openDrawer(1);
    EXPECT_TRUE(e.partsDrawer.isOpen());
    EXPECT_FALSE(e.presetDrawer.isOpen);
}

// Route 1 Velocity to Pitch, route 6 Velocity to Filter 1 Cutoff: the soft keys act on the cable
// clicked on the face or the row clicked in the list, not on the row the list focused on opening.
TEST(PatchingOnTheFace, TheSoftKeysActOnTheClickedCableOrRow)
{
    struct Case
    {
        const char* what;
        bool rowClick; // else a click on the cable's plug
        juce::TextButton RoutePanel::*key;
        std::function<void(VeltspireEditor&, VeltspireProcessor&)> check;
    };
    const Case cases[] = {
        { "CLEAR", false, &RoutePanel::clearKey,
          [](VeltspireEditor&, VeltspireProcessor& p) { EXPECT_EQ(p.route(5).source, 0); } },
        { "SRC", false, &RoutePanel::sourceKey,
          [](VeltspireEditor&, VeltspireProcessor& p) { EXPECT_EQ(p.route(5).source, 6); } },
        { "DEST", false, &RoutePanel::destinationKey,
          [](VeltspireEditor&, VeltspireProcessor& p) { EXPECT_NE(p.route(5).destination, 33); } },
        { "DEPTH", false, &RoutePanel::depthKey,
          [](VeltspireEditor& e, VeltspireProcessor&) { EXPECT_TRUE(e.routePanel.rows[5].depth.hasKeyboardFocus(true)); } },
        { "PICK lets the picked cable go", false, &RoutePanel::pickKey,
          [](VeltspireEditor& e, VeltspireProcessor&) { EXPECT_EQ(e.cableLayer.selectedRoute, -1); } },
        { "CLEAR after a click on the row", true, &RoutePanel::clearKey,
          [](VeltspireEditor&, VeltspireProcessor& p) { EXPECT_EQ(p.route(5).source, 0); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CutoffRouteFace face;
        ASSERT_TRUE(face.shown);
        auto& e = *face.editor;
        auto& p = face.processor;
        p.setRoute(0, 5, 97, 0.5f);
        murktest::click(e.routesButton);
        ASSERT_TRUE(e.routingView);
        if (c.rowClick)
        {
            murktest::click(e.routePanel, e.routePanel.rowRect(5).getCentre().translated(40.0f, 0.0f));
        }
        else
        {
            juce::Point<float> plug;
            float size = 0.0f;
            ASSERT_TRUE(e.cableLayer.plugOf(5, plug, size));
            press(e, plug);
            release(e, plug);
            EXPECT_EQ(e.lcdText, "VELOCITY TO FILTER 1 CUTOFF +50%");
        }
        EXPECT_EQ(e.cableLayer.selectedRoute, 5);
        murktest::click(e.routePanel.*c.key);
        murktest::pumpMessages(100);
        c.check(e, p);
        const auto first = p.route(0);
        EXPECT_EQ(first.source, 5);
        EXPECT_EQ(first.destination, 97);
        EXPECT_NEAR(first.depth, 0.5f, 1e-5f);
    }
}

// Clearing a row from the keyboard keeps the focus on that row: the next Return gives it a source
// again instead of leaving the routing view for the preset drawer.
TEST(PatchingOnTheFace, ClearingARowKeepsTheFocusOnIt)
{
    struct Case
    {
        const char* what;
        bool softKey; // the focus on the row's depth and a click on CLEAR, else Return on its X
    };
    for (const auto& c : { Case { "the row's X", false }, Case { "CLEAR with the depth focused", true } })
    {
        SCOPED_TRACE(c.what);
        CutoffRouteFace face;
        ASSERT_TRUE(face.shown);
        auto& e = *face.editor;
        auto& p = face.processor;
        e.setRoutingView(true);
        auto& row = e.routePanel.rows[5];
        if (c.softKey)
        {
            row.depth.grabKeyboardFocus();
            murktest::click(e.routePanel.clearKey);
        }
        else
        {
            row.clear.grabKeyboardFocus();
            ASSERT_TRUE(row.clear.hasKeyboardFocus(false));
            EXPECT_TRUE(murktest::pressKey(juce::KeyPress(juce::KeyPress::returnKey)));
        }
        murktest::pumpMessages(200, [&] { return p.route(5).source == 0; });
        ASSERT_EQ(p.route(5).source, 0);
        EXPECT_TRUE(row.sourceNext.hasKeyboardFocus(false));
        EXPECT_EQ(e.routePanel.keyRoute(), 5);

        EXPECT_TRUE(murktest::pressKey(juce::KeyPress(juce::KeyPress::returnKey)));
        murktest::pumpMessages(200, [&] { return p.route(5).source != 0; });
        EXPECT_EQ(p.route(5).source, 1);
        EXPECT_TRUE(e.routingView);
        EXPECT_FALSE(e.presetDrawer.isOpen);
    }
}

// Tab walks the list row by row; the soft keys follow the row the keyboard reached last.
TEST(PatchingOnTheFace, TheSoftKeysFollowTheRowTabbedTo)
{
    PatchFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    auto& p = face.processor;
    murktest::click(e.routesButton);
    ASSERT_TRUE(e.routePanel.rows[0].sourceNext.hasKeyboardFocus(false));
    // Empty rows offer only their source keys: three Tabs go to row 3's "<".
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(murktest::pressKey(juce::KeyPress(juce::KeyPress::tabKey)));
    ASSERT_TRUE(e.routePanel.rows[2].sourcePrev.hasKeyboardFocus(false));
    murktest::click(e.routePanel.sourceKey);
    EXPECT_EQ(p.route(2).source, 1);
    EXPECT_EQ(p.route(0).source, 0);
}

// The Routes button's help names the ways this face sets a cable's depth, and they work: the depth
// bar on the card of the socket under the pointer, and the route list.
TEST(PatchingOnTheFace, TheRoutesHelpNamesTheDepthGesturesOfTheFace)
{
    CutoffRouteFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    auto& p = face.processor;
    const auto help = e.routesButton.getHelpText();
    EXPECT_FALSE(help.contains("ring")) << help;
    EXPECT_TRUE(help.contains("point at a socket or a jack and drag the depth bar on the card it opens")) << help;
    EXPECT_TRUE(help.contains("or set the depth in the route list")) << help;

    murktest::click(e.routesButton);
    juce::Point<float> plug;
    float size = 0.0f;
    ASSERT_TRUE(e.cableLayer.plugOf(5, plug, size));
    release(e, plug); // the pointer moves onto the socket
    auto& card = e.cableLayer.socketCard;
    ASSERT_TRUE(card.isVisible());
    ASSERT_EQ(card.rows.size(), 1u);
    auto& bar = card.rows[0]->bar;
    press(bar, middle(bar));
    dragTo(bar, middle(bar).translated(10.0f, 0.0f));
    dragTo(bar, { (float) bar.getWidth() - 1.0f, middle(bar).y });
    release(bar, { (float) bar.getWidth() - 1.0f, middle(bar).y });
    EXPECT_GT(p.route(5).depth, 0.6f);

    auto& depth = e.routePanel.rows[5].depth;
    depth.grabKeyboardFocus();
    const float before = p.route(5).depth;
    EXPECT_TRUE(murktest::pressKey(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_LT(p.route(5).depth, before);
}

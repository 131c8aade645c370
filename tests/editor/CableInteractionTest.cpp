/*
 * Drives the cable layer with simulated presses, moves and releases on a Rig, then checks the
 * processor's routes, the face's status text, the announcements and the layer's own state. The
 * press decides the path: a jack starts a new cable, a knob with one plug picks that plug up, and
 * a knob with several opens a fan from which one can be lifted. Dropping the cable changes the
 * routes; a tap, a hover or a cancelled drag leaves them alone. Routes are set up before a
 * GestureLog is created, so the log holds only what the pointer caused. Route indices count from 0
 * but parameter ids from 1, so route 0 is r1_src, r1_amt and r1_dst.
 */
#include "PatchFixture.h"

using namespace patchtest;

namespace
{
using Ids = std::vector<juce::String>;

velt::Route routeOf(VeltspireProcessor& p, int r)
{
    return p.route(r);
}

// Source and destination must match exactly, the depth within 0.0001. The checks are EXPECTs, so
// one wrong field does not hide the others.
void expectRoute(VeltspireProcessor& p, int r, int source, int destination, float depth)
{
    const auto x = routeOf(p, r);
    EXPECT_EQ(x.source, source) << "route " << r;
    EXPECT_EQ(x.destination, destination) << "route " << r;
    EXPECT_NEAR(x.depth, depth, 1e-4f) << "route " << r;
}
} // namespace

TEST(CableInteraction, DrawingFromAJackAddsARouteInThreeGestures)
{
    Rig rig;
    GestureLog log(*rig.processor);
    rig.press(jackOf(5));
    EXPECT_EQ(rig.layer().state, CableLayer::NewCable);
    EXPECT_EQ(rig.face->said.back(), "VELOCITY CABLE");
    EXPECT_EQ(rig.face->dragsBegun, std::vector<int>({ 5 }));
    rig.drag(jackOf(5) + juce::Point<float>(0, -40));
    // The drop is about 7.2 px off the knob's centre (6 across, 4 down), so it need not be exact
    // to land.
    rig.drag(filterKnobCentre(2) + juce::Point<float>(6, 4));
    rig.release(filterKnobCentre(2) + juce::Point<float>(6, 4));

    expectRoute(*rig.processor, 0, 5, filterKnob(2), 0.5f);
    // A new cable gets its source last, while removing one clears the source first (see the
    // carried plugs below). The log compares the order as well as the ids.
    EXPECT_EQ(log.begun, Ids({ "r1_amt", "r1_dst", "r1_src" }));
    EXPECT_EQ(log.ended, 3);
    EXPECT_EQ(log.changesOutside, 0);
    EXPECT_EQ(rig.face->said.back(), rig.face->patchRouteText(0));
    EXPECT_EQ(rig.face->said.back(), "VELOCITY TO FILTER 1 MODE +50%");
    EXPECT_EQ(rig.face->dragsEnded, 1);
    EXPECT_EQ(rig.layer().state, CableLayer::Idle);
}

TEST(CableInteraction, NewCablesThatFindNoPlace)
{
    struct Case
    {
        const char* what;
        // Whether all 16 routes are taken before the drag starts.
        bool fill;
        juce::Point<float> drop;
        const char* lastSaid;
    };
    const Case cases[] = {
        { "away from every knob", false, { 900, 100 }, "VELOCITY CABLE" },
        { "all routes taken", true, filterKnobCentre(0), "ALL 16 CABLES USED" },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        auto& p = *rig.processor;
        // Source 4 is not the dragged jack 5, so no filled route already joins that jack to the
        // knob, and the refusal can only come from the lack of a free route.
        if (c.fill)
            for (int r = 0; r < 16; ++r)
                p.setRoute(r, 4, r + 1, 0.1f);
        // Copied before the drag, so the loop below can show that neither a missed drop nor a
        // refused one replaced the source of a route.
        std::array<velt::Route, 16> before {};
        for (int r = 0; r < 16; ++r)
            before[(size_t) r] = p.route(r);
        GestureLog log(p);
        rig.dragFromTo(jackOf(5), c.drop);
        EXPECT_TRUE(log.begun.empty()) << c.what;
        for (int r = 0; r < 16; ++r)
            EXPECT_EQ(p.route(r).source, before[(size_t) r].source) << c.what;
        // A missed drop says nothing new: the last text is still the one from the press on the
        // jack.
        EXPECT_EQ(rig.face->said.back(), c.lastSaid) << c.what;
        EXPECT_EQ(rig.face->dragsEnded, 1) << c.what;
        // Only a refusal is announced; a cable dropped nowhere goes silently.
        EXPECT_EQ(rig.heard.size(), c.fill ? 1u : 0u) << c.what;
        if (c.fill && ! rig.heard.empty())
        {
            EXPECT_EQ(rig.heard.back(), std::make_pair(juce::String("ALL 16 CABLES USED"), vsface::Priority::medium));
        }
    }
}

TEST(CableInteraction, CarriedPlugsMoveMergeStayOrComeOut)
{
    struct Case
    {
        const char* what;
        juce::Point<float> drop;
        // Parameter ids in the order their gestures must begin.
        Ids gestures;
        // Route 0 and route 1 afterwards (source, destination, depth).
        velt::Route first, second;
        int saidRoute; // -1: "CABLE REMOVED"
    };
    // Route 0 is carried in each case, and route 1 must keep its knob and its depth of 0.7.
    // Dropping on route 1's knob would give two cables with the same source and destination, so
    // route 0 is cleared to { 0, 0, 0 } and the text names route 1; the depths are not added to
    // 1.0. Dropping a plug back on its own knob still makes one destination gesture, with the
    // values unchanged.
    const Case cases[] = {
        { "to a free knob", filterKnobCentre(3), { "r1_dst" }, { 5, filterKnob(3), 0.3f }, { 5, filterKnob(1), 0.7f }, 0 },
        { "onto its own knob", filterKnobCentre(0) + juce::Point<float>(5, 0), { "r1_dst" }, { 5, filterKnob(0), 0.3f }, { 5, filterKnob(1), 0.7f }, 0 },
        { "onto a knob with the same source", filterKnobCentre(1), { "r1_src", "r1_amt", "r1_dst" }, { 0, 0, 0.0f },
          { 5, filterKnob(1), 0.7f }, 1 },
        { "off every knob", { 900, 120 }, { "r1_src", "r1_amt", "r1_dst" }, { 0, 0, 0.0f }, { 5, filterKnob(1), 0.7f }, -1 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        auto& p = *rig.processor;
        p.setRoute(0, 5, filterKnob(0), 0.3f);
        p.setRoute(1, 5, filterKnob(1), 0.7f);
        GestureLog log(p);
        rig.press(filterKnobCentre(0));
        EXPECT_EQ(rig.layer().state, CableLayer::MovePlug) << c.what;
        EXPECT_EQ(rig.layer().movingRoute, 0) << c.what;
        EXPECT_EQ(rig.face->said.back(), "VELOCITY TO FILTER 1 CUTOFF +30%") << c.what;
        // The detour takes the plug well away first. The own-knob case ends only 5 px from the
        // press, and a press released close by selects the cable instead, as the click test below
        // shows with 2 px.
        rig.drag({ 700, 300 });
        rig.drag(c.drop);
        rig.release(c.drop);
        EXPECT_EQ(log.begun, c.gestures) << c.what;
        EXPECT_EQ(log.ended, (int) c.gestures.size()) << c.what;
        expectRoute(p, 0, c.first.source, c.first.destination, c.first.depth);
        expectRoute(p, 1, c.second.source, c.second.destination, c.second.depth);
        EXPECT_EQ(rig.face->said.back(), c.saidRoute < 0 ? juce::String("CABLE REMOVED") : rig.face->patchRouteText(c.saidRoute))
            << c.what;
        EXPECT_EQ(rig.layer().state, CableLayer::Idle);
        EXPECT_EQ(rig.layer().movingRoute, -1);
    }
}

TEST(CableInteraction, ClickingAPlugSelectsItsCableAndScrollsTheList)
{
    Rig rig;
    auto& p = *rig.processor;
    p.setRoute(15, 5, filterKnob(4), -0.25f);
    rig.face->panel->openPanel();
    ASSERT_EQ(rig.face->panel->first, 0);
    GestureLog log(p);
    const auto at = filterKnobCentre(4) + juce::Point<float>(1, 1);
    rig.press(at);
    // Released 2 px from the press, this still counts as a click and not as a carried plug.
    rig.release(at + juce::Point<float>(2, 0));
    EXPECT_EQ(rig.layer().selectedRoute, 15);
    EXPECT_EQ(rig.layer().highlightedRoute(), 15);
    EXPECT_EQ(rig.face->said.back(), "VELOCITY TO FILTER 1 DRIVE -25%");
    // Selecting the last of the 16 routes moves the open list's first row from 0 to 5.
    EXPECT_EQ(rig.face->panel->first, 5);
    rig.press(at);
    rig.release(at);
    // A second click on the same plug clears the selection. Neither click may begin a gesture,
    // since selecting is no edit.
    EXPECT_EQ(rig.layer().selectedRoute, -1);
    EXPECT_TRUE(log.begun.empty());
    expectRoute(p, 15, 5, filterKnob(4), -0.25f);
}

TEST(CableInteraction, TappingAJackPinsAndClosesItsCard)
{
    Rig rig;
    auto& p = *rig.processor;
    p.setRoute(0, 5, filterKnob(0), 0.5f);
    p.setRoute(1, 5, filterKnob(1), 0.5f);
    auto& card = rig.layer().socketCard;
    rig.press(jackOf(5));
    rig.release(jackOf(5));
    EXPECT_TRUE(card.isVisible());
    EXPECT_TRUE(card.pinned);
    EXPECT_TRUE(card.fromJack);
    EXPECT_EQ(card.routes, std::vector<int>({ 0, 1 }));
    // The card numbers cables from 1, so route 0 reads as cable 1, and a depth of 0.5 as +50%.
    EXPECT_EQ(card.text(), "Velocity out: 2 cables: cable 1 to Filter 1 > Cutoff, +50%; cable 2 to Filter 1 > Resonance, +50%");
    rig.press(jackOf(5));
    rig.release(jackOf(5));
    EXPECT_FALSE(card.isVisible());

    // A jack without cables has no socket: nothing opens.
    rig.press(jackOf(6));
    rig.release(jackOf(6));
    EXPECT_FALSE(card.isVisible());
    // A tap also counts as a drag that ended: three presses and releases give three, even the one
    // on the jack without cables.
    EXPECT_EQ(rig.face->dragsEnded, 3);
}

TEST(CableInteraction, CancelInTheMiddleOfADragLeavesTheRoutes)
{
    Rig rig;
    auto& p = *rig.processor;
    p.setRoute(0, 5, filterKnob(0), 0.3f);
    GestureLog log(p);
    // Cancels a new cable from the jack first, then the carried plug of route 0. Knob 3 is free,
    // so without the cancel either drop would have changed a route.
    for (auto from : { jackOf(5), filterKnobCentre(0) })
    {
        rig.press(from);
        rig.drag(filterKnobCentre(3));
        rig.layer().cancel();
        EXPECT_EQ(rig.layer().state, CableLayer::Idle);
        // The button is still down when the drag is cancelled, so its release comes afterwards. It
        // must neither drop the cable nor end the drag again: two rounds give a dragsEnded of 2.
        rig.release(filterKnobCentre(3));
    }
    EXPECT_TRUE(log.begun.empty());
    expectRoute(p, 0, 5, filterKnob(0), 0.3f);
    EXPECT_EQ(rig.face->dragsEnded, 2);
}

TEST(CableInteraction, HoverHighlightsSinglePlugsAndOpensCards)
{
    Rig rig;
    auto& p = *rig.processor;
    p.setRoute(0, 5, filterKnob(0), 0.5f);
    p.setRoute(1, 1, filterKnob(1), 0.5f);
    p.setRoute(2, 5, filterKnob(1), 0.5f);
    auto& layer = rig.layer();
    rig.move(filterKnobCentre(0));
    EXPECT_EQ(layer.hoverRoute, 0);
    EXPECT_EQ(rig.face->said.back(), rig.face->patchRouteText(0));
    EXPECT_TRUE(layer.socketCard.isVisible());
    EXPECT_FALSE(layer.socketCard.pinned);

    // A stacked socket never sets a hover route, but shows its card.
    rig.move(filterKnobCentre(1));
    EXPECT_EQ(layer.hoverRoute, -1);
    EXPECT_EQ(layer.socketCard.routes, std::vector<int>({ 1, 2 }));

    // Away from every socket: the hover card closes 250 ms later.
    rig.move({ 900, 100 });
    // Checks only that the closing timer has started, so the test need not wait for it.
    EXPECT_TRUE(layer.socketCard.isTimerRunning());
}

TEST(CableInteraction, FanLiftsAPlugAfterOneSecondOnIt)
{
    Rig rig;
    auto& p = *rig.processor;
    p.setRoute(0, 5, filterKnob(0), 0.5f);
    p.setRoute(1, 1, filterKnob(0), -0.5f);
    double t = 1000.0;
    auto& layer = rig.layer();
    // The layer reads its time, in milliseconds, from t, so the test moves the clock by changing t
    // and calls the timer's callback itself instead of waiting.
    layer.clock = [&t] { return t; };
    GestureLog log(p);

    rig.press(filterKnobCentre(0));
    ASSERT_EQ(layer.state, CableLayer::FanOpen);
    EXPECT_EQ(layer.fanRoutes, std::vector<int>({ 0, 1 }));
    ASSERT_FALSE(rig.heard.empty());
    EXPECT_EQ(rig.heard.back().first,
              "Cables fanned out: plug 1, cable from Velocity; plug 2, cable from Mod 1. Drag one to another input.");
    EXPECT_EQ(rig.heard.back().second, vsface::Priority::low);
    // The positions follow the order of fanRoutes: at[0] is the plug of route 0, at[1] that of
    // route 1.
    const auto at = layer.fanPositions(filterKnobCentre(0), 2);

    // Resting on plug 2 for 0.999 s: armed, not taken.
    rig.drag(at[1] + juce::Point<float>(2, 0));
    EXPECT_EQ(layer.armedRoute, 1);
    EXPECT_EQ(layer.fanHover, 1);
    t += 999.0;
    layer.armTimer.timerCallback();
    EXPECT_EQ(layer.state, CableLayer::FanOpen);
    EXPECT_NEAR(layer.fanArmProgress(), 0.999f, 1e-4f);

    // Sliding onto plug 1 restarts the count.
    rig.drag(at[0]);
    EXPECT_EQ(layer.armedRoute, 0);
    EXPECT_EQ(layer.fanArmProgress(), 0.0f);
    // The clock now stands 1999 ms after the press but only 1000 ms after the slide onto plug 1,
    // and that second is what lifts it.
    t += 1000.0;
    layer.armTimer.timerCallback();
    EXPECT_EQ(layer.state, CableLayer::MovePlug);
    EXPECT_EQ(layer.movingRoute, 0);
    EXPECT_FALSE(layer.armTimer.isTimerRunning());
    EXPECT_EQ(rig.face->said.back(), rig.face->patchRouteText(0));

    // Released away from every accepting knob: the lifted cable comes out.
    rig.drag({ 900, 120 });
    rig.release({ 900, 120 });
    EXPECT_EQ(rig.face->said.back(), "CABLE REMOVED");
    EXPECT_EQ(log.begun, Ids({ "r1_src", "r1_amt", "r1_dst" }));
    // Only the lifted cable is removed; the other one in the same socket keeps its source, knob
    // and depth.
    expectRoute(p, 1, 1, filterKnob(0), -0.5f);
}

TEST(CableInteraction, FanHighlightAndEarlyRelease)
{
    Rig rig;
    auto& p = *rig.processor;
    p.setRoute(0, 5, filterKnob(0), 0.5f);
    p.setRoute(1, 1, filterKnob(0), -0.5f);
    double t = 0.0;
    auto& layer = rig.layer();
    layer.clock = [&t] { return t; };
    GestureLog log(p);
    rig.press(filterKnobCentre(0));
    const auto at = layer.fanPositions(filterKnobCentre(0), 2);

    // Between the plugs and beyond 12.04 of both: the nearer is highlighted, not armed.
    rig.drag(at[1] + juce::Point<float>(14, 0));
    EXPECT_EQ(layer.fanHover, 1);
    EXPECT_EQ(layer.armedRoute, -1);
    // Back on the socket: no highlight.
    rig.drag(filterKnobCentre(0) + juce::Point<float>(1, 1));
    EXPECT_EQ(layer.fanHover, -1);
    EXPECT_EQ(layer.highlightedRoute(), -1);

    // Armed but released before a second: the fan closes and no route changes.
    rig.drag(at[0]);
    // Half of the second needed, so the release finds the plug armed but not lifted.
    t += 500.0;
    rig.release(at[0]);
    EXPECT_EQ(layer.state, CableLayer::Idle);
    EXPECT_TRUE(layer.fanRoutes.empty());
    EXPECT_FALSE(layer.armTimer.isTimerRunning());
    EXPECT_TRUE(log.begun.empty());
}

TEST(CableInteraction, WhatLiesUnderThePointer)
{
    Rig rig;
    auto& p = *rig.processor;
    p.setRoute(0, 5, filterKnob(0), 0.5f);
    auto& layer = rig.layer();
    struct Case
    {
        juce::Point<float> at;
        CableLayer::Hit::Kind kind;
        // The source number for a plug or a jack; 0 in the cases for a bare knob or for nothing.
        int code;
        int route;
    };
    // The offsets lie on both sides of each reach: a plug is hit at 10 px because 8.6 + 1.5 =
    // 10.1, while a knob without a plug is hit at 12.5 px and missed at 14.
    const Case cases[] = {
        { filterKnobCentre(0) + juce::Point<float>(10, 0), CableLayer::Hit::Plug, 5, 0 }, // within 8.6 + 1.5
        { jackOf(5) + juce::Point<float>(0, 14), CableLayer::Hit::Jack, 5, -1 },
        { filterKnobCentre(2) + juce::Point<float>(12.5f, 0), CableLayer::Hit::Target, 0, -1 }, // radius + 3
        { filterKnobCentre(2) + juce::Point<float>(14, 0), CableLayer::Hit::Nothing, 0, -1 },
        { { 1223, 231 + 12.5f }, CableLayer::Hit::Target, 0, -1 }, // frame socket: its radius only
        { { 1223, 231 + 14 }, CableLayer::Hit::Nothing, 0, -1 },
    };
    for (const auto& c : cases)
    {
        const auto hit = layer.hitAt(c.at);
        EXPECT_EQ(hit.kind, c.kind) << c.at.toString();
        EXPECT_EQ(hit.code, c.code) << c.at.toString();
        EXPECT_EQ(hit.route, c.route) << c.at.toString();
        // hitTest takes whole pixels, so a y of 243.5 is rounded first and must still agree with
        // hitAt. JUCE hands clicks to the components beneath where hitTest is false, so a mismatch
        // would swallow clicks or lose them.
        EXPECT_EQ(layer.hitTest(juce::roundToInt(c.at.x), juce::roundToInt(c.at.y)), c.kind != CableLayer::Hit::Nothing);
    }
    // A press on a knob without a plug starts nothing.
    rig.press(filterKnobCentre(2));
    EXPECT_EQ(layer.state, CableLayer::Idle);
    // While the face is zoomed the layer finds nothing, even at the centre of a jack.
    rig.face->zoomed = true;
    EXPECT_EQ(layer.hitAt(jackOf(5)).kind, CableLayer::Hit::Nothing);
}

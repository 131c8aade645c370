/*
 * Drives the socket card through its text and placement helpers, its rows and its mouse, key and
 * timer handlers. The widget tests set routes on the processor, open the card on a socket, then
 * compare the rows, the layer's selection and the routes. After changing a route directly they
 * open the card again before reading it. Button clicks arrive through the message queue, so those
 * tests pump messages before checking. Route indices count from 0, while cable numbers and
 * parameter names count from 1.
 */
#include "PatchFixture.h"

using namespace patchtest;

namespace
{
// Opens the card on the first socket of the layout that has this code and kind.
void openOn(CableLayer& layer, int code, bool jack, bool pinned)
{
    for (const auto& s : layer.sockets(layer.layout()))
        if (s.code == code && s.jack == jack)
        {
            layer.openCard(s, pinned);
            return;
        }
    // FAIL returns from this helper alone, so the calling test runs on with the card as it was.
    FAIL() << "no socket " << code;
}
} // namespace

TEST(SocketCard, HouseTextsAndPercentages)
{
    // Letters become capitals, outer spaces go, and a separator with its surrounding spaces
    // shrinks to one space. A character outside the plain set turns into a space of its own, so
    // the é next to a real space leaves two.
    const std::pair<const char*, const char*> houses[] = {
        { "Mod 1", "MOD 1" },
        { "Pitch", "PITCH" },
        { "Filter 1 > Cutoff", "FILTER 1 CUTOFF" },
        { " Ring/Mod ", "RING MOD" },
        { "Caf\xc3\xa9 +5%", "CAF  +5%" },
        { "x > y > z", "X Y Z" },
    };
    for (const auto& [in, out] : houses)
        EXPECT_EQ(card::house(juce::String::fromUTF8(in)), out) << in;

    // The sign comes from the rounded figure: -0.004 rounds to 0 and reads "+0%", never "-0%",
    // while -0.006 rounds to -1.
    const std::pair<float, const char*> percents[] = { { 0.0f, "+0%" },   { -0.004f, "+0%" }, { -0.006f, "-1%" },
                                                       { -0.25f, "-25%" }, { 0.5f, "+50%" },   { 1.0f, "+100%" } };
    for (const auto& [depth, text] : percents)
        EXPECT_EQ(card::percent(depth), text) << depth;
}

TEST(SocketCard, PlacedBesideItsSocketInsideTheLayer)
{
    const juce::Rectangle<float> layer(0, 0, 1280, 840);
    struct Case
    {
        const char* what;
        juce::Point<float> anchor;
        int rows;
        float scale;
        juce::Rectangle<int> expected;
    };
    // At scale 1 a card is 256 wide and 36 + 22 per row high, starts 14 from the anchor and is
    // centred on it vertically: 600 + 14 = 614 and 480 - 58 / 2 = 451. At 1223 the right side
    // would end at 1493, past 1280, so x becomes 1223 - 14 - 256 = 953. With three rows at y 830
    // the bottom would pass 840, so y is clamped to 840 - 4 - 102 = 734. At scale 1.5 the span
    // 621.3 to 1005.3 widens to 621 to 1006, hence 385.
    const Case cases[] = {
        { "right of the socket", { 600, 480 }, 1, 1.0f, { 614, 451, 256, 58 } },
        { "near the right edge: left of it", { 1223, 231 }, 1, 1.0f, { 953, 202, 256, 58 } },
        { "bottom right corner: clamped, then left", { 1270, 830 }, 3, 1.0f, { 1000, 734, 256, 102 } },
        { "whole pixels containing it", { 600.3f, 480.2f }, 1, 1.5f, { 621, 436, 385, 88 } },
        { "no scale: the right candidate", { 600, 480 }, 2, 0.0f, { 600, 480, 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(card::placeBeside(c.anchor, c.rows, c.scale, layer), c.expected) << c.what;

    // A card larger than the layer keeps to its top-left corner.
    EXPECT_EQ(card::placeBeside({ 50, 50 }, 16, 1.0f, { 0, 0, 200, 200 }).getPosition(), juce::Point<int>(4, 4));
}

TEST(SocketCard, ListsTheCablesOfItsSocket)
{
    Rig rig;
    auto& p = *rig.processor;
    // Arguments are route index, source, destination and depth. Index 2 is therefore "cable 3" in
    // the texts below.
    p.setRoute(2, 1, filterKnob(0), 0.5f);
    auto& layer = rig.layer();
    auto& card = layer.socketCard;
    openOn(layer, filterKnob(0), false, false);
    ASSERT_TRUE(card.isVisible());
    EXPECT_EQ(card.text(), "Filter 1 > Cutoff: 1 cable: cable 3 from Mod 1, +50%");
    ASSERT_EQ(card.rows.size(), 1u);
    auto& row = *card.rows[0];
    EXPECT_EQ(row.rowButton.getTitle(), "Cable 3: Mod 1");
    EXPECT_EQ(row.removeButton.getTitle(), "Cable 3: remove");
    EXPECT_EQ(row.bar.getTitle(), "Cable 3 depth");
    EXPECT_EQ(row.bar.getValue(), 0.5);
    // Each row takes three consecutive focus positions, in the order name, depth bar, remove key.
    // The third row's remove key is thus 3 x 3 = 9.
    EXPECT_EQ(row.rowButton.getExplicitFocusOrder(), 1);
    EXPECT_EQ(row.bar.getExplicitFocusOrder(), 2);
    EXPECT_EQ(row.removeButton.getExplicitFocusOrder(), 3);
    EXPECT_EQ(card.getBounds(), card::placeBeside(filterKnobCentre(0), 1, 1.0f, layer.getLocalBounds().toFloat()));
    // Child bounds are relative to the card, so they hold wherever the card is placed.
    EXPECT_EQ(row.removeButton.getBounds(), juce::Rectangle<int>(232, 31, 16, 16));
    EXPECT_EQ(row.bar.getBounds(), juce::Rectangle<int>(148, 33, 44, 12));
    // An unpinned card stays out of the accessibility tree; pinning it below brings it in.
    EXPECT_FALSE(card.isAccessible());

    p.setRoute(0, 5, filterKnob(0), -0.25f);
    p.setRoute(5, 9, filterKnob(0), 1.0f);
    openOn(layer, filterKnob(0), false, true);
    // Cables are listed by route index, not in the order they were set: index 2 was set first but
    // comes second.
    EXPECT_EQ(card.text(), "Filter 1 > Cutoff: 3 cables: cable 1 from Velocity, -25%; cable 3 from Mod 1, +50%; "
                           "cable 6 from Random, +100%");
    EXPECT_EQ(card.rows[2]->removeButton.getExplicitFocusOrder(), 9);
    EXPECT_TRUE(card.isAccessible());
    EXPECT_EQ(card.getTitle(), "Socket card");

    // From a jack the rows name the other ends.
    openOn(layer, 5, true, false);
    EXPECT_EQ(card.text(), "Velocity out: 1 cable: cable 1 to Filter 1 > Cutoff, -25%");
    EXPECT_EQ(card.rows[0]->rowButton.getTitle(), "Cable 1: Filter 1 > Cutoff");
    // The cable moved elsewhere: shown again, the same row names its new end.
    auto* kept = card.rows[0].get();
    p.moveRoute(0, filterKnob(1));
    openOn(layer, 5, true, false);
    // The list still holds route 0 alone, so the row object is reused and its texts have to be
    // refreshed in place.
    EXPECT_EQ(card.rows[0].get(), kept);
    EXPECT_EQ(card.rows[0]->rowButton.getTitle(), "Cable 1: Filter 1 > Resonance");
    EXPECT_EQ(card.text(), "Velocity out: 1 cable: cable 1 to Filter 1 > Resonance, -25%");
}

TEST(SocketCard, TheSameListKeepsItsRowsAndFirstPinningTakesTheFocus)
{
    Rig rig;
    auto& p = *rig.processor;
    p.setRoute(0, 5, filterKnob(0), 0.5f);
    p.setRoute(1, 1, filterKnob(0), 0.5f);
    // Keyboard focus needs a component that is showing on the desktop.
    ASSERT_TRUE(murktest::showOnDesktop(*rig.face));
    auto& layer = rig.layer();
    auto& card = layer.socketCard;
    openOn(layer, filterKnob(0), false, false);
    auto* firstRow = card.rows[0].get();
    // A rebuild or a reset on reopening would lose this value, so it shows that the same list
    // leaves the hover alone.
    card.hoverRow = 1;
    openOn(layer, filterKnob(0), false, false);
    EXPECT_EQ(card.rows[0].get(), firstRow);
    EXPECT_EQ(card.hoverRow, 1);
    EXPECT_FALSE(firstRow->rowButton.hasKeyboardFocus(false));

    openOn(layer, filterKnob(0), false, true);
    EXPECT_EQ(card.rows[0].get(), firstRow);
    EXPECT_TRUE(firstRow->rowButton.hasKeyboardFocus(false));
    card.rows[1]->bar.grabKeyboardFocus();
    // The card is already pinned, so opening it again must not pull the focus back to the first
    // row.
    openOn(layer, filterKnob(0), false, true);
    EXPECT_TRUE(card.rows[1]->bar.hasKeyboardFocus(false));

    // From the keyboard: the depth bar steps in one gesture per key, the row key opens the patch bay.
    GestureLog log(p);
    // The key goes to the focused bar, that of row 1, which is route 1 and so parameter "r2_amt".
    EXPECT_TRUE(murktest::pressKey(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_LT(p.route(1).depth, 0.5f);
    EXPECT_EQ(log.begun, std::vector<juce::String>({ "r2_amt" }));
    EXPECT_EQ(log.ended, 1);
    rig.face->routing = false;
    firstRow->rowButton.grabKeyboardFocus();
    EXPECT_TRUE(murktest::pressKey(juce::KeyPress(juce::KeyPress::returnKey)));
    // Waits for the condition rather than a fixed time, as the key's click is delivered later.
    murktest::pumpMessages(200, [&] { return rig.face->routing; });
    EXPECT_TRUE(rig.face->routing);
    EXPECT_EQ(layer.selectedRoute, 0);

    // A shorter list rebuilds and clamps the hovered row.
    p.clearRoute(1);
    openOn(layer, filterKnob(0), false, true);
    EXPECT_EQ(card.rows.size(), 1u);
    EXPECT_EQ(card.hoverRow, 0);
}

TEST(SocketCard, AHoverCardClosesOnceThePointerHasLeftItsSocket)
{
    Rig rig;
    rig.processor->setRoute(0, 5, filterKnob(0), 0.5f);
    ASSERT_TRUE(murktest::showOnDesktop(*rig.face));
    auto& layer = rig.layer();
    auto& card = layer.socketCard;
    // Moves the real pointer and waits until the layer sees it there; the position is rounded
    // because the mouse is read in whole pixels.
    auto pointTo = [&](juce::Point<float> p)
    {
        juce::Desktop::setMousePosition(layer.localPointToGlobal(p).roundToInt());
        murktest::pumpMessages(100, [&] { return layer.getMouseXYRelative() == p.roundToInt(); });
    };
    openOn(layer, filterKnob(0), false, false);
    ASSERT_TRUE(card.isVisible());

    // Resting within 12.6 of the socket: the close timer lets it be.
    pointTo(filterKnobCentre(0) + juce::Point<float>(8, 8));
    // The offset (8, 8) is about 11.3 from the centre, inside the 12.6 limit, yet short of the
    // card, which starts 14 away. Only the socket can keep the card open here.
    if (layer.getMouseXYRelative() != (filterKnobCentre(0) + juce::Point<float>(8, 8)).roundToInt())
        GTEST_SKIP() << "the pointer cannot be moved on this display";
    // Called directly, so the result does not depend on when the timer would fire.
    card.timerCallback();
    EXPECT_TRUE(card.isVisible());

    // Away from socket and card: closed.
    pointTo({ 1000, 120 });
    card.timerCallback();
    EXPECT_FALSE(card.isVisible());

    // A pinned card stays.
    openOn(layer, filterKnob(0), false, true);
    card.timerCallback();
    EXPECT_TRUE(card.isVisible());
}

TEST(SocketCard, DraggingTheBarSetsTheDepthInOneGesture)
{
    Rig rig;
    auto& p = *rig.processor;
    p.setRoute(3, 5, filterKnob(0), 0.0f);
    auto& layer = rig.layer();
    openOn(layer, filterKnob(0), false, false);
    auto& bar = layer.socketCard.rows[0]->bar;
    GestureLog log(p);
    // The bar is 44 by 12, so the drag starts at its centre and ends 4 short of the right edge.
    const juce::Point<float> start(22, 6), end(40, 6);
    bar.mouseDown(mouseAt(bar, start, start));
    bar.mouseDrag(mouseAt(bar, { 30, 6 }, start, true));
    bar.mouseDrag(mouseAt(bar, end, start, true));
    bar.mouseUp(mouseAt(bar, end, start, true));
    EXPECT_EQ(log.begun, std::vector<juce::String>({ "r4_amt" }));
    EXPECT_EQ(log.ended, 1);
    // Both drag steps must write between the one begin and the one end, so that a host sees a
    // single edit.
    EXPECT_EQ(log.changesOutside, 0);
    EXPECT_GT(p.route(3).depth, 0.5f);
    EXPECT_EQ(p.route(3).source, 5);
}

TEST(SocketCard, XKeysTakeCablesOutAndTheCardFollows)
{
    Rig rig;
    auto& p = *rig.processor;
    p.setRoute(0, 5, filterKnob(0), 0.5f);
    p.setRoute(1, 1, filterKnob(0), 0.5f);
    auto& layer = rig.layer();
    auto& card = layer.socketCard;
    openOn(layer, filterKnob(0), false, true);
    // Selects the cable about to be removed, to show that the selection does not outlive it.
    layer.selectedRoute = 1;
    GestureLog log(p);
    card.rows[1]->removeButton.triggerClick();
    murktest::pumpMessages(200, [&] { return card.routes.size() == 1; });
    // Removing a cable writes all three of its parameters, each in its own gesture and in this
    // order.
    EXPECT_EQ(log.begun, std::vector<juce::String>({ "r2_src", "r2_amt", "r2_dst" }));
    EXPECT_EQ(p.route(1).source, 0);
    EXPECT_EQ(layer.selectedRoute, -1);
    EXPECT_TRUE(card.isVisible());
    EXPECT_TRUE(card.pinned);
    EXPECT_EQ(card.routes, std::vector<int>({ 0 }));

    // The rows are looked up again because the list changed. Taking out the last cable closes even
    // a pinned card.
    card.rows[0]->removeButton.triggerClick();
    murktest::pumpMessages(200, [&] { return ! card.isVisible(); });
    EXPECT_FALSE(card.isVisible());
    EXPECT_EQ(p.route(0).source, 0);
}

TEST(SocketCard, ClicksOnARowSelectOrOpenThePatchBay)
{
    Rig rig;
    auto& p = *rig.processor;
    p.setRoute(4, 5, filterKnob(0), 0.5f);
    rig.face->routing = false;
    auto& layer = rig.layer();
    auto& card = layer.socketCard;
    openOn(layer, filterKnob(0), false, false);

    // A click on the depth figure toggles the cable's selection.
    const auto figure = card.depthFigureRect(0).getCentre();
    card.mouseDown(mouseAt(card, figure, figure));
    EXPECT_EQ(layer.selectedRoute, 4);
    EXPECT_EQ(rig.face->said.back(), "VELOCITY TO FILTER 1 CUTOFF +50%");
    card.mouseDown(mouseAt(card, figure, figure));
    EXPECT_EQ(layer.selectedRoute, -1);

    // A click on the name opens the routing view at the cable.
    card.rows[0]->rowButton.triggerClick();
    murktest::pumpMessages(200, [&] { return rig.face->routing; });
    EXPECT_TRUE(rig.face->routing);
    // The second click above cleared the selection, so the 4 here comes from the name click.
    EXPECT_EQ(layer.selectedRoute, 4);
    EXPECT_TRUE(rig.face->panel->open);

    // Hovering a row hovers its cable.
    const auto row = card.rowRect(0).getCentre();
    card.mouseMove(mouseAt(card, row, row));
    // The row index and the route index differ: row 0 shows route 4.
    EXPECT_EQ(card.hoverRow, 0);
    EXPECT_EQ(layer.hoverRoute, 4);
}

#include "PatchFixture.h"

using namespace patchtest;

namespace
{
PatchHost::KnobSpot spotAt(int destination, juce::Point<float> centre, float radius = 10.0f)
{
    PatchHost::KnobSpot s;
    s.destination = destination;
    s.slot = (destination - 1) / 8;
    s.knob = (destination - 1) % 8;
    s.centre = s.socketPoint = centre;
    s.radius = radius;
    return s;
}

cable::Rack rackWithJacks()
{
    cable::Rack rack;
    for (int s = 1; s <= 9; ++s)
    {
        rack.hasJack[(size_t) s] = s != 2;
        rack.jacks[(size_t) s] = { 100.0f * (float) s, 800.0f };
    }
    rack.bays[4] = { 514, 411, 192, 158 };
    return rack;
}

std::vector<juce::Point<float>> controlPoints(const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it(path);
    while (it.next())
    {
        points.push_back({ it.x1, it.y1 });
        if (it.elementType == juce::Path::Iterator::cubicTo)
        {
            points.push_back({ it.x2, it.y2 });
            points.push_back({ it.x3, it.y3 });
        }
    }
    return points;
}
} // namespace

TEST(CableLayout, StackSpreadByPlugCount)
{
    struct Case
    {
        int n;
        std::vector<float> angles;
    };
    const Case cases[] = {
        { 1, { 0.0f } },
        { 2, { -0.224f, 0.224f } },
        { 3, { -0.448f, 0.0f, 0.448f } },
        { 4, { -0.65f, -0.216667f, 0.216667f, 0.65f } },
        { 5, { -0.65f, -0.325f, 0.0f, 0.325f, 0.65f } },
    };
    for (const auto& c : cases)
        for (int p = 0; p < c.n; ++p)
            EXPECT_NEAR(cable::stackAngle(p, c.n), c.angles[(size_t) p], 1e-5f) << c.n << " plugs, plug " << p;
}

TEST(CableLayout, TwoCablesFromOneJackLeanByTheirFarEnds)
{
    auto rack = rackWithJacks();
    rack.spots = { spotAt(33, { 600, 480 }), spotAt(34, { 300, 480 }) };
    rack.routes[0] = { 5, 33, 0.5f };
    rack.routes[1] = { 5, 34, 0.5f };
    const auto cables = cable::layOut(rack);
    ASSERT_TRUE(cables[0].used && cables[0].plugged && cables[1].plugged);
    // Route 1 ends further left, so it takes the left-hand lean at the shared jack.
    EXPECT_NEAR(cables[1].jack.angle, -0.224f, 1e-5f);
    EXPECT_NEAR(cables[0].jack.angle, 0.224f, 1e-5f);
    EXPECT_EQ(cables[0].plug.angle, 0.0f);
    EXPECT_EQ(cables[0].jack.at, juce::Point<float>(500, 800));
    EXPECT_EQ(cables[0].plug.at, juce::Point<float>(600, 480));
    EXPECT_NEAR(cables[0].plug.size, 8.6f, 1e-5f);
}

TEST(CableLayout, FivePlugsOnOneKnobSpreadOverTheirJacks)
{
    auto rack = rackWithJacks();
    rack.scale = 2.0f;
    rack.spots = { spotAt(33, { 600, 480 }) };
    // Jacks lie at x = 100 x source; routes in an order unlike their jacks' order.
    const int sources[] = { 9, 1, 5, 3, 7 };
    for (int r = 0; r < 5; ++r)
        rack.routes[(size_t) r] = { sources[r], 33, 0.2f };
    const auto cables = cable::layOut(rack);
    const std::map<int, float> angleBySource = { { 1, -0.65f }, { 3, -0.325f }, { 5, 0.0f }, { 7, 0.325f }, { 9, 0.65f } };
    for (int r = 0; r < 5; ++r)
    {
        EXPECT_NEAR(cables[(size_t) r].plug.angle, angleBySource.at(sources[r]), 1e-5f) << "route " << r;
        EXPECT_NEAR(cables[(size_t) r].plug.size, 17.2f, 1e-4f);
    }
}

TEST(CableLayout, FarEndsOfLooseHiddenAndJacklessRoutes)
{
    auto rack = rackWithJacks();
    rack.spots = { spotAt(33, { 600, 480 }) };
    rack.routes[0] = { 1, 33, 0.5f }; // loose: hangs under its bay
    rack.loose[0] = true;
    rack.routes[1] = { 1, 35, 0.5f }; // its knob is not shown
    rack.routes[2] = { 2, 33, 0.5f }; // Mod 2 has no jack
    rack.routes[3] = { 1, 0, 0.5f };  // loose with no knob
    rack.loose[3] = true;
    const auto cables = cable::layOut(rack);

    EXPECT_TRUE(cables[0].used && cables[0].loose);
    EXPECT_FALSE(cables[0].plugged);
    EXPECT_EQ(cables[0].dangle, juce::Point<float>(610, 539));

    EXPECT_TRUE(cables[1].used);
    EXPECT_FALSE(cables[1].plugged);
    EXPECT_EQ(cables[1].dangle, juce::Point<float>());

    EXPECT_FALSE(cables[2].used);
    EXPECT_EQ(cables[2].route, -1);

    EXPECT_TRUE(cables[3].used && cables[3].loose);
    EXPECT_EQ(cables[3].dangle, juce::Point<float>());

    // The loose cables' jack ends still share the Mod 1 jack's stack.
    EXPECT_NE(cables[0].jack.angle, 0.0f);
}

TEST(CableLayout, ColourDistanceIsRedmeanWithoutAlpha)
{
    EXPECT_NEAR(cable::colourDistance(juce::Colours::black, juce::Colours::white), 764.834f, 0.01f);
    EXPECT_EQ(cable::colourDistance(juce::Colour(0xFF5EC8FF), juce::Colour(0x005EC8FF)), 0.0f);
    EXPECT_NEAR(cable::colourDistance(juce::Colour(cable::palette[4]), juce::Colour(cable::palette[0])), 129.45f, 0.01f);
}

TEST(CableLayout, NearCablesOfLikeColourAreRecoloured)
{
    struct Case
    {
        const char* what;
        int source;
        juce::Point<float> jack;
        juce::Point<float> knob;
        juce::uint32 expected;
    };
    const Case cases[] = {
        // Same source: the shared jack is near; distance 0, so the entry furthest from yellow.
        { "same source", 5, { 500, 800 }, { 630, 480 }, 0xFF4F78FF },
        // Mod 1's orange is 129 from Velocity's yellow and its knob is near: re-coloured.
        { "like colour near", 1, { 1200, 100 }, { 630, 480 }, 0xFF4F78FF },
        // The same colours with both ends far away: kept.
        { "like colour far", 1, { 1200, 100 }, { 1100, 100 }, 0xFFFFA23A },
        // Near, but Key's green is 241 from yellow: kept.
        { "far colour near", 6, { 520, 800 }, { 630, 480 }, 0xFF6FDC6A },
    };
    for (const auto& c : cases)
    {
        auto rack = rackWithJacks();
        rack.jacks[5] = { 500, 800 };
        rack.jacks[(size_t) c.source] = c.jack;
        rack.spots = { spotAt(33, { 600, 480 }), spotAt(34, c.knob) };
        rack.routes[0] = { 5, 33, 0.5f };
        rack.routes[3] = { c.source, 34, 0.5f };
        const auto cables = cable::layOut(rack);
        EXPECT_EQ(cables[0].colour, CableLayer::colourFor(5)) << c.what;
        EXPECT_EQ(cables[3].colour, juce::Colour(c.expected)) << c.what;
    }
}

TEST(CableLayout, SocketsListKnobsFirstThenJacksInRouteOrder)
{
    auto rack = rackWithJacks();
    rack.spots = { spotAt(33, { 600, 480 }), spotAt(34, { 640, 480 }) };
    rack.routes[0] = { 5, 34, 0.5f };
    rack.routes[1] = { 1, 33, 0.5f };
    rack.routes[2] = { 5, 33, 0.5f };
    const auto sockets = cable::socketsOf(cable::layOut(rack));
    ASSERT_EQ(sockets.size(), 4u);
    EXPECT_FALSE(sockets[0].jack);
    EXPECT_EQ(sockets[0].code, 34);
    EXPECT_EQ(sockets[0].routes, std::vector<int>({ 0 }));
    EXPECT_EQ(sockets[1].code, 33);
    EXPECT_EQ(sockets[1].routes, std::vector<int>({ 1, 2 }));
    EXPECT_TRUE(sockets[2].jack);
    EXPECT_EQ(sockets[2].code, 5);
    EXPECT_EQ(sockets[2].routes, std::vector<int>({ 0, 2 }));
    EXPECT_EQ(sockets[3].code, 1);
    EXPECT_NEAR(sockets[3].radius, 8.6f, 1e-5f);
}

TEST(CableLayout, HangingPathSagsAndKeepsAboveTheFloor)
{
    // Same height, 200 px apart at scale 1: sag 72.46, reach 104.35, tilts of +-0.5.
    const float reach = (6.0f + std::sqrt(70.0f * 75.0f)) * 1.33f;
    EXPECT_NEAR(reach, 104.35f, 0.01f);
    auto points = controlPoints(cable::hangingPath({ 100, 300 }, 0.0f, { 300, 300 }, 0.0f, 1.0f, 800.0f));
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], juce::Point<float>(100, 300));
    EXPECT_NEAR(points[1].x, 144.0f + reach * std::sin(0.5f), 0.01f);
    EXPECT_NEAR(points[1].y, 300.0f + reach * std::cos(0.5f), 0.01f);
    EXPECT_NEAR(points[2].x, 256.0f - reach * std::sin(0.5f), 0.01f);
    EXPECT_NEAR(points[2].y, points[1].y, 0.01f);
    EXPECT_EQ(points[3], juce::Point<float>(300, 300));

    // A floor above both ends: the control points stop at the lower end.
    points = controlPoints(cable::hangingPath({ 100, 300 }, 0.0f, { 300, 300 }, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(points[1].y, 300.0f);
    EXPECT_EQ(points[2].y, 300.0f);

    // Zero length: still a path from the point to itself.
    points = controlPoints(cable::hangingPath({ 50, 50 }, 0.3f, { 50, 50 }, 0.0f, 1.0f, 100.0f));
    EXPECT_EQ(points.back(), juce::Point<float>(50, 50));
}

TEST(CableLayout, SocketTextsCountAndSignTheCables)
{
    std::array<velt::Route, 16> routes {};
    EXPECT_EQ(cable::socketText(routes, 33), "");
    routes[2] = { 1, 33, 0.5f };
    EXPECT_EQ(cable::socketText(routes, 33), "Socket: 1 cable in: cable 3 from Mod 1, +50%.");
    routes[0] = { 5, 33, -0.25f };
    routes[5] = { 2, 33, -0.004f };
    routes[6] = { 3, 34, 1.0f };
    EXPECT_EQ(cable::socketText(routes, 33),
              "Socket: 3 cables in: cable 1 from Velocity, -25%; cable 3 from Mod 1, +50%; cable 6 from Mod 2, -0%.");
}

TEST(CableLayout, DropTargetTakesTheSmallestGapNotTheNearestCentre)
{
    const std::vector<PatchHost::KnobSpot> spots = { spotAt(33, { 100, 100 }, 20.0f), spotAt(34, { 140, 100 }, 5.0f),
                                                     spotAt(73, { 300, 100 }, 10.0f), spotAt(35, { 320, 100 }, 10.0f) };
    auto all = [](int) { return true; };
    auto noEffects = [](int d) { return d < 73; };
    struct Case
    {
        juce::Point<float> at;
        bool effects;
        int expected;
    };
    const Case cases[] = {
        { { 126, 100 }, true, 0 },  // B's centre is nearer (14 vs 26), but A's gap is smaller (-4 vs -1)
        { { 136, 100 }, true, 1 },  // deep inside B's reach
        { { 200, 100 }, true, -1 }, // out of every reach
        { { 310, 100 }, true, 2 },  // equal gaps: the first in the list
        { { 310, 100 }, false, 3 }, // the effect knob does not take the source
    };
    for (const auto& c : cases)
        EXPECT_EQ(cable::dropTarget(spots, c.effects ? std::function<bool(int)>(all) : noEffects, c.at, 1.0f), c.expected)
            << c.at.toString();
}

TEST(CableLayout, FanPositionsOpenUpwardsUnlessTooNearTheTop)
{
    const juce::Rectangle<float> bounds(0, 0, 1280, 840);
    const float r2 = 2.35f * 8.6f / (2.0f * std::sin(0.375f));
    EXPECT_NEAR(r2, 27.59f, 0.01f);
    auto two = cable::fanPositions({ 600, 480 }, 2, 1.0f, bounds);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NEAR(two[0].x, 600.0f - r2 * std::sin(0.375f), 1e-3f);
    EXPECT_NEAR(two[1].x, 600.0f + r2 * std::sin(0.375f), 1e-3f);
    EXPECT_NEAR(two[0].y, 480.0f - r2 * std::cos(0.375f), 1e-3f);

    // 12 + R exceeds the centre's height: downwards.
    auto low = cable::fanPositions({ 600, 30 }, 2, 1.0f, bounds);
    EXPECT_NEAR(low[0].y, 30.0f + r2 * std::cos(0.375f), 1e-3f);

    // One plug: straight up at 2.8 plug sizes; clamped into the bounds less 2 + 8.6.
    auto one = cable::fanPositions({ 5, 480 }, 1, 1.0f, bounds);
    EXPECT_NEAR(one[0].x, 10.6f, 1e-4f);
    EXPECT_NEAR(one[0].y, 480.0f - 24.08f, 1e-3f);

    // Eight plugs share 3 rad on a wider circle, neighbours 2.35 plug sizes apart.
    auto eight = cable::fanPositions({ 600, 480 }, 8, 1.0f, bounds);
    ASSERT_EQ(eight.size(), 8u);
    for (size_t j = 1; j < eight.size(); ++j)
        EXPECT_NEAR(eight[j].getDistanceFrom(eight[j - 1]), 2.35f * 8.6f, 1e-3f);
    EXPECT_TRUE(cable::fanPositions({ 600, 480 }, 0, 1.0f, bounds).empty());
}

TEST(CableLayout, TickDescribesSocketsOnChangeAndFollowsThePinnedCard)
{
    Rig rig;
    auto& p = *rig.processor;
    auto& layer = rig.layer();
    p.addRoute(2, filterKnob(0), 0.5f); // Mod 2: no jack on the face, still described
    p.addRoute(1, filterKnob(0), -0.004f);
    p.addRoute(1, 97, 0.5f);
    layer.tickLive();
    EXPECT_EQ(rig.face->knobCables[std::make_pair(4, 0)],
              "Socket: 2 cables in: cable 1 from Mod 2, +50%; cable 2 from Mod 1, -0%.");
    EXPECT_EQ(rig.face->knobCables.count(std::make_pair(-1, -1)), 0u);

    // A pinned card on the Filter 1 knob stays pinned through a change, and closes with its last cable.
    const auto sockets = layer.sockets(layer.layout());
    ASSERT_FALSE(sockets.empty());
    layer.openCard(sockets[0], true);
    ASSERT_TRUE(layer.socketCard.isVisible());
    p.setRouteDepth(1, 0.3f);
    layer.tickLive();
    EXPECT_TRUE(layer.socketCard.isVisible());
    EXPECT_TRUE(layer.socketCard.pinned);
    EXPECT_EQ(rig.face->knobCables[std::make_pair(4, 0)],
              "Socket: 2 cables in: cable 1 from Mod 2, +50%; cable 2 from Mod 1, +30%.");
    p.clearRoute(1);
    layer.tickLive();
    EXPECT_FALSE(layer.socketCard.isVisible());

    // While a bay is zoomed or a cable is carried, the tick does nothing.
    p.addRoute(5, filterKnob(1), 0.5f);
    rig.face->zoomed = true;
    layer.tickLive();
    EXPECT_EQ(rig.face->knobCables[std::make_pair(4, 1)], "");
}

#include "PatchFixture.h"

using namespace patchtest;

namespace
{
// The point halfway along the path the layer hangs for a laid-out cable.
juce::Point<float> midCable(CableLayer& layer, int route)
{
    const auto cables = layer.layout();
    const auto& c = cables[(size_t) route];
    const auto path = cable::hangingPath(c.jack.at, c.jack.angle, c.plug.at, c.plug.angle, 1.0f,
                                         (float) layer.getHeight() - 6.0f);
    return path.getPointAlongPath(path.getLength() / 2.0f);
}

bool blank(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}
} // namespace

TEST(CablePaint, ACableIsDrawnWhereItsRouteSays)
{
    Rig rig;
    auto& p = *rig.processor;
    p.setRoute(0, 5, filterKnob(0), 0.5f);
    const auto colour = CableLayer::colourFor(5);
    auto image = paintLayer(rig.layer());
    const auto mid = midCable(rig.layer(), 0);
    EXPECT_TRUE(colourNear(image, mid, 2.0f, colour)) << mid.toString();
    // Its plug sits on the knob, in its colour beside the dark hub.
    EXPECT_TRUE(colourNear(image, filterKnobCentre(0) + juce::Point<float>(-7, 0), 2.0f, colour, 80));

    // A repaint of a small region round the cable still draws it there.
    {
        juce::Image part(juce::Image::ARGB, rig.layer().getWidth(), rig.layer().getHeight(), true);
        juce::Graphics g(part);
        g.reduceClipRegion(juce::Rectangle<float>(12, 12).withCentre(mid).getSmallestIntegerContainer());
        rig.layer().paintEntireComponent(g, true);
        EXPECT_TRUE(colourNear(part, mid, 2.0f, colour));
    }

    // Moved to another knob by the host: the next paint follows the route.
    p.moveRoute(0, filterKnob(4));
    image = paintLayer(rig.layer());
    const auto moved = midCable(rig.layer(), 0);
    EXPECT_TRUE(colourNear(image, moved, 2.0f, colour));
    ASSERT_GT(mid.getDistanceFrom(moved), 12.0f);
    EXPECT_FALSE(colourNear(image, mid, 2.0f, colour));
}

TEST(CablePaint, ALooseCableHangsUnderItsBay)
{
    Rig rig;
    auto& p = *rig.processor;
    p.setRoute(0, 5, filterKnob(0), 0.5f);
    p.swapModule(4, 0); // Filter 1 blank: nothing takes the route now
    ASSERT_TRUE(p.routeLoose(0));
    const auto cables = rig.layer().layout();
    ASSERT_EQ(cables[0].dangle, juce::Point<float>(610, 539));
    const auto image = paintLayer(rig.layer());
    // The end piece hangs straight down from the dangling point.
    EXPECT_TRUE(colourNear(image, { 610, 539 + 17 }, 2.0f, juce::Colour(0xFFB8B2A6), 20));
    // The faded body on its way down from the jack.
    const auto faded = CableLayer::colourFor(5).withMultipliedSaturation(0.35f).darker(0.4f);
    juce::Path body;
    const auto from = cables[0].jack.at;
    body.startNewSubPath(from);
    body.cubicTo({ from.x, from.y + 60.0f }, { 610.0f, 539.0f - 50.0f }, { 610.0f, 539.0f });
    EXPECT_TRUE(colourNear(image, body.getPointAlongPath(body.getLength() * 0.6f), 2.0f, faded, 30));
    // No plug on the (gone) knob.
    EXPECT_FALSE(colourNear(image, filterKnobCentre(0), 6.0f, CableLayer::colourFor(5), 40));
}

TEST(CablePaint, HoverDimsTheOthersAndZoomPaintsNothing)
{
    Rig rig;
    auto& p = *rig.processor;
    p.setRoute(0, 5, filterKnob(0), 0.5f);
    p.setRoute(1, 9, 97, 0.5f);
    const auto mid = midCable(rig.layer(), 1);
    const auto colour = rig.layer().layout()[1].colour;
    EXPECT_TRUE(colourNear(paintLayer(rig.layer()), mid, 2.0f, colour));
    rig.layer().setHoverRoute(0);
    EXPECT_FALSE(colourNear(paintLayer(rig.layer()), mid, 2.0f, colour));
    EXPECT_TRUE(colourNear(paintLayer(rig.layer()), midCable(rig.layer(), 0), 2.0f, CableLayer::colourFor(5)));

    rig.face->zoomed = true;
    EXPECT_TRUE(blank(paintLayer(rig.layer())));
}

TEST(CablePaint, ANewCableFollowsThePointerAndSnapsToAKnob)
{
    Rig rig;
    rig.press(jackOf(6));
    rig.drag({ 900, 300 });
    const auto colour = CableLayer::colourFor(6);
    auto image = paintLayer(rig.layer());
    EXPECT_TRUE(colourNear(image, { 895, 300 }, 3.0f, colour, 60));
    rig.drag(filterKnobCentre(1) + juce::Point<float>(12, 0));
    image = paintLayer(rig.layer());
    // The free end sits on the knob's centre, not at the pointer.
    EXPECT_TRUE(colourNear(image, filterKnobCentre(1) + juce::Point<float>(-7, 0), 2.0f, colour, 80));
    EXPECT_FALSE(colourNear(image, { 895, 300 }, 3.0f, colour, 60));
}

TEST(CablePaint, StackedCarriedAndFannedPlugs)
{
    Rig rig;
    auto& p = *rig.processor;
    auto& layer = rig.layer();
    p.setRoute(0, 5, filterKnob(0), 0.5f);
    p.setRoute(1, 1, filterKnob(0), -0.5f);
    p.setRoute(2, 4, filterKnob(3), 0.5f);
    const auto cables = layer.layout();
    const auto k0 = filterKnobCentre(0);

    // Two plugs on one knob: route 1's colour on the right half, route 2's on the left.
    auto image = paintLayer(layer);
    EXPECT_TRUE(colourNear(image, k0 + juce::Point<float>(6.5f, 1), 1.0f, cables[0].colour, 70));
    EXPECT_TRUE(colourNear(image, k0 + juce::Point<float>(-6.5f, 1), 1.0f, cables[1].colour, 70));
    EXPECT_FALSE(colourNear(image, k0 + juce::Point<float>(6.5f, 1), 1.0f, cables[1].colour, 70));

    // A carried single plug leaves the bare nut and follows the pointer, then jumps onto the
    // centre of an accepting knob in reach.
    const auto k3 = filterKnobCentre(3);
    rig.press(k3);
    rig.drag({ 900, 300 });
    ASSERT_EQ(layer.state, CableLayer::MovePlug);
    image = paintLayer(layer);
    EXPECT_FALSE(colourNear(image, k3, 7.0f, cables[2].colour, 40));
    EXPECT_TRUE(colourNear(image, { 900 - 7.5f, 300 }, 1.0f, cables[2].colour, 80));
    rig.drag(filterKnobCentre(1) + juce::Point<float>(0, 14));
    image = paintLayer(layer);
    EXPECT_TRUE(colourNear(image, filterKnobCentre(1) + juce::Point<float>(-7.5f, 0), 1.0f, cables[2].colour, 80));
    layer.cancel();

    // An armed fan plug: at no progress yet the ring still shows a short arc from 12 o'clock.
    double t = 0.0;
    layer.clock = [&t] { return t; };
    rig.press(k0);
    const auto at = layer.fanPositions(k0, 2);
    rig.drag(at[0]);
    ASSERT_EQ(layer.armedRoute, 0);
    const juce::Colour ring(0xFFFFB347);
    image = paintLayer(layer);
    EXPECT_TRUE(colourNear(image, at[0] + juce::Point<float>(0.7f, -12.1f), 1.0f, ring, 30));
    const auto halfPastSeven = at[0] + juce::Point<float>(-8.56f, 8.56f);
    EXPECT_FALSE(colourNear(image, halfPastSeven, 1.0f, ring, 30));
    t += 750.0;
    image = paintLayer(layer);
    EXPECT_TRUE(colourNear(image, halfPastSeven, 1.0f, ring, 30));
    layer.cancel();
}

// The painted face: lamps, dimmed steps, fader caps, the Routes button, at 100 % and 200 %.
#include "editor/FaceDriver.h"
#include "editor/CableLayer.h"
#include "editor/FaceGeometry.h"

using namespace facetest;

namespace
{
// Pixels of a design rectangle that differ between two pictures of the face.
int changed(Face& face, const juce::Image& a, const juce::Image& b, juce::Rectangle<float> design)
{
    const auto r = vsface::enclosingPixels(face.editor->toScreen(design)).getIntersection(a.getBounds());
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            n += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return n;
}

float brightness(const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt(juce::roundToInt(p.x), juce::roundToInt(p.y)).getBrightness();
}

struct PaintedFace : ShownFace
{
    PaintedFace() { editor->animator.stopTimer(); }
    juce::Image after(const std::function<void()>& change)
    {
        change();
        editor->tick();
        return snapshot();
    }
};
} // namespace

TEST(EditorPainting, LampsFaderCapsAndDimmedStepsAtBothScales)
{
    PaintedFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    for (float s : { 1.0f, 2.0f })
    {
        face.atScale(s);
        const auto before = face.after([] {});
        const auto lamp = e.rect("seqLatchLit");
        const auto lit = face.after([&] { face.hostSets("seq_latch", 1.0f); });
        EXPECT_GT(changed(face, before, lit, lamp), (int) (lamp.getWidth() * lamp.getHeight() * s * s / 4));
        EXPECT_EQ(changed(face, before, lit, e.rect("seqOnLit")), 0);

        // Steps past the length are dimmed, the others are not.
        const auto shortPattern = face.after([&] { face.hostSets("seq_steps", 1.0f); });
        for (int k : { 1, 2, 16 })
        {
            const auto centre = e.toScreen(e.rect("seqS" + juce::String(k) + "Lit")).getCentre();
            if (k == 1)
                EXPECT_EQ(brightness(shortPattern, centre), brightness(lit, centre));
            else
                EXPECT_LT(brightness(shortPattern, centre), brightness(lit, centre) - 0.02f) << k;
        }

        // A fader cap moves with its pitch: old and new places change, another fader does not.
        const auto down = face.after([&] { face.hostSets("q4_pitch", -24.0f); });
        EXPECT_GT(changed(face, shortPattern, down, e.faderCapRect(3)), 0);
        EXPECT_EQ(changed(face, shortPattern, down, e.faderCapRect(5)), 0);

        face.after([&] {
            face.hostSets("seq_latch", 0.0f);
            face.hostSets("seq_steps", 16.0f);
            face.hostSets("q4_pitch", 0.0f);
        });
    }
}

TEST(EditorPainting, TheRoutesButtonCountsRoutesAndShowsTheView)
{
    PaintedFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    const juce::Rectangle<float> button { 16, 56, 236, 28 };
    const auto none = face.after([] {});
    const auto one = face.after([&] { face.processor.addRoute(4, 98, 0.5f); });
    EXPECT_GT(changed(face, none, one, button), 20);
    // The rim lights while the routing view is on.
    // The route list opens over the button: look at the button itself.
    const auto routing = face.after([&] {
        e.setRoutingView(true);
        e.routePanel.setVisible(false);
    });
    const auto rim = routing.getPixelAt(16, 70);
    EXPECT_GT(rim.getBrightness(), 0.8f);
    EXPECT_LT(one.getPixelAt(16, 70).getBrightness(), 0.4f);
}

// The routing view writes the frame sockets' names at their left: the panel there holds no
// heading's orange ink to write them over.
TEST(EditorPainting, TheFrameSocketsNamesLieOnBarePanel)
{
    PaintedFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    for (float s : { 1.0f, 2.0f })
    {
        face.atScale(s);
        const auto panel = face.after([] {});
        int sockets = 0;
        for (const auto& spot : e.knobSpots())
        {
            if (!spot.frameSocket)
                continue;
            ++sockets;
            const auto box = vsface::enclosingPixels(cable::socketLabelBox(spot.centre, s)).getIntersection(panel.getBounds());
            int inked = 0;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                {
                    const auto c = panel.getPixelAt(x, y);
                    inked += c.getRed() > 140 && c.getRed() > c.getBlue() + 70 ? 1 : 0;
                }
            EXPECT_EQ(inked, 0) << "destination " << spot.destination << " at " << s;
        }
        EXPECT_EQ(sockets, 2);
    }
}

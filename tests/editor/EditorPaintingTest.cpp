// The painted face: lamps, dimmed steps, fader caps, the Routes button, at 100 % and 200 %.
#include "editor/FaceDriver.h"
#include "editor/CableLayer.h"
#include "editor/FaceGeometry.h"
#include "editor/SlotView.h"
#include "qz/ParameterLink.h"
#include <thread>

using namespace facetest;

namespace
{
// Pixels of an area of a picture (clipped to it) that pass a test.
int countPixels(const juce::Image& image, juce::Rectangle<int> area, const std::function<bool(int x, int y)>& test)
{
    const auto r = area.getIntersection(image.getBounds());
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            n += test(x, y) ? 1 : 0;
    return n;
}

// Pixels of a design rectangle that differ between two pictures of the face.
int changed(Face& face, const juce::Image& a, const juce::Image& b, juce::Rectangle<float> design)
{
    return countPixels(a, vsface::enclosingPixels(face.editor->toScreen(design)),
                       [&](int x, int y) { return a.getPixelAt(x, y) != b.getPixelAt(x, y); });
}

// Pixels of an area brighter than the face's metal and paint: lettering and LCD ink.
int brightPixels(const juce::Image& image, juce::Rectangle<int> area)
{
    return countPixels(image, area, [&](int x, int y) { return image.getPixelAt(x, y).getBrightness() > 0.6f; });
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
            const auto box = vsface::enclosingPixels(cable::socketLabelBox(spot.centre, s));
            const int inked = countPixels(panel, box, [&](int x, int y) {
                const auto c = panel.getPixelAt(x, y);
                return c.getRed() > 140 && c.getRed() > c.getBlue() + 70;
            });
            EXPECT_EQ(inked, 0) << "destination " << spot.destination << " at " << s;
        }
        EXPECT_EQ(sockets, 2);
    }
}

// In routing view each frame socket's name shows once, where the view writes it at its left: the
// panel prints no caption under the socket in either view.
TEST(EditorPainting, EachFrameSocketIsNamedOnce)
{
    PaintedFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    for (float s : { 1.0f, 2.0f })
    {
        face.atScale(s);
        for (bool routing : { false, true })
        {
            const auto picture = face.after([&] { e.setRoutingView(routing); });
            for (const char* name : { "socketVolume", "socketPitch" })
            {
                const auto socket = e.rect(name);
                const juce::Rectangle<float> under { socket.getCentreX() - 34.0f, socket.getBottom() + 1.0f, 68.0f, 14.0f };
                EXPECT_EQ(brightPixels(picture, vsface::enclosingPixels(e.toScreen(under))), 0)
                    << name << (routing ? " in routing view" : " in play view") << " at " << s;
                const auto written = vsface::enclosingPixels(cable::socketLabelBox(e.toScreen(socket).getCentre(), s));
                if (routing)
                    EXPECT_GT(brightPixels(picture, written), (int) (20 * s * s)) << name << " at " << s;
                else
                    EXPECT_EQ(brightPixels(picture, written), 0) << name << " at " << s;
            }
        }
    }
}

// Cables from the bottom jacks to the effects pass behind the LCD: in routing view its window shows
// the route text the same with those cables as without them.
TEST(EditorPainting, CablesPassBehindTheLcd)
{
    Face face;
    auto& e = *face.editor;
    auto& p = face.processor;
    p.swapModule(10, 1);
    p.swapModule(11, 2);
    for (auto& view : e.slotViews) // the bays take their new plates
        view->refresh(false);
    for (float s : { 1.0f, 2.0f })
    {
        face.atScale(s);
        e.setRoutingView(true);
        const auto lcd = vsface::enclosingPixels(e.toScreen(e.rect("lcd")));
        for (int r = 0; r < 16; ++r)
            p.clearRoute(r);
        e.lcdSay("AFTERTOUCH TO FX 2 DEPTH +50%");
        const auto bare = face.snapshot();
        p.setRoute(0, 8, 10 * 8 + 2, 0.5f);
        p.setRoute(1, 7, 11 * 8 + 1, 0.4f);
        p.setRoute(2, 8, 11 * 8 + 3, -0.3f);
        const auto cabled = face.snapshot();

        // The cables do run across the window ...
        const auto cables = e.cableLayer.layout();
        int across = 0;
        for (int r = 0; r < 3; ++r)
        {
            ASSERT_TRUE(cables[(size_t) r].plugged) << r;
            const auto& c = cables[(size_t) r];
            const auto path = cable::hangingPath(c.jack.at, c.jack.angle, c.plug.at, c.plug.angle, s,
                                                 (float) e.getHeight() - 6.0f * s);
            for (float t = 0.0f; t <= 1.0f; t += 0.01f)
                across += lcd.toFloat().contains(path.getPointAlongPath(t * path.getLength())) ? 1 : 0;
        }
        ASSERT_GT(across, 0) << "at " << s;
        // ... and are painted outside it, but nothing of them inside.
        const auto differs = [&](int x, int y) { return bare.getPixelAt(x, y) != cabled.getPixelAt(x, y); };
        EXPECT_GT(countPixels(bare, bare.getBounds(), differs), (int) (1000 * s * s)) << "at " << s;
        EXPECT_EQ(countPixels(bare, lcd, differs), 0) << "at " << s;
        EXPECT_GT(brightPixels(cabled, lcd), (int) (200 * s * s)) << "the route text at " << s;
        e.setRoutingView(false);
    }
}

namespace
{
// Keeps what a component asks to have repainted, as a window would, and hands nothing on.
struct RepaintRecord : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        all = true;
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        region.add(area);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int> region;
    bool all = false;
};
} // namespace

// Knobs turned by the host to many angles, each change painted only where the face asks for it (as
// its window paints it), leave the face as a whole paint draws it afresh, with no turned art kept.
TEST(EditorPainting, KnobsTurnedByTheHostPaintAsAFreshFace)
{
    PaintedFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    // Knobs of one cap kind side by side, another kind, and a bay's knobs.
    std::vector<juce::String> ids { "amp_a", "amp_d", "amp_s", "amp_r", "glide", "seq_swing" };
    for (int slot = 0; slot < 12 && ids.size() < 10; ++slot)
        for (int k = 0; k < 8 && ids.size() < 10; ++k)
            if (e.slotViews[(size_t) slot]->knobs[(size_t) k] != nullptr
                && e.slotViews[(size_t) slot]->knobs[(size_t) k]->isShowing())
                ids.push_back("s" + juce::String(slot + 1) + "_k" + juce::String(k + 1));
    ASSERT_EQ(ids.size(), 10u) << "the rack shows bay knobs";

    juce::SharedResourcePointer<qz::ParameterLink::Poller> poller;
    const auto wholeDifference = [](const juce::Image& a, const juce::Image& b) {
        return countPixels(a, a.getBounds(), [&](int x, int y) { return a.getPixelAt(x, y) != b.getPixelAt(x, y); });
    };
    for (float s : { 1.0f, 2.0f })
    {
        face.atScale(s);
        auto screen = face.after([] {});
        const auto first = screen.createCopy();
        auto* record = new RepaintRecord;
        e.setCachedComponentImage(record);
        record->region.clear();
        record->all = false;
        // Far jumps, steps smaller than the art's angle step, and values met before, for every knob
        // at once and for one at a time.
        const double golden = 0.6180339887498949;
        for (int n = 0; n < 60; ++n)
        {
            // On the host's own thread; the face takes the changes in at its next poll.
            std::thread host([&] {
                for (size_t i = 0; i < ids.size(); ++i)
                {
                    if (n % 5 == 4 && i != (size_t) n % ids.size())
                        continue;
                    const double far = std::fmod(0.13 * (double) i + golden * (double) (n / 3), 1.0);
                    face.processor.apvts.getParameter(ids[i])->setValueNotifyingHost(
                        (float) (far + 0.0007 * (double) (n % 3)));
                }
            });
            host.join();
            poller->pollNow();
            e.tick();
            ASSERT_FALSE(record->all) << "only what changed is repainted";
            {
                juce::Graphics g(screen);
                g.reduceClipRegion(record->region);
                e.paintEntireComponent(g, true);
            }
            record->region.clear();
            if (n % 20 == 19)
            {
                e.releaseArtMemory();
                const auto fresh = face.snapshot();
                EXPECT_EQ(wholeDifference(screen, fresh), 0) << "after " << n + 1 << " changes at " << s;
                EXPECT_GT(wholeDifference(first, fresh), (int) (100 * s * s)) << "the knobs turned";
                // The release repaints everything, here painted afresh.
                record->region.clear();
                record->all = false;
                screen = fresh;
            }
        }
        e.setCachedComponentImage(nullptr);
    }
}

// The yimble: its eyes and feelers frame by frame from a seeded generator, without waiting on the
// clock, and what the overlay paints of it.
#include "editor/FaceDriver.h"
#include "editor/FaceGeometry.h"
#include "editor/SlotView.h"
#include "editor/Yimble.h"
#include <algorithm>
#include <cmath>
#include <set>

using namespace facetest;

namespace
{
constexpr float frame = 1.0f / 30.0f;

// A yimble with nothing due: no blink or glance for a long while.
vsface::Yimble calm(juce::int64 seed = 1)
{
    vsface::Yimble y;
    y.random.setSeed(seed);
    y.blinkTimer = 100.0f;
    y.glanceTimer = 100.0f;
    return y;
}

// Runs frames of dt with a held key until the queue has run out (or a limit); returns the pose of
// every frame.
std::vector<int> run(vsface::Yimble& y, float dt, int key, int frames)
{
    std::vector<int> poses;
    double clock = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        clock += dt;
        y.advance(dt, key, y.seenKeyEvents, 0.0f, clock);
        poses.push_back(y.eyePose);
    }
    return poses;
}

int countOf(const std::vector<int>& poses, std::initializer_list<int> wanted)
{
    int n = 0;
    for (int p : poses)
        for (int w : wanted)
            n += p == w ? 1 : 0;
    return n;
}
} // namespace

TEST(Yimble, AHeldKeyTurnsTheEyes)
{
    for (const auto& [key, pose] : { std::pair<int, int> { 70, 3 }, { 67, 3 }, { 66, 0 }, { 60, 0 }, { 53, 0 },
                                     { 52, 4 }, { 40, 4 }, { -1, 0 } })
    {
        auto y = calm();
        y.advance(frame, key, 0, 0.0f, 0.0);
        EXPECT_EQ(y.eyePose, pose) << key;
        EXPECT_EQ(y.idleTime, key < 0 ? 100.0f + frame : 0.0f);
    }
}

TEST(Yimble, ABlinkClosesTheEyesForAQuarterSecondOverAHeldKey)
{
    for (juce::int64 seed : { 1, 7, 8 })
    {
        auto y = calm(seed);
        y.blinkTimer = 0.001f;
        const float dt = 0.01f;
        std::vector<int> poses, rates;
        for (int i = 0; i < 100 && (poses.empty() || !y.eyeQueue.empty()); ++i)
        {
            y.advance(dt, 70, 0, 0.0f, i * dt);
            poses.push_back(y.eyePose);
            rates.push_back(y.animatorHz());
        }
        // Half closed 0.07 s, closed 0.05 s, half closed 0.12 s: 0.24 s in all, then the key pose
        // again and the animator back at 30 Hz in that frame.
        EXPECT_EQ(poses.front(), 1);
        EXPECT_NEAR(countOf(poses, { 2 }), 5, 1);
        EXPECT_NEAR(countOf(poses, { 1, 2 }), 24, 1);
        EXPECT_EQ(poses.back(), 3);
        EXPECT_EQ(rates[rates.size() - 2], 60);
        EXPECT_EQ(rates.back(), 30);
        // The next blink: soon (0.25 to 0.35 s after this one began) or 2 to 10 s away.
        const float next = y.blinkTimer + 0.01f * (float) (poses.size() - 1);
        EXPECT_TRUE((next >= 0.25f && next <= 0.35f) || (next >= 2.0f && next <= 10.0f)) << next;
    }
}

TEST(Yimble, AGlanceWaitsForTwoAndAHalfIdleSeconds)
{
    for (juce::int64 seed : { 1, 2, 3, 4, 5, 6 })
    {
        auto y = calm(seed);
        y.advance(frame, 60, 0, 0.0f, 0.0); // a key, then none
        y.glanceTimer = -5.0f;
        int firstGlance = -1;
        std::vector<int> poses;
        for (int i = 0; i < 200 && (firstGlance < 0 || !y.eyeQueue.empty()); ++i)
        {
            y.advance(frame, -1, 0, 0.0f, i * frame);
            poses.push_back(y.eyePose);
            if (firstGlance < 0 && !y.eyeQueue.empty())
                firstGlance = i;
        }
        // 2.5 s idle is 75 frames; the glance starts in the first frame past it.
        EXPECT_EQ(firstGlance, 75) << seed;
        EXPECT_GT(countOf(poses, { 5, 6 }), 0) << seed;
        EXPECT_GE(y.glanceTimer, 5.0f - 3.0f);
        EXPECT_GE(y.blinkTimer, 1.0f - 3.0f);
        EXPECT_EQ(y.eyePose, 0);
    }
    // The same seed gives the same glance; others differ in side or length.
    auto a = calm(11), b = calm(11);
    a.glanceTimer = b.glanceTimer = 0.0f;
    EXPECT_EQ(run(a, frame, -1, 90), run(b, frame, -1, 90));
    std::set<std::vector<int>> seen;
    for (juce::int64 seed = 20; seed < 30; ++seed)
    {
        auto y = calm(seed);
        y.glanceTimer = 0.0f;
        seen.insert(run(y, frame, -1, 90));
    }
    EXPECT_GT(seen.size(), 3u);
}

TEST(Yimble, TheGlowFollowsTheOutputLevel)
{
    for (const auto& [peak, target] : { std::pair<float, float> { 0.0f, 0.0f }, { -1.0f, 0.0f }, { 1.0f, 1.0f },
                                        { 2.0f, 1.0f }, { std::pow(10.0f, -42.0f / 20.0f), 0.0f },
                                        { std::pow(10.0f, -24.0f / 20.0f), 0.5f }, { 1e-6f, 0.0f } })
        EXPECT_NEAR(vsface::Yimble::levelTarget(peak), target, 1e-4f) << peak;

    auto y = calm();
    for (int i = 0; i < 3; ++i) // 0.1 s of a peak of 0.5
        y.advance(frame, -1, 0, 0.5f, i * frame);
    EXPECT_GT(y.level, 0.9f);
    const float full = y.level;
    for (int i = 0; i < 21; ++i) // 0.7 s of silence: two time constants
        y.advance(frame, -1, 0, 0.0f, i * frame);
    EXPECT_NEAR(y.level, full * std::exp(-2.0f), 0.01f);
    for (int i = 0; i < 60; ++i)
        y.advance(frame, -1, 0, 0.0f, i * frame);
    EXPECT_EQ(y.level, 0.0f);
}

TEST(Yimble, NotesWobbleTheFeelersOnce)
{
    // At a clock of 1/36 s the wobble's sine is at its top: w = 6 x the flash.
    auto quiet = calm(), struck = calm();
    const double c = 1.0 / 36.0;
    quiet.advance(frame, -1, 0, 0.0f, c);
    struck.advance(frame, -1, 2, 0.0f, c); // two notes since the last frame
    const float flash = std::exp(-frame / 0.18f);
    EXPECT_NEAR(struck.keyFlash, flash, 1e-5f);
    EXPECT_NEAR(quiet.feelerAngle[0] - struck.feelerAngle[0], 6.0f * flash, 1e-3f);
    EXPECT_NEAR(struck.feelerAngle[1] - quiet.feelerAngle[1], 6.0f * flash, 1e-3f);
    struck.advance(frame, -1, 2, 0.0f, c);
    EXPECT_NEAR(struck.keyFlash, flash * flash, 1e-5f);
    for (int i = 0; i < 30; ++i)
        struck.advance(frame, -1, 2, 0.0f, c);
    EXPECT_EQ(struck.keyFlash, 0.0f);
    EXPECT_FLOAT_EQ(struck.feelerAngle[0], quiet.feelerAngle[0]);
}

TEST(Yimble, TheFaceTakesThePeakOnceAndPaintsGlowAndEyes)
{
    Face face;
    face.atScale(1.0f);
    auto& e = *face.editor;
    e.yimble = calm();
    const auto glow = vsface::roundedRect(e.toScreen(e.rect("feelerLGlow")));
    const auto eyes = vsface::roundedRect(e.toScreen(e.rect("yimbleBlinkHalf")));
    const auto sum = [](const juce::Image& image, juce::Rectangle<int> r) {
        double total = 0.0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                total += image.getPixelAt(x, y).getBrightness();
        return total;
    };
    e.animateYimble(frame); // the feelers at rest for this clock
    const auto dark = face.snapshot();

    for (int i = 0; i < 3; ++i)
    {
        face.processor.peakLevel.store(0.5f);
        e.animateYimble(frame);
    }
    EXPECT_EQ(face.processor.peakLevel.load(), 0.0f);
    EXPECT_GT(e.yimble.level, 0.9f);
    const auto lit = face.snapshot();
    EXPECT_GT(sum(lit, glow), sum(dark, glow) + 5.0);

    for (int i = 0; i < 120; ++i)
        e.animateYimble(frame);
    EXPECT_EQ(e.yimble.level, 0.0f);
    EXPECT_EQ(sum(face.snapshot(), glow), sum(dark, glow));

    // A blink due: the eyes close in the painting and the animator goes to 60 Hz.
    e.yimble.blinkTimer = 0.0f;
    e.animateYimble(frame);
    e.yimble.blinkTimer = 100.0f;
    EXPECT_EQ(e.yimble.eyePose, 1);
    EXPECT_EQ(e.animatorHz, 60);
    EXPECT_NE(sum(face.snapshot(), eyes), sum(dark, eyes));
    for (int i = 0; i < 10; ++i)
        e.animateYimble(frame);
    EXPECT_EQ(e.yimble.eyePose, 0);
    EXPECT_EQ(e.animatorHz, 30);
    EXPECT_EQ(sum(face.snapshot(), eyes), sum(dark, eyes));
}

TEST(Yimble, AFreshFaceDrawsItsFirstTimesAndTakesTheKeyCount)
{
    VeltspireProcessor processor;
    processor.keyEventCount.store(17);
    VeltspireEditor editor(processor);
    EXPECT_EQ(editor.yimble.seenKeyEvents, 17);
    EXPECT_GE(editor.yimble.blinkTimer, 2.0f);
    EXPECT_LE(editor.yimble.blinkTimer, 10.0f);
    EXPECT_GE(editor.yimble.glanceTimer, 5.0f);
    EXPECT_LE(editor.yimble.glanceTimer, 10.0f);
    EXPECT_EQ(editor.yimble.idleTime, 100.0f);
    EXPECT_EQ(editor.getIndexOfChildComponent(&editor.overlay),
              editor.getIndexOfChildComponent(editor.slotViews[11].get()) + 1);
}

TEST(Yimble, AKeptTurnedFeelerMatchesTheFeelerTurnedAnew)
{
    Face face;
    auto& e = *face.editor;
    // Each size after the first changes the scale or where the face lies in the editor.
    const struct
    {
        int width, height;
        float angle;
    } cases[] = { { 1280, 840, 3.25f }, { 2560, 1680, 3.25f }, { 2560, 1680, -12.0f }, { 2560, 1800, 3.25f } };
    for (const auto& c : cases)
    {
        e.setSize(c.width, c.height);
        ASSERT_EQ(e.getDesignArea().getY(), c.height == 1800 ? 60 : 0);
        for (int side = 0; side < 2; ++side)
        {
            const juce::String name = side == 0 ? "feelerL" : "feelerR";
            const auto pivot = e.rect(name + "Pivot").getPosition();
            juce::Image anew(juce::Image::ARGB, c.width, c.height, true);
            {
                juce::Graphics g(anew);
                e.drawLayer(g, name, e.rect(name),
                            juce::AffineTransform::rotation(c.angle * 0.017453292f, pivot.x, pivot.y), 1.0f);
            }
            for (int pass = 0; pass < 2; ++pass) // made, then taken from what is kept
            {
                juce::Image kept(juce::Image::ARGB, c.width, c.height, true);
                {
                    juce::Graphics g(kept);
                    e.drawFeeler(g, side, c.angle);
                }
                int worst = 0, off = 0;
                int64_t ink = 0;
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x)
                    {
                        const auto a = anew.getPixelAt(x, y), b = kept.getPixelAt(x, y);
                        ink += a.getAlpha();
                        const int d = std::max({ std::abs(a.getAlpha() - b.getAlpha()), std::abs(a.getRed() - b.getRed()),
                                                 std::abs(a.getGreen() - b.getGreen()),
                                                 std::abs(a.getBlue() - b.getBlue()) });
                        worst = std::max(worst, d);
                        off += d > 2 ? 1 : 0;
                    }
                EXPECT_GT(ink, 500 * 255) << c.width << " " << c.angle << " " << side;
                // The renderer's fixed-point stepping may round an edge pixel or two differently.
                EXPECT_LE(worst, 16) << c.width << " " << c.angle << " " << side << " pass " << pass;
                EXPECT_LE(off, 4) << c.width << " " << c.angle << " " << side << " pass " << pass;
            }
        }
    }
    EXPECT_GT(e.turnedFeelerBytes(), 0);
}

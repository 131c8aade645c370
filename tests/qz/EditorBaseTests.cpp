/*
 * Drives the editor base class through a small subclass and checks exact rectangles, object state
 * and rendered pixels. Tests with artwork fill a FixtureArt with named PNG and JSON blocks, pass
 * its source to the constructor, call setSize to run the layout, then render the editor and sample
 * the image. Flat fixture colours let one pixel tell which picture was drawn. At the usual 1280 x
 * 840 design size the scale is 1, so design coordinates equal pixels. The processor is declared
 * before the editor because the editor keeps a reference to it for its whole life.
 */
#include "qz/EditorBase.h"
#include "qz/EmbeddedArt.h"
#include "QzTestSupport.h"
#include <gtest/gtest.h>

using qztest::FixtureArt;
using qztest::red;
using qztest::green;
using qztest::blue;
using qztest::near;

namespace
{

// Implements the layout hook by recording what the base passes in, so a test can compare the area
// a subclass receives with the one getContentArea() reports. The inherited constructors take the
// design size with or without an art source.
class TestEditor : public qz::EditorBase
{
public:
    using qz::EditorBase::EditorBase;
    void layoutContent(juce::Rectangle<int> area) override
    {
        lastContent = area;
        ++layouts;
    }
    void artReleased() override { ++releases; }

    juce::Rectangle<int> lastContent;
    int layouts = 0;
    // Counts artReleased calls, which the base makes from releaseArtMemory.
    int releases = 0;
};

// The full-face art and the logo: panel red at @1x, green at @2x.
FixtureArt& faceArt(FixtureArt& art)
{
    // Both panels keep the proportions of the 1280 x 840 design at a fraction of its size: 64 x 42
    // is a twentieth, and the @2x picture doubles that. The fixture is returned so that callers
    // can chain more art onto it.
    return art.add("panel1x_png", qztest::pngOf(64, 42, red))
        .add("panel2x_png", qztest::pngOf(128, 84, green))
        .add("logo1x_png", qztest::pngOf(8, 8, blue));
}
} // namespace

// On small screens the tighter side decides, with a tenth to spare: 768 / 840 * 0.9 is 0.822857,
// while the width of 1366 would allow 0.96. A screen of 800 x 480 would come to 0.51 and is raised
// to the floor of 0.6. The last three rows have a width or height of zero or less and give the
// upper limit of 1.5.
TEST(EditorBase, OpeningScaleForScreens)
{
    const struct
    {
        float w, h, scale;
    } cases[] = { { 1920, 1080, 1.0f }, { 2560, 1440, 1.2f }, { 3840, 2160, 1.5f }, { 1366, 768, 0.822857f },
                  { 1024, 600, 0.642857f }, { 800, 480, 0.6f }, { 0, 0, 1.5f }, { 1920, 0, 1.5f }, { -5, 900, 1.5f } };
    for (const auto& c : cases)
        EXPECT_NEAR(qz::EditorBase::openingScaleForRoom(c.w, c.h, 1280, 840), c.scale, 1e-5f) << c.w << " x " << c.h;
    // The window sizes these scales lead to after rounding: 1280 * 0.822857 is 1053.26 and 840 *
    // 0.822857 is 691.2, while 1280 * 0.642857 is 822.86 and rounds up to 823.
    EXPECT_EQ(juce::roundToInt(1280 * qz::EditorBase::openingScaleForRoom(1366, 768, 1280, 840)), 1053);
    EXPECT_EQ(juce::roundToInt(840 * qz::EditorBase::openingScaleForRoom(1366, 768, 1280, 840)), 691);
    EXPECT_EQ(juce::roundToInt(1280 * qz::EditorBase::openingScaleForRoom(1024, 600, 1280, 840)), 823);
    EXPECT_EQ(juce::roundToInt(840 * qz::EditorBase::openingScaleForRoom(1024, 600, 1280, 840)), 540);
    // A design side of zero or less gives nothing to scale from, so the result is a neutral 1.
    EXPECT_FLOAT_EQ(qz::EditorBase::openingScaleForRoom(1920, 1080, 0, 840), 1.0f);
    EXPECT_FLOAT_EQ(qz::EditorBase::openingScale(1280, -1), 1.0f);
}

// The design area is the largest centred rectangle with the design's proportions. In 1600 x 900
// the height limits it: 900 * 1280 / 840 is 1371.43, rounded to 1371, and half of the remaining
// 229 is 114.5, rounded to 115. The scale comes from that rounded width, 1371 / 1280 = 1.07109,
// and not from 900 / 840 = 1.07143; the tight tolerance tells the two apart.
TEST(EditorBase, DesignAreaAndUiScale)
{
    EXPECT_EQ(qz::designAreaFor({ 0, 0, 1600, 900 }, 1280, 840), juce::Rectangle<int>(115, 0, 1371, 900));
    EXPECT_NEAR(qz::uiScaleFor(1600, 900, 1280, 840), 1371.0f / 1280.0f, 1e-7f);
    EXPECT_NEAR(qz::uiScaleFor(1600, 900, 1280, 840), 1.07109f, 1e-5f);
    EXPECT_EQ(qz::designAreaFor({ 0, 0, 1280, 840 }, 1280, 840), juce::Rectangle<int>(0, 0, 1280, 840));
    // A window that is too tall gets its margins above and below instead: (2000 - 840) / 2 is 580.
    EXPECT_EQ(qz::designAreaFor({ 0, 0, 1280, 2000 }, 1280, 840), juce::Rectangle<int>(0, 580, 1280, 840));
    EXPECT_EQ(qz::designAreaFor({ 0, 0, 300, 200 }, 0, 840), juce::Rectangle<int>(0, 0, 300, 200));
    EXPECT_FLOAT_EQ(qz::uiScaleFor(300, 200, 0, 840), 1.0f);
    // With just the design height missing, the area is the whole window and the scale still
    // follows from the widths: 640 / 1280.
    EXPECT_FLOAT_EQ(qz::uiScaleFor(640, 200, 1280, 0), 0.5f);

    qztest::TestProcessor processor;
    TestEditor editor(processor, 1280, 840);
    editor.setSize(1600, 900);
    EXPECT_EQ(editor.getDesignArea(), juce::Rectangle<int>(115, 0, 1371, 900));
    EXPECT_NEAR(editor.getUiScale(), 1371.0f / 1280.0f, 1e-7f);
    EXPECT_NEAR(editor.skin.scale, editor.getUiScale(), 1e-7f);
}

TEST(EditorBase, VectorLayoutWithoutArt)
{
    qztest::TestProcessor processor;
    TestEditor editor(processor, 1280, 840);
    editor.setSize(1280, 840);
    // The content keeps 12 pixels free at the left, right and bottom and starts 12 below the rule
    // at y 30: 1280 - 24 is 1256, and 840 - 42 - 12 is 786.
    EXPECT_EQ(editor.getContentArea(), juce::Rectangle<int>(12, 42, 1256, 786));
    EXPECT_EQ(editor.lastContent, juce::Rectangle<int>(12, 42, 1256, 786));
    // The logo's place is worked out even without a picture: 24 wide and 12 from the right edge,
    // so 1280 - 12 - 24 is 1244. The badge itself stays hidden.
    EXPECT_EQ(editor.logoBounds(), juce::Rectangle<int>(1244, 3, 24, 24));
    EXPECT_FALSE(editor.logoBadge.isVisible());
    // An opaque JUCE component promises to fill its whole area, so paint has to cover any margins
    // as well.
    EXPECT_TRUE(editor.isOpaque());
    EXPECT_EQ(&editor.getLookAndFeel(), &editor.lookAndFeel);
    EXPECT_EQ(editor.lookAndFeel.skin, &editor.skin);

    // Background, the title strip's rule at y 30 from 12 to 1268.
    const auto image = qztest::render(editor);
    EXPECT_TRUE(near(image.getPixelAt(640, 500), qz::colours::background));
    EXPECT_TRUE(near(image.getPixelAt(640, 30), qz::colours::outline));
    // The rule stops 12 pixels short of both edges, so these two points still show the background.
    EXPECT_TRUE(near(image.getPixelAt(6, 30), qz::colours::background));
    EXPECT_TRUE(near(image.getPixelAt(1274, 30), qz::colours::background));
    // Where the ink of a letter falls depends on the font, so the title is found by scanning the
    // left of the strip for one bright pixel.
    bool titleInked = false;
    for (int x = 12; x < 120 && !titleInked; ++x)
        for (int y = 5; y < 25 && !titleInked; ++y)
            titleInked = image.getPixelAt(x, y).getBrightness() > 0.5f;
    EXPECT_TRUE(titleInked);

    // No manifest entry has this name, so place uses the given rectangle, which stays unchanged at
    // scale 1 with the design area at the origin.
    EXPECT_EQ(editor.place("anything", { 10.0f, 20.0f, 30.0f, 40.0f }), juce::Rectangle<int>(10, 20, 30, 40));
    EXPECT_EQ(editor.getControlParameterIndex(editor.logoBadge), -1);
}

TEST(EditorBase, NoDesignSize)
{
    qztest::TestProcessor processor;
    TestEditor editor(processor, 0, 0);
    editor.setSize(300, 200);
    EXPECT_EQ(editor.getDesignArea(), juce::Rectangle<int>(0, 0, 300, 200));
    EXPECT_FLOAT_EQ(editor.getUiScale(), 1.0f);
    EXPECT_EQ(editor.getContentArea(), juce::Rectangle<int>(12, 42, 276, 146));
    // The logo is measured back from the design width, which is 0 here, so it lands left of the
    // window: 0 - 12 - 24 is -36.
    EXPECT_EQ(editor.logoBounds(), juce::Rectangle<int>(-36, 3, 24, 24));
    const auto image = qztest::render(editor); // paints without art or design size
    EXPECT_TRUE(near(image.getPixelAt(150, 100), qz::colours::background));
}

TEST(EditorBase, PanelArtPaintsOverTheDesignArea)
{
    FixtureArt art;
    faceArt(art);
    qztest::TestProcessor processor;
    TestEditor editor(processor, art.source(), 1280, 840);
    editor.setSize(1280, 840);
    ASSERT_NE(editor.skin.panel, nullptr);
    // With panel art the content starts at 30 itself rather than 12 below it, and so is 12 taller
    // than in the vector layout: 840 - 30 - 12 is 798.
    EXPECT_EQ(editor.getContentArea(), juce::Rectangle<int>(12, 30, 1256, 798));
    EXPECT_TRUE(editor.logoBadge.isVisible());
    EXPECT_EQ(editor.logoBadge.getBounds(), juce::Rectangle<int>(1244, 3, 24, 24));

    // At scale 1 the @1x panel (red) covers the face; the logo draws on top.
    const auto image = qztest::render(editor);
    EXPECT_TRUE(near(image.getPixelAt(640, 420), red));
    // This is the middle of the 24 x 24 badge at (1244, 3).
    EXPECT_TRUE(near(image.getPixelAt(1256, 15), blue));
    // Twice the pixels: the @2x panel (green) is chosen, and only that density is decoded.
    const auto* panel = editor.skin.panel;
    // The slots are indexed by density. Nothing has asked for @2x so far, so its image must still
    // be null after the first render.
    EXPECT_TRUE(panel->slots[2].decoded.isNull());
    const auto big = qztest::render(editor, 2.0f);
    EXPECT_TRUE(near(big.getPixelAt(1280, 840), green));
    EXPECT_TRUE(panel->slots[2].decoded.isValid());

    // Releasing drops the decoded images of both densities but keeps the panel object, which is
    // why the pointer taken earlier can still be read below.
    editor.releaseArtMemory();
    EXPECT_EQ(editor.releases, 1);
    EXPECT_TRUE(panel->slots[1].decoded.isNull());
    EXPECT_TRUE(panel->slots[2].decoded.isNull());
}

// Manifest rectangles are in design units: each value is multiplied by the scale and rounded, then
// x is moved by the design area's left edge. The content's x is 100 * 1.07109 = 107.1, so 115 +
// 107 = 222, and its y is 53.55, rounded to 54.
TEST(EditorBase, ManifestPlacesContentAndLogo)
{
    FixtureArt art;
    faceArt(art).add("art_json", qztest::textBlock(R"({"layout": {"content": [100, 50, 200, 100], "logo": [10, 10, 40, 40]}})"));
    qztest::TestProcessor processor;
    TestEditor editor(processor, art.source(), 1280, 840);
    editor.setSize(1600, 900);
    const float s = 1371.0f / 1280.0f;
    EXPECT_EQ(editor.getContentArea(), juce::Rectangle<int>(115 + juce::roundToInt(100 * s), juce::roundToInt(50 * s),
                                                            juce::roundToInt(200 * s), juce::roundToInt(100 * s)));
    EXPECT_EQ(editor.logoBadge.getBounds(),
              juce::Rectangle<int>(115 + juce::roundToInt(10 * s), juce::roundToInt(10 * s), juce::roundToInt(40 * s),
                                   juce::roundToInt(40 * s)));
}

TEST(EditorBase, BackdropAndVignetteInTheMargins)
{
    FixtureArt art;
    faceArt(art).add("backdrop1x_png", qztest::pngOf(4, 4, juce::Colour(0xff808080)));
    qztest::TestProcessor processor;
    TestEditor editor(processor, art.source(), 1280, 840);
    // The design area covers x 115 to 1486, which leaves margins of 115 and 114 for the backdrop.
    // The first sample at x 110 is five pixels outside the panel.
    editor.setSize(1600, 900);
    const auto image = qztest::render(editor);
    // Inside the margin near the design area's edge the backdrop is barely darkened; in the far
    // corner the vignette darkens it.
    const auto nearEdge = image.getPixelAt(110, 450);
    const auto corner = image.getPixelAt(1, 1);
    EXPECT_TRUE(near(nearEdge, juce::Colour(0xff808080), 4));
    EXPECT_LT(corner.getBrightness(), nearEdge.getBrightness() - 0.05f);
    EXPECT_TRUE(near(image.getPixelAt(800, 450), green)); // pixel scale 1.07 asks for @2x
}

// Both blocks exist under valid art names, yet no picture comes out of them. The choice between
// art and vector drawing must therefore depend on a successful decode, not on the name being
// present.
TEST(EditorBase, UndecodableArtFallsBackToVectorStrip)
{
    FixtureArt art;
    art.add("panel1x_png", qztest::textBlock("not a png")).add("logo1x_png", qztest::textBlock("nor this"));
    qztest::TestProcessor processor;
    TestEditor editor(processor, art.source(), 1280, 840);
    editor.setSize(1280, 840);
    const auto image = qztest::render(editor); // nothing decodes; nothing crashes
    EXPECT_TRUE(near(image.getPixelAt(640, 420), qz::colours::background));
    EXPECT_TRUE(near(image.getPixelAt(640, 30), qz::colours::outline)); // the title strip's rule
}

// The panel is created on the first request and then kept, so clicking again, closing or resizing
// works on the same object. The raw pointer taken below is compared later to prove that no second
// one was built.
TEST(EditorBase, AboutPanelOpensOnceAndFollowsTheEditor)
{
    qztest::TestProcessor processor;
    TestEditor editor(processor, 1280, 840);
    editor.setSize(1280, 840);
    EXPECT_EQ(editor.aboutPanel, nullptr);
    editor.logoClicked();
    ASSERT_NE(editor.aboutPanel, nullptr);
    auto* panel = editor.aboutPanel.get();
    editor.logoBadge.onClick(); // what a click on the badge does
    EXPECT_EQ(editor.aboutPanel.get(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->getBounds(), editor.getLocalBounds());
    // The rows form a centred column 300 wide, so x is (1280 - 300) / 2 = 490. Heights of 38, 28
    // and 28, a gap of 12, then 28, a gap of 4 and 28 add up to 166, and (840 - 166) / 2 puts the
    // first row at 337.
    EXPECT_EQ(panel->titleLabel.getBounds(), juce::Rectangle<int>(490, 337, 300, 38));
    EXPECT_EQ(panel->versionLabel.getBounds(), juce::Rectangle<int>(490, 375, 300, 28));
    EXPECT_EQ(panel->makerLabel.getBounds(), juce::Rectangle<int>(490, 403, 300, 28));
    EXPECT_EQ(panel->linkButton.getBounds(), juce::Rectangle<int>(490, 443, 300, 28));
    EXPECT_EQ(panel->closeButton.getBounds(), juce::Rectangle<int>(490, 475, 300, 28));
    EXPECT_EQ(panel->titleLabel.getText(), "Murkhollow");
    EXPECT_EQ(panel->versionLabel.getText(), "Version 0.1.3");
    EXPECT_EQ(panel->makerLabel.getText(), "Free, from Pellmoss Audio.");
    EXPECT_EQ(panel->closeButton.getButtonText(), "Close");
    EXPECT_EQ(panel->linkButton.getTitle(), "Open " + panel->linkButton.getButtonText());
    EXPECT_FALSE(panel->linkButton.getButtonText().containsChar('/'));
    EXPECT_TRUE(panel->titleLabel.getFont().isBold());

    const auto image = qztest::render(editor);
    EXPECT_TRUE(near(image.getPixelAt(640, 1), qz::colours::accentSoft));
    EXPECT_TRUE(near(image.getPixelAt(640, 100), qz::colours::background));

    // Closing hides the panel without deleting it, and a hidden panel still follows a resize, so
    // it is in place when shown again. In a window 200 wide the column shrinks to 200 - 24 = 176.
    panel->closeButton.onClick();
    EXPECT_FALSE(panel->isVisible());
    editor.setSize(200, 600);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 200, 600));
    EXPECT_EQ(panel->titleLabel.getWidth(), 176);
    editor.logoClicked();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(editor.aboutPanel.get(), panel);
}

TEST(EditorBase, ArtCacheLivesFromTheFirstEditorToTheLast)
{
    FixtureArt art;
    faceArt(art);
    qztest::TestProcessor processor;
    auto first = std::make_unique<TestEditor>(processor, art.source(), 1280, 840);
    auto second = std::make_unique<TestEditor>(processor, art.source(), 1280, 840);
    // Editors with the same art source share one store through a reference-counted cache, so the
    // second editor's pointers must stay valid when the first one goes.
    EXPECT_EQ(first->skin.store, second->skin.store);
    EXPECT_EQ(first->artCache.getReferenceCount(), 2);
    first.reset();
    EXPECT_EQ(second->artCache.getReferenceCount(), 1);
    EXPECT_EQ(second->skin.panel, second->skin.store->find("panel")); // still valid
    second.reset();
    // With the last editor gone, JUCE has destroyed the shared cache, and this pointer creates a
    // new one with no stores. Another editor still alive at this point would keep the old cache
    // and its contents.
    juce::SharedResourcePointer<qz::ArtStoreCache> after;
    EXPECT_TRUE(after->stores.empty());
}

// The opening size depends on the screen the test runs on, so it is compared with openingScale
// instead of fixed numbers. The minimum size is 0.6 of the design: 768 x 504.
TEST(EditorBase, DefaultSizeAndLimits)
{
    qztest::TestProcessor processor;
    TestEditor editor(processor, 1280, 840);
    editor.setDefaultSize();
    EXPECT_TRUE(editor.isResizable());
    auto* limits = editor.getConstrainer();
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->getMinimumWidth(), 768);
    EXPECT_EQ(limits->getMinimumHeight(), 504);
    EXPECT_EQ(limits->getMaximumWidth(), 6000);
    EXPECT_EQ(limits->getMaximumHeight(), 6000);
    const float s0 = qz::EditorBase::openingScale(1280, 840);
    EXPECT_GE(s0, 0.6f);
    EXPECT_LE(s0, 1.5f);
    EXPECT_EQ(editor.getWidth(), juce::roundToInt(1280 * s0));
    EXPECT_EQ(editor.getHeight(), juce::roundToInt(840 * s0));
}

TEST(EditorBase, HostControlLookupOnlyForAax)
{
    // JUCE reads the wrapper type in the processor's constructor, so it is set just before and put
    // back right after. Without the second call the plain processor further down could count as
    // AAX too.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_AAX);
    qztest::TestProcessor aaxProcessor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ(aaxProcessor.wrapperType, juce::AudioProcessor::wrapperType_AAX);

    TestEditor editor(aaxProcessor, 1280, 840);
    juce::Component holder, inner;
    holder.getProperties().set(qz::qzControlParameterIndex(), 7);
    holder.addChildComponent(inner);
    editor.addChildComponent(holder);
    EXPECT_EQ(editor.getControlParameterIndex(inner), 7);  // from the nearest ancestor with the property
    EXPECT_EQ(editor.getControlParameterIndex(holder), 7);
    EXPECT_EQ(editor.getControlParameterIndex(editor), -1); // the editor itself is not asked
    // Even with the property set on the editor the answer stays -1, because the search upwards
    // stops below the editor.
    editor.getProperties().set(qz::qzControlParameterIndex(), 3);
    juce::Component bare;
    editor.addChildComponent(bare);
    EXPECT_EQ(editor.getControlParameterIndex(bare), -1);
    // The editor does not own these local components; they are detached before holder moves under
    // another editor.
    editor.removeAllChildren();

    qztest::TestProcessor plain;
    TestEditor other(plain, 1280, 840);
    other.addChildComponent(holder);
    EXPECT_EQ(other.getControlParameterIndex(inner), -1); // not AAX: always -1
    other.removeChildComponent(&holder);
}

TEST(EditorBase, EmbeddedArtDrawsThePanelAndPlacesTheLogo)
{
    qztest::TestProcessor processor;
    TestEditor editor(processor, qz::embeddedArtSource(), 1280, 840);
    editor.setSize(1280, 840);
    // The 0 passed here is the fallback, so a result of 3 can only come from the embedded
    // manifest.
    EXPECT_EQ(editor.skin.manifest.frames("lamp", 0), 3); // the kit's defaults are embedded
    ASSERT_NE(editor.skin.panel, nullptr);
    EXPECT_EQ(editor.skin.panel->designSize(), juce::Point<int>(1280, 840));
    EXPECT_EQ(editor.getContentArea(), juce::Rectangle<int>(12, 30, 1256, 798));
    const auto logo = editor.skin.manifest.rect("logo", {});
    EXPECT_TRUE(editor.logoBadge.isVisible());
    EXPECT_EQ(editor.logoBadge.getBounds(), logo.toNearestInt());

    // The face is the panel's own picture, with no vector title strip over it.
    const auto face = qztest::render(editor);
    const auto panel = editor.skin.panel->decodeCopy(1);
    // The editor has exactly the design size and is rendered at scale 1, so the face and the @1x
    // panel share pixel coordinates. The first point lies where the vector strip would draw its
    // rule.
    for (auto p : { juce::Point<int>(640, 30), juce::Point<int>(420, 300), juce::Point<int>(100, 700) })
        EXPECT_TRUE(near(face.getPixelAt(p.x, p.y), panel.getPixelAt(p.x, p.y))) << p.toString();
}

// The frame tick: the face follows the host and the audio side at the next tick.
#include "editor/FaceDriver.h"
#include "editor/FaceGeometry.h"
#include "editor/FaceTexts.h"
#include "editor/SlotView.h"

using namespace facetest;

namespace
{
struct TickedFace : ShownFace
{
    TickedFace() { editor->animator.stopTimer(); } // the test ticks by hand

    bool litOf(const juce::String& name)
    {
        for (const auto& lamp : editor->panelLits)
            if (lamp.name == name)
                return lamp.lit;
        ADD_FAILURE() << "no lamp " << name;
        return false;
    }
};
} // namespace

TEST(EditorTick, TheAnimatorTicksAtThirtyHertz)
{
    Face face;
    EXPECT_TRUE(face.editor->animator.isTimerRunning());
    EXPECT_EQ(face.editor->animator.getTimerInterval(), 33);
    EXPECT_EQ(face.editor->animatorHz, 30);
}

TEST(EditorTick, LampsFaderCapsAndStepsFollowTheHost)
{
    TickedFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    e.tick();

    face.hostSets("q3_pitch", -12.0f);
    face.hostSets("seq_latch", 1.0f);
    face.hostSets("seq_arp", 4.0f);
    face.hostSets("seq_steps", 8.0f);
    EXPECT_FLOAT_EQ(e.shownPitch[2], 0.5f);
    e.tick();
    EXPECT_FLOAT_EQ(e.shownPitch[2], 0.25f);
    EXPECT_TRUE(face.litOf("seqLatchLit"));
    EXPECT_TRUE(face.litOf("seqArp5Lit"));
    EXPECT_FALSE(face.litOf("seqArp1Lit"));
    EXPECT_EQ(e.shownSteps, 8);

    // The playing step's lamp, and none while the sequencer stands.
    for (int step : { 0, 5, 6, -1 })
    {
        face.processor.seqStepShown = step;
        e.tick();
        for (int k = 1; k <= 16; ++k)
            EXPECT_EQ(face.litOf("seqLamp" + juce::String(k) + "Lit"), k - 1 == step) << step << " " << k;
    }
}

TEST(EditorTick, BaysFollowModuleChangesButNotTheDraggedPlate)
{
    TickedFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    face.processor.swapModule(1, 2);
    face.processor.swapModule(3, 2);
    e.tick();
    EXPECT_EQ(e.slotViews[1]->shownType, 2);
    EXPECT_EQ(e.slotViews[1]->artName, "module" + vsface::camel(velt::moduleSpec(0, 2)->code));

    e.draggedSlot = 3;
    const bool inWas = e.slotViews[3]->inOn;
    face.processor.swapModule(3, 1);
    face.hostSets("s4_in", inWas ? 0.0f : 1.0f);
    e.tick();
    EXPECT_EQ(e.slotViews[3]->shownType, 2);
    EXPECT_NE(e.slotViews[3]->inOn, inWas);
    e.draggedSlot = -1;
    e.tick();
    EXPECT_EQ(e.slotViews[3]->shownType, 1);
}

TEST(EditorTick, RoutesInUseAndTheFrameClock)
{
    TickedFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    e.tick();
    EXPECT_EQ(e.usedRoutes, 0);
    face.processor.addRoute(5, 97, 0.3f);
    face.hostSets("r2_src", 3.0f); // a source without a destination still counts
    e.tick();
    EXPECT_EQ(e.usedRoutes, 2);

    // After a long gap the face moves on by at most a tenth of a second.
    e.lastTickMs -= 5000.0;
    const double before = e.clock;
    e.tick();
    EXPECT_NEAR(e.clock - before, 0.1, 1e-6);

    // Hidden, nothing is polled.
    e.setVisible(false);
    const double last = e.lastTickMs;
    face.hostSets("seq_latch", 1.0f);
    e.tick();
    EXPECT_EQ(e.lastTickMs, last);
    EXPECT_FALSE(face.litOf("seqLatchLit"));
}

TEST(EditorTick, APresetLoadShowsAtTheNextTickWithoutAnyCallToTheFace)
{
    TickedFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    e.tick();
    int program = -1;
    for (int i = 1; i < VeltspireProcessor::numFactoryPrograms() && program < 0; ++i)
    {
        face.processor.loadFactoryProgram(i);
        for (int s = 0; s < 12; ++s)
            if (face.processor.slotType(s) != e.slotViews[(size_t) s]->shownType)
                program = i;
    }
    ASSERT_GT(program, 0);
    e.tick();
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ(e.slotViews[(size_t) s]->shownType, face.processor.slotType(s)) << s;
    EXPECT_EQ(e.lcdText, face.processor.factoryProgramName(program));
}

namespace
{
// A see-through child over the whole face that notes every region the window paints.
struct PaintProbe : juce::Component
{
    PaintProbe() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics& g) override { painted.add(g.getClipBounds()); }
    juce::RectangleList<int> painted;
};
} // namespace

TEST(EditorTick, EachChangeRepaintsOnlyItsOwnRectangle)
{
    TickedFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    // Two probes cover the face but for the yimble's feelers, which move at every frame.
    PaintProbe probe, belowFeelers;
    for (auto* p : { &probe, &belowFeelers })
        e.addAndMakeVisible(p);
    probe.setBounds(e.getLocalBounds().withHeight(160));
    belowFeelers.setBounds(e.getLocalBounds().withTrimmedLeft(240));
    // Windows of other test programs come and go on the same display; the face takes no pointer
    // here, so no hover repaints its buttons meanwhile.
    e.setInterceptsMouseClicks(false, false);
    // The fresh window's exposure is painted before anything is measured: JUCE may read it late
    // and then paint the whole window again at whichever tick comes next.
    ASSERT_TRUE(murktest::paintWholeExposure(e));
    // Runs the message loop until a while passes with nothing painted.
    auto quiet = [&] {
        for (int i = 0; i < 20; ++i)
        {
            probe.painted.clear();
            belowFeelers.painted.clear();
            murktest::pumpMessages(200);
            if (probe.painted.isEmpty() && belowFeelers.painted.isEmpty())
                break;
        }
    };
    auto settle = [&] {
        e.tick();
        quiet();
    };
    auto paintedAfterTick = [&] {
        probe.painted.clear();
        belowFeelers.painted.clear();
        e.tick();
        murktest::pumpMessages(300);
        auto right = belowFeelers.painted.getBounds();
        if (!right.isEmpty())
            right += belowFeelers.getPosition();
        return probe.painted.getBounds().getUnion(right);
    };
    settle();
    EXPECT_TRUE(paintedAfterTick().isEmpty()) << "a tick with nothing new paints nothing";

    face.hostSets("q3_pitch", 24.0f);
    settle(); // the fader slider itself follows through its attachment
    face.hostSets("q3_pitch", -24.0f);
    quiet();
    const auto topCap = e.toScreen(e.faderCapRect(2));
    auto painted = paintedAfterTick();
    const auto bottomCap = e.toScreen(e.faderCapRect(2));
    EXPECT_FALSE(painted.isEmpty());
    EXPECT_TRUE(vsface::enclosingPixels(vsface::grownBy(topCap.getUnion(bottomCap), 2.0f)).contains(painted))
        << painted.toString();

    // (the invisible switch over the lamp repaints its own bounds, the lamp's rect, as it follows)
    settle();
    face.hostSets("seq_latch", 1.0f);
    painted = paintedAfterTick();
    EXPECT_TRUE(vsface::enclosingPixels(vsface::grownBy(e.toScreen(e.rect("seqLatchLit")), 2.0f)).contains(painted))
        << painted.toString();

    // The first route repaints the Routes button; a route's depth does not.
    settle();
    face.processor.addRoute(4, 98, 0.5f);
    painted = paintedAfterTick();
    EXPECT_TRUE(vsface::enclosingPixels(e.toScreen({ 15, 55, 238, 30 })).contains(painted)) << painted.toString();
    settle();
    face.processor.setRouteDepth(0, -0.5f);
    painted = paintedAfterTick();
    EXPECT_TRUE(painted.isEmpty()) << painted.toString();
    e.removeChildComponent(&probe);
    e.removeChildComponent(&belowFeelers);
}

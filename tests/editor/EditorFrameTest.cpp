// The frame: its controls bound to the host parameters, driven with the mouse and the keyboard,
// its lamps, its texts, and its life inside a host that may delete it at any moment.
#include "editor/FaceDriver.h"
#include "editor/FaceGeometry.h"
#include "editor/SlotView.h"
#include <map>
#include <set>

using namespace facetest;

namespace
{
// The point is in the knob's own coordinates, as press, dragTo, release and doubleClick are given
// it here. A knob whose cap sits off the middle of its bounds carries that distance in
// centreOffset, so a plain centre could miss the cap.
juce::Point<float> capCentre(vsface::CapKnob& knob)
{
    return knob.getLocalBounds().toFloat().getCentre() + knob.centreOffset;
}
} // namespace

TEST(EditorFrame, OpeningResizingAndTickingWriteNoParameter)
{
    VeltspireProcessor processor;
    // The record is attached before the editor exists, so a write made while the editor is being
    // built would be caught too. The inner scope then deletes the editor before the record is
    // read, which covers closing as well.
    HostRecord host(processor);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        editor->setSize(1280, 840);
        murktest::showOnDesktop(*editor);
        // The first two sizes keep the 1280 by 840 shape, at 0.6 and 1.5 times. The third, 1500 by
        // 700, is much wider for its height, so the layout also has to cope with spare room.
        for (const auto& size : { juce::Point<int>(768, 504), { 1920, 1260 }, { 1500, 700 } })
        {
            editor->setSize(size.x, size.y);
            murktest::pumpMessages(120);
        }
    }
    EXPECT_TRUE(host.changes.empty());
    EXPECT_TRUE(host.begins.empty());
}

TEST(EditorFrame, LampsStartAsTheirTests)
{
    Face before;
    before.hostSets("seq_on", 1.0f);
    before.hostSets("mode", 2.0f);
    before.hostSets("q5_acc", 1.0f);
    // The parameters are set before this second editor is built, so its lamps must take their
    // state from the processor while it is constructed, not from a later tick. Nothing pumps
    // messages between here and the checks.
    before.editor = std::make_unique<VeltspireEditor>(before.processor);
    ASSERT_EQ(before.editor->panelLits.size(), 83u);
    std::map<juce::String, bool> lit;
    for (const auto& lamp : before.editor->panelLits)
    {
        EXPECT_EQ(lamp.lit, lamp.test()) << lamp.name;
        lit[lamp.name] = lamp.lit;
    }
    EXPECT_TRUE(lit["seqOnLit"]);
    EXPECT_FALSE(lit["seqLatchLit"]);
    // Mode is one choice parameter with several lamps. Value 2 has to light the legato lamp and
    // leave the poly lamp dark.
    EXPECT_TRUE(lit["voiceLegatoLit"]);
    EXPECT_FALSE(lit["voicePolyLit"]);
    EXPECT_TRUE(lit["seqA5Lit"]);
    EXPECT_TRUE(lit["seqRate4Lit"]); // 1/16, the default rate
    // The default of q1_on is not fixed here. The lamp is held against the raw parameter value
    // instead, with anything over 0.5 counting as on, so the check stands whichever way the first
    // step starts.
    EXPECT_TRUE(lit["seqG1Lit"] == (before.processor.apvts.getRawParameterValue("q1_on")->load() > 0.5f));
    EXPECT_EQ(before.editor->panelLits.front().name, "seqOnLit");
    EXPECT_EQ(before.editor->panelLits.back().name, "seqLamp16Lit");
}

TEST(EditorFrame, ControlsCarryTheirTextsAndParameterIndices)
{
    Face face;
    auto& e = *face.editor;
    EXPECT_EQ(e.glideKnob.slider.getTitle(), "Glide");
    EXPECT_EQ(e.glideKnob.slider.getHelpText(), "Time to slide from one note to the next. 0 is off. Double-click to reset.");
    EXPECT_EQ(e.bendKnob.slider.getTitle(), "Bend range");
    const auto rates = face.processor.apvts.getParameter("seq_rate")->getAllValueStrings();
    // A rate key's position follows the order of the parameter's own value strings, so the index
    // is looked up, not written down. indexOf gives -1 for a missing string, and the assertion
    // stops the test before that is cast to an unsigned index.
    const int sixteenth = rates.indexOf("1/16");
    ASSERT_GE(sixteenth, 0);
    EXPECT_EQ(e.rateKeys.buttons[(size_t) sixteenth]->getTitle(), "Sequencer rate 1/16");
    EXPECT_EQ(e.rateKeys.buttons[(size_t) sixteenth]->getDescription(), "Sequencer rate: 1/16");
    EXPECT_EQ(e.modeKeys.buttons.size(), 3u);
    EXPECT_EQ(e.routingKeys.buttons.size(), 2u);
    EXPECT_EQ(e.arpKeys.buttons.size(), 6u);
    // JUCE switches off sibling buttons that share a non-zero radio group id. The key rows lie in
    // the same parent, so each row tested here needs its own id: with a shared one, pressing an
    // arp key would release the lit mode key.
    EXPECT_EQ(e.modeKeys.buttons[0]->getRadioGroupId(), 16641);
    EXPECT_EQ(e.arpKeys.buttons[5]->getRadioGroupId(), 16644);
    EXPECT_EQ(e.stepSlideButtons[11].getTitle(), "Step 12 slide");
    EXPECT_EQ(e.stepSlideButtons[11].getHelpText(),
              "Step 12: lit glides from this step into the next one without restarting the note.");
    EXPECT_EQ(e.faders[15].getTitle(), "Step 16 pitch");
    EXPECT_EQ(e.seqLatchButton.getDescription(), "Sequencer latch");

    // Each pair names a control and the parameter it must report. Array positions count from 0 and
    // parameter names from 1, so faders[7] goes with q8_pitch and slotViews[4] with s5_in. A
    // single key of a row, such as modeKeys.buttons[1], reports the parameter of the whole row.
    const std::pair<juce::Component*, const char*> bound[] = {
        { &e.seqOnButton, "seq_on" },         { &e.stepGateButtons[0], "q1_on" }, { &e.stepAccentButtons[3], "q4_acc" },
        { &e.faders[7], "q8_pitch" },         { e.modeKeys.buttons[1].get(), "mode" },
        { &e.glideKnob.slider, "glide" },     { &e.slotViews[4]->inButton, "s5_in" },
    };
    for (const auto& [component, id] : bound)
        EXPECT_EQ((int) component->getProperties()[qz::qzControlParameterIndex()], face.index(id)) << id;

    // Back to front: knobs, key rows and switches, the buttons, the bays, the arrows.
    auto order = [&e](juce::Component& c) { return e.getIndexOfChildComponent(&c); };
    // A lower child index is painted earlier and lies further back, and the mouse is tested from
    // the highest index down. Each line therefore states which of two controls wins where they
    // overlap.
    EXPECT_LT(order(e.seqGateKnob), order(*e.modeKeys.buttons[0]));
    EXPECT_LT(order(*e.rateKeys.buttons[5]), order(e.seqOnButton));
    EXPECT_LT(order(e.seqLatchButton), order(*e.arpKeys.buttons[0]));
    // Step controls are added one step at a time: the slide and fader of step 1 come before the
    // gate of step 2. Adding all the gates first and all the faders afterwards would fail the next
    // check.
    EXPECT_LT(order(e.stepSlideButtons[0]), order(e.faders[0]));
    EXPECT_LT(order(e.faders[0]), order(e.stepGateButtons[1]));
    EXPECT_LT(order(e.presetButton), order(e.routesButton));
    EXPECT_LT(order(e.routesButton), order(*e.slotViews[0]));
    EXPECT_LT(order(*e.slotViews[11]), order(e.prevPresetButton));
    EXPECT_LT(order(e.prevPresetButton), order(e.nextPresetButton));
}

TEST(EditorFrame, AKnobDragIsOneHostGestureAndDoubleClickResets)
{
    ShownFace face;
    ASSERT_TRUE(face.shown);
    auto& knob = face.editor->glideKnob;
    const int glide = face.index("glide");
    HostRecord host(face.processor);
    const auto at = capCentre(knob);
    press(knob, at);
    // Fifteen moves of 4 pixels, from 4 up to 60, must still reach the host as one begin and one
    // end. A gesture opened for every mouse move would put fifteen entries in the record. Screen y
    // grows downward, so the negative offset is an upward drag, which raises the value.
    for (int dy = 4; dy <= 60; dy += 4)
        dragTo(knob, at.translated(0.0f, (float) -dy));
    release(knob, at.translated(0.0f, -60.0f));
    EXPECT_EQ(host.begins, std::vector<int>({ glide }));
    EXPECT_EQ(host.ends, std::vector<int>({ glide }));
    EXPECT_GT(face.editor->param("glide"), 0.0f);

    doubleClick(knob, at);
    EXPECT_FLOAT_EQ(face.editor->param("glide"), 0.0f);

    // A step fader returns to 0 semitones.
    face.hostSets("q3_pitch", 7.0f);
    auto& fader = face.editor->faders[2];
    // faders[2] belongs to q3_pitch, which the host has just set to 7, so the double-click has a
    // real distance to undo.
    doubleClick(fader, middle(fader));
    EXPECT_FLOAT_EQ(face.editor->param("q3_pitch"), 0.0f);
}

TEST(EditorFrame, HostAutomationMovesTheControls)
{
    Face face;
    // The record is attached before the host's changes, so those four are expected in it, in the
    // order they are made. A control that echoed its new value would add a fifth entry or open a
    // gesture.
    HostRecord host(face.processor);
    face.hostSets("glide", 1000.0f);
    face.hostSets("q2_pitch", -12.0f);
    face.hostSets("seq_latch", 1.0f);
    face.hostSets("filter_routing", 1.0f);
    murktest::pumpMessages(100);
    // Only the host's own four changes: the face sends nothing back.
    EXPECT_EQ(host.changes, std::vector<int>({ face.index("glide"), face.index("q2_pitch"), face.index("seq_latch"),
                                               face.index("filter_routing") }));
    EXPECT_TRUE(host.begins.empty());
    EXPECT_NEAR(face.editor->glideKnob.slider.getValue(), 1000.0, 1e-3);
    EXPECT_NEAR(face.editor->faders[1].getValue(), -12.0, 1e-3);
    EXPECT_TRUE(face.editor->seqLatchButton.getToggleState());
    // The two routing keys share one parameter. Value 1 has to release key 0 as well as light key
    // 1.
    EXPECT_FALSE(face.editor->routingKeys.buttons[0]->getToggleState());
    EXPECT_TRUE(face.editor->routingKeys.buttons[1]->getToggleState());
}

TEST(EditorFrame, ClicksOnSwitchesAndKeysAreGesturesAndTakeNoFocus)
{
    ShownFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    // The knob takes the focus before any click, and the last line of the test asks whether it
    // still has it. A switch or key that grabbed focus on the way would show up there.
    e.glideKnob.slider.grabKeyboardFocus();
    HostRecord host(face.processor);

    murktest::click(e.stepGateButtons[4]);
    // The state after the first click is kept and the second click must reverse it, so the test
    // does not depend on how step 5 starts. Two clicks make two gestures.
    const bool gate = e.param("q5_on") > 0.5f;
    murktest::click(e.stepGateButtons[4]);
    EXPECT_NE(e.param("q5_on") > 0.5f, gate);
    EXPECT_EQ(host.begins.size(), 2u);

    host.clear();
    murktest::click(*e.modeKeys.buttons[1]);
    EXPECT_FLOAT_EQ(e.param("mode"), 1.0f);
    EXPECT_EQ(host.begins, std::vector<int>({ face.index("mode") }));
    // The lit key again: one more gesture with the same value.
    host.clear();
    murktest::click(*e.modeKeys.buttons[1]);
    EXPECT_FLOAT_EQ(e.param("mode"), 1.0f);
    EXPECT_EQ(host.begins.size(), 1u);

    EXPECT_TRUE(e.glideKnob.slider.hasKeyboardFocus(false));
}

TEST(EditorFrame, KeyboardReachesKnobsAndFaders)
{
    ShownFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    EXPECT_TRUE(e.inputKnob.slider.getWantsKeyboardFocus());
    EXPECT_TRUE(e.faders[0].getWantsKeyboardFocus());
    EXPECT_FALSE(e.routesButton.getMouseClickGrabsKeyboardFocus());

    // Tab walks from a knob to other controls, and arrow keys turn what is focused.
    e.faders[5].grabKeyboardFocus();
    ASSERT_TRUE(e.faders[5].hasKeyboardFocus(false));
    const float before = e.param("q6_pitch");
    murktest::pressKey(juce::KeyPress(juce::KeyPress::upKey));
    EXPECT_GT(e.param("q6_pitch"), before);

    std::set<juce::Component*> visited;
    e.inputKnob.slider.grabKeyboardFocus();
    // The focused component is noted before each Tab, so the starting knob counts as visited. The
    // walk has no stopping condition; coming back to a control does no harm because the set holds
    // it once.
    for (int i = 0; i < 400; ++i)
    {
        visited.insert(juce::Component::getCurrentlyFocusedComponent());
        murktest::pressKey(juce::KeyPress(juce::KeyPress::tabKey));
    }
    for (auto* knob : { &e.inputKnob, &e.outputKnob, &e.voicesKnob, &e.glideKnob, &e.bendKnob, &e.attackKnob,
                        &e.decayKnob, &e.sustainKnob, &e.releaseKnob, &e.velKnob, &e.seqStepsKnob, &e.seqSwingKnob,
                        &e.seqGateKnob })
        EXPECT_TRUE(visited.count(&knob->slider)) << knob->slider.getTitle();
    for (auto& fader : e.faders)
        EXPECT_TRUE(visited.count(&fader)) << fader.getTitle();
    EXPECT_TRUE(visited.count(&e.slotViews[0]->knobs[0]->slider));
    EXPECT_TRUE(visited.count(&e.slotViews[0]->handle));
    // The hit buttons take no focus from a click but are reached with Tab and work with Return.
    for (auto* button : std::initializer_list<juce::Component*> {
             &e.seqOnButton, &e.seqLatchButton, e.modeKeys.buttons[2].get(), e.arpKeys.buttons[1].get(),
             &e.stepGateButtons[0], &e.stepSlideButtons[15], &e.presetButton, &e.routesButton,
             &e.prevPresetButton, &e.nextPresetButton, &e.slotViews[0]->inButton })
        EXPECT_TRUE(visited.count(button)) << button->getTitle();
    e.modeKeys.buttons[2]->grabKeyboardFocus();
    ASSERT_TRUE(e.modeKeys.buttons[2]->hasKeyboardFocus(false));
    murktest::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    // JUCE answers Return on a button with a posted click, so the parameter changes only once
    // messages run. The condition ends the wait as soon as the value arrives, and 200 is the limit
    // if it never does.
    murktest::pumpMessages(200, [&e] { return e.param("mode") == 2.0f; });
    EXPECT_FLOAT_EQ(e.param("mode"), 2.0f);
    e.seqLatchButton.grabKeyboardFocus();
    const bool latch = e.param("seq_latch") > 0.5f;
    murktest::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    murktest::pumpMessages(200, [&e, latch] { return (e.param("seq_latch") > 0.5f) != latch; });
    EXPECT_NE(e.param("seq_latch") > 0.5f, latch);
}

TEST(EditorFrame, TheFocusedFaderAndHitButtonsDrawOnlyTheirCue)
{
    ShownFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    for (auto* c : std::initializer_list<juce::Component*> { &e.faders[0], &e.stepGateButtons[3], &e.seqOnButton,
                                                             e.rateKeys.buttons[1].get(), &e.routesButton,
                                                             &e.slotViews[0]->inButton })
    {
        // Focus is parked on the glide knob at the start of every round, so the control under test
        // is known to be unfocused for the first count. It must then paint nothing at all, and
        // with the focus it must paint something.
        e.glideKnob.slider.grabKeyboardFocus();
        EXPECT_EQ(paintedPixels(*c), 0) << c->getTitle();
        c->grabKeyboardFocus();
        ASSERT_TRUE(c->hasKeyboardFocus(false)) << c->getTitle();
        EXPECT_GT(paintedPixels(*c), 0) << c->getTitle();
    }
}

TEST(EditorFrame, AHostMayDeleteTheFaceAtAnyMoment)
{
    VeltspireProcessor processor;
    HostRecord host(processor);
    for (int round = 0; round < 6; ++round)
    {
        auto editor = std::make_unique<VeltspireEditor>(processor);
        editor->setSize(1280, 840);
        ASSERT_TRUE(murktest::showOnDesktop(*editor));
        // Even rounds drag a knob of the frame, odd rounds the first knob of the first slot's
        // plate. The latter can be hidden, and such a round deletes the editor without a drag.
        auto& knob = round % 2 == 0 ? editor->glideKnob : *editor->slotViews[0]->knobs[0];
        if (knob.isVisible())
        {
            press(knob, capCentre(knob));
            dragTo(knob, capCentre(knob).translated(0, -20));
        }
        murktest::pumpMessages(40);
        editor.reset(); // in the middle of a drag, with the animator due
        // Pumping after the deletion lets messages that were queued while the editor lived come
        // due with it gone. A callback still holding on to the editor would run here.
        murktest::pumpMessages(60);
    }
    // Every gesture a drag began was ended, also by a face deleted in the middle of it.
    EXPECT_FALSE(host.begins.empty());
    EXPECT_EQ(host.begins.size(), host.ends.size());

    // Faces opened one after the other on the same processor show the same state.
    auto first = std::make_unique<VeltspireEditor>(processor);
    auto second = std::make_unique<VeltspireEditor>(processor);
    EXPECT_EQ(first->glideKnob.slider.getValue(), second->glideKnob.slider.getValue());
    EXPECT_EQ(first->lcdText, second->lcdText);
}

TEST(EditorFrame, AKnobShowsTheKeyboardCueOnlyForTheKeyboard)
{
    ShownFace face;
    ASSERT_TRUE(face.shown);
    auto& knob = face.editor->voicesKnob;
    // The knob is drawn with its children into a clear image of its own size, so pictures taken at
    // different moments can be compared pixel by pixel.
    auto picture = [&knob] {
        juce::Image image(juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
        juce::Graphics g(image);
        knob.paintEntireComponent(g, false);
        return image;
    };
    auto differing = [](const juce::Image& a, const juce::Image& b) {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
        return n;
    };
    const auto plain = picture();
    // Focus alone must not bring up the cue, a key press must, and a mouse press must take it away
    // again. The plain picture is taken before any of this.
    knob.slider.grabKeyboardFocus();
    EXPECT_FALSE(knob.showCue);
    murktest::pressKey(juce::KeyPress(juce::KeyPress::rightKey));
    EXPECT_TRUE(knob.showCue);
    const auto cued = picture();
    press(knob, capCentre(knob));
    release(knob, capCentre(knob));
    EXPECT_FALSE(knob.showCue);
    // The cue is a ring round the cap.
    EXPECT_GT(differing(plain, cued), 100);
}

TEST(EditorFrame, AFaderDragCrossesTheTravelAsTheCapDoes)
{
    ShownFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    auto& fader = e.faders[9];
    const auto travel = e.rect("seqFader10Travel"), cap = e.rect("seqFader10");
    // A full drag is the distance that carries the cap over its whole travel in screen pixels, so
    // it depends on the UI scale. The pitch runs 24 semitones either way from 0, and half that
    // distance covers one side.
    const float half = (float) vsface::faderDragPixels(travel, cap, e.getUiScale()) / 2.0f;
    HostRecord host(face.processor);
    const auto at = middle(fader);
    press(fader, at);
    for (float dy = 4.0f; dy < half; dy += 4.0f)
        dragTo(fader, at.translated(0.0f, -dy));
    // The loop stops short of half, and this move lands on it exactly. With a half of 50 pixels
    // the loop ends at 48 and this adds the last 2, so the result does not hang on the step size.
    dragTo(fader, at.translated(0.0f, -half));
    release(fader, at.translated(0.0f, -half));
    // From 0 semitones, half the drag reaches the top: +24.
    EXPECT_NEAR(e.param("q10_pitch"), 24.0f, 0.5f);
    EXPECT_EQ(host.begins, std::vector<int>({ face.index("q10_pitch") }));
    EXPECT_EQ(host.ends.size(), 1u);
}

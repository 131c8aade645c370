// The LCD line: what it names and for how long, touched with the mouse and the keyboard, the
// routing view's switch with its announcements, and the ink it paints.
#include "editor/FaceDriver.h"
#include "editor/FaceGeometry.h"
#include "editor/SlotView.h"
#include "support/TempHome.h"

using namespace facetest;

namespace
{
// Pretends the last touch happened the given number of seconds earlier.
void age(VeltspireEditor& e, double seconds)
{
    e.lcdTouchTime -= seconds;
    e.updateLcd();
}

struct Announcements
{
    Announcements()
    {
        vsface::announcementListener() = [this](const juce::String& t, vsface::Priority p) { heard.push_back({ t, p }); };
    }
    ~Announcements() { vsface::announcementListener() = nullptr; }
    std::vector<std::pair<juce::String, vsface::Priority>> heard;
};

// Pixels of the LCD glass painted in the lit ink (bright cyan-green).
int inkedLcdPixels(Face& face)
{
    const auto image = face.snapshot();
    const auto r = vsface::roundedRect(face.editor->toScreen(face.editor->rect("lcdText")));
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            n += (c.getGreen() > 200 && c.getBlue() > 180 && c.getRed() > 120) ? 1 : 0;
        }
    return n;
}
} // namespace

TEST(EditorLcdLine, AtRestItNamesThePreset)
{
    Face face;
    EXPECT_FALSE(face.editor->lcdShowsTarget);
    EXPECT_EQ(face.editor->lcdText, face.processor.factoryProgramName(face.processor.currentProgram));
    face.processor.userPresetName = "Dusk";
    face.editor->updateLcd();
    EXPECT_EQ(face.editor->lcdText, "Dusk");
    EXPECT_EQ(face.editor->shownPresetName, "Dusk");
    face.processor.loadFactoryProgram(3);
    face.editor->presetLoaded();
    EXPECT_EQ(face.editor->lcdText, face.processor.factoryProgramName(3));
}

TEST(EditorLcdLine, APressedKnobStaysWhileHeldAndTwoSecondsAfter)
{
    ShownFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    auto& knob = e.glideKnob;
    const auto at = knob.getLocalBounds().toFloat().getCentre();
    press(knob, at);
    EXPECT_TRUE(e.lcdShowsTarget);
    EXPECT_TRUE(e.lcdText.startsWith("GLIDE ")) << e.lcdText;
    age(e, 5.0); // held still for five seconds
    EXPECT_TRUE(e.lcdText.startsWith("GLIDE ")) << e.lcdText;
    release(knob, at);
    age(e, 1.9);
    EXPECT_TRUE(e.lcdText.startsWith("GLIDE ")) << e.lcdText;
    age(e, 0.2);
    EXPECT_FALSE(e.lcdShowsTarget);
}

TEST(EditorLcdLine, TheFocusedControlShowsEveryChangeOfValue)
{
    ShownFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    e.glideKnob.slider.grabKeyboardFocus();
    e.updateLcd();
    EXPECT_FALSE(e.lcdShowsTarget);

    murktest::pressKey(juce::KeyPress(juce::KeyPress::upKey));
    e.updateLcd();
    const auto text = face.processor.apvts.getParameter("glide")->getCurrentValueAsText();
    EXPECT_EQ(e.lcdText, "GLIDE " + text);

    // A message is replaced as soon as the focused control moves, here by the host.
    e.lcdSay("ALL 16 CABLES USED");
    EXPECT_EQ(e.lcdText, "ALL 16 CABLES USED");
    face.hostSets("glide", 500.0f);
    e.updateLcd();
    EXPECT_TRUE(e.lcdText.startsWith("GLIDE ")) << e.lcdText;
    age(e, 2.1);
    EXPECT_FALSE(e.lcdShowsTarget);
}

TEST(EditorLcdLine, TargetsOfSlotsMessagesAndUnknownParameters)
{
    Face face;
    auto& e = *face.editor;
    face.processor.swapModule(0, 1);
    face.processor.swapModule(1, 0);
    face.hostSets("s3_type", 9.0f);
    struct Case
    {
        vsface::LcdTarget target;
        const char* text;
    };
    const Case cases[] = {
        { { {}, {}, 0, {} }, "GRUBWELL Saw Pit" },
        { { {}, {}, 1, {} }, "PARTS ON ORDER" },
        { { {}, {}, 2, {} }, "PART MISSING" },
        { { {}, {}, -1, "UNDONE" }, "UNDONE" },
        { { "voices", "VOICES", -1, {} }, nullptr },
        { { "no_such", "NOPE", -1, {} }, "" },
    };
    for (const auto& c : cases)
    {
        e.lcdTouch(c.target, false);
        EXPECT_TRUE(e.lcdShowsTarget);
        const juce::String want = c.text != nullptr ? juce::String(c.text)
                                                    : "VOICES " + face.processor.apvts.getParameter("voices")->getCurrentValueAsText();
        EXPECT_EQ(e.lcdText, want);
    }
    // Empty targets and empty messages change nothing.
    e.lcdSay("SAVED");
    e.lcdSay("");
    e.lcdTouch({}, true);
    EXPECT_EQ(e.lcdText, "SAVED");
    EXPECT_FALSE(e.lcdHeld);
}

TEST(EditorLcdLine, ControlsFindTheirTargets)
{
    Face face;
    auto& e = *face.editor;
    face.processor.swapModule(0, 1);
    e.slotViews[0]->refresh(false);
    auto& plate = *e.slotViews[0];
    struct Case
    {
        juce::Component* c;
        vsface::LcdTarget want;
    };
    const Case cases[] = {
        { &e.glideKnob.slider, { "glide", "GLIDE", -1, {} } },
        { e.rateKeys.buttons[2].get(), { "seq_rate", "RATE", -1, {} } },
        { &e.stepAccentButtons[6], { "q7_acc", "STEP 7 ACCENT", -1, {} } },
        { &e.faders[15], { "q16_pitch", "STEP 16 PITCH", -1, {} } },
        { &plate.knobs[1]->slider, { "s1_k2", "Width", -1, {} } },
        { &plate.inButton, { "s1_in", "GRUBWELL IN", -1, {} } },
        { &plate.handle, { {}, {}, 0, {} } },
        { &plate, {} },
        { &e, {} },
        { nullptr, {} },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(e.lcdFind(c.c) == c.want) << (c.c != nullptr ? c.c->getTitle() : "null");
}

TEST(EditorLcdLine, TagsAndThePresetButtonsDescription)
{
    Face face;
    face.hostSets("mode", 2.0f);
    face.hostSets("seq_on", 1.0f);
    face.editor->updateLcd();
    EXPECT_EQ(face.editor->presetTags(), "LEGATO SEQ");
    EXPECT_EQ(face.editor->shownTags, "LEGATO SEQ");
    EXPECT_TRUE(face.editor->presetButton.getDescription().endsWith("Tag beside the name: legato sequencer."));
}

TEST(EditorLcdLine, RouteTexts)
{
    Face face;
    const int r = face.processor.addRoute(1, 4 * 8 + 0 + 1, 0.5f);
    ASSERT_EQ(r, 0);
    const auto destination = face.processor.destinationName(33).replace(" > ", " ").toUpperCase();
    EXPECT_EQ(face.editor->routeLcdText(0), "MOD 1 TO " + destination + " +50%");
    EXPECT_EQ(face.editor->routeLcdText(5), "ROUTE 6 EMPTY");
}

TEST(EditorLcdLine, RoutingViewSwitchesWithAnnouncementsAndEscape)
{
    ShownFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    Announcements said;
    e.setRoutingView(true);
    e.setRoutingView(true);
    // The route list announces itself first.
    ASSERT_EQ(said.heard.size(), 2u);
    EXPECT_EQ(said.heard[0].first, "Route list open.");
    EXPECT_EQ(said.heard[1].first, "Routing view. Cables and the route list are shown.");
    EXPECT_EQ(said.heard[1].second, vsface::Priority::medium);

    e.glideKnob.slider.grabKeyboardFocus();
    EXPECT_TRUE(murktest::pressKey(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(e.routingView);
    ASSERT_EQ(said.heard.size(), 3u);
    EXPECT_EQ(said.heard[2].first, "Play view.");
    // Escape with nothing to close goes on to the host.
    EXPECT_FALSE(e.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(e.keyPressed(juce::KeyPress('a')));

    murktest::click(e.routesButton);
    EXPECT_TRUE(e.routingView);
    // The route list lies over the preset button in routing view; its click still leaves the view.
    e.presetButton.triggerClick();
    murktest::pumpMessages(200, [&e] { return !e.routingView; });
    EXPECT_FALSE(e.routingView);
}

TEST(EditorLcdLine, TheLineIsPaintedInItsInk)
{
    Face face;
    face.atScale(1.0f);
    face.editor->lcdSay("");
    const int idle = inkedLcdPixels(face);
    face.editor->lcdSay("ALL 16 CABLES USED");
    const int lit = inkedLcdPixels(face);
    EXPECT_GT(lit, idle + 100);
    face.atScale(2.0f);
    EXPECT_GT(inkedLcdPixels(face), 3 * lit);
}

// A knob clicked (it keeps the keyboard focus), then presets stepped with the LCD arrows and one
// dropped on the face: each load names its preset, whatever it did to the knob, until the knob
// itself moves.
TEST(EditorLcdLine, APresetStepNamesThePresetNotTheFocusedKnob)
{
    murktest::TempHome home;
    ShownFace face;
    ASSERT_TRUE(face.shown);
    auto& e = *face.editor;
    auto& knob = *e.slotViews[0]->knobs[0];
    press(knob, middle(knob));
    release(knob, middle(knob));
    ASSERT_TRUE(knob.slider.hasKeyboardFocus(false));
    age(e, 2.5);
    for (int step = 1; step <= 4; ++step)
    {
        murktest::click(e.nextPresetButton);
        EXPECT_FALSE(e.lcdShowsTarget) << "step " << step << ": " << e.lcdText;
        EXPECT_EQ(e.lcdText, e.presetName()) << "step " << step;
        e.tick();
        EXPECT_EQ(e.lcdText, e.presetName()) << "step " << step << ", a frame later";
    }
    EXPECT_NE(face.processor.currentProgram, 0);
    auto& first = *e.slotViews[0]->knobs[0];

    // A dropped preset that keeps the module and moves the focused knob.
    first.slider.grabKeyboardFocus();
    e.updateLcd();
    VeltspireProcessor other;
    other.swapModule(0, face.processor.slotType(0));
    auto* moved = other.apvts.getParameter(VeltspireProcessor::knobID(0, 0));
    moved->setValueNotifyingHost(face.processor.apvts.getParameter(moved->getParameterID())->getValue() > 0.5f ? 0.1f : 0.9f);
    ASSERT_TRUE(other.saveUserPreset("Dusk"));
    e.filesDropped({ VeltspireProcessor::userPresetFile("Dusk").getFullPathName() }, 10, 10);
    EXPECT_EQ(face.processor.userPresetName, "Dusk");
    EXPECT_TRUE(first.slider.hasKeyboardFocus(false));
    EXPECT_FALSE(e.lcdShowsTarget) << e.lcdText;
    EXPECT_EQ(e.lcdText, "Dusk");

    // The first knob of whatever Source 1 holds now, moved from the keyboard, names itself again.
    age(e, 2.5);
    EXPECT_TRUE(murktest::pressKey(juce::KeyPress(juce::KeyPress::upKey)));
    e.updateLcd();
    const auto target = e.lcdFind(&first.slider);
    ASSERT_TRUE(target.paramId.isNotEmpty());
    EXPECT_TRUE(e.lcdShowsTarget);
    EXPECT_TRUE(e.lcdText.startsWith(target.label + " ")) << e.lcdText;
}

// Two faces in one process: the host moving face A's Shape names nothing on A while the keyboard
// is on face B's Shape knob; B's own Shape moving does name it on B.
TEST(EditorLcdLine, AFaceFollowsOnlyItsOwnFocus)
{
    Face a;
    a.atScale(1.0f);
    ShownFace b;
    ASSERT_TRUE(b.shown);
    auto& knobB = *b.editor->slotViews[0]->knobs[0];
    press(knobB, middle(knobB));
    release(knobB, middle(knobB));
    ASSERT_TRUE(knobB.slider.hasKeyboardFocus(false));
    age(*b.editor, 2.5);
    const auto id = VeltspireProcessor::knobID(0, 0);

    a.editor->updateLcd();
    a.hostSets(id, 0.9f);
    a.editor->updateLcd();
    EXPECT_FALSE(a.editor->lcdShowsTarget) << a.editor->lcdText;
    EXPECT_EQ(a.editor->lcdText, a.editor->presetName());
    b.editor->updateLcd();
    EXPECT_FALSE(b.editor->lcdShowsTarget) << b.editor->lcdText;

    b.hostSets(id, 0.9f);
    b.editor->updateLcd();
    EXPECT_TRUE(b.editor->lcdShowsTarget);
    EXPECT_TRUE(b.editor->lcdText.startsWith(b.editor->lcdFind(&knobB.slider).label + " ")) << b.editor->lcdText;
}

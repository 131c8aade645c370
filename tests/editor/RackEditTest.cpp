// Editing the rack on the face as a musician does: zooming a plate, carrying plates onto other bays
// and the bin, the keyboard's moves and steps, and the parts drawer; checked through the
// parameters, the change gestures the host receives and the painted pixels.
#include "browser/LcdDialog.h"
#include "editor/FaceDriver.h"
#include "editor/FaceGeometry.h"
#include "editor/PlateHandle.h"
#include "editor/SlotView.h"
#include <map>

using namespace facetest;

namespace
{
// A face at 100 % (design units are pixels) in a showing window holding the keyboard focus.
struct RackFace : Face
{
    // Scale 1.0 comes first because the tests' coordinates are design units used directly as
    // editor pixels. The listener captures this, so it fills the heard list of the one face that
    // is alive.
    RackFace()
    {
        atScale(1.0f);
        shown = murktest::showOnDesktop(*editor);
        vsface::announcementListener() = [this](const juce::String& t, vsface::Priority p) { heard.push_back({ t, p }); };
    }
    // The listener is held outside this object and its lambda captures this, so it is cleared
    // here. Otherwise an announcement made after the test would write into a destroyed vector.
    ~RackFace() { vsface::announcementListener() = nullptr; }

    SlotView& view(int slot) { return *editor->slotViews[(size_t) slot]; }
    int type(int slot) { return processor.slotType(slot); }
    // The parameter's own 0 to 1 value, not the knob's displayed unit, so 0.2f here means a fifth
    // of the way along the range.
    float knob(int slot, int k) { return processor.apvts.getParameter(VeltspireProcessor::knobID(slot, k))->getValue(); }
    // Writes without opening a gesture. It therefore belongs before a HostRecord is made, or the
    // write would count as a change outside a gesture.
    void setKnob(int slot, int k, float v) { processor.apvts.getParameter(VeltspireProcessor::knobID(slot, k))->setValueNotifyingHost(v); }
    // Slots count from 0 and parameter names from 1, so slot 6 writes "s7_type". The view is
    // refreshed at once so that handlePoint and clicks meet the new plate. What the editor does on
    // its own about the new type may still need messages to run.
    void setType(int slot, int t) { hostSets("s" + juce::String(slot + 1) + "_type", (float) t); editor->slotViews[(size_t) slot]->refresh(false); }

    // An editor point over the plate's handle itself (not one of its knobs, keys or buttons),
    // nearest the plate's centre.
    juce::Point<int> handlePoint(int slot)
    {
        // Searches outwards from the centre, up to 199 pixels, in six directions: right, left,
        // down, up and the two ends of one diagonal. getComponentAt returns the topmost component,
        // so a point where a knob or key covers the handle is passed over. If none is found the
        // test is marked failed and the centre is returned, which lets the caller run on.
        auto& v = view(slot);
        const auto r = editor->getLocalArea(&v, v.handle.getBounds());
        const auto c = r.getCentre();
        for (int d = 0; d < 200; ++d)
            for (const auto& p : { c + juce::Point<int>(d, 0), c - juce::Point<int>(d, 0), c + juce::Point<int>(0, d),
                                   c - juce::Point<int>(0, d), c + juce::Point<int>(d, d), c - juce::Point<int>(d, d) })
                if (r.contains(p) && editor->getComponentAt(p) == &v.handle)
                    return p;
        ADD_FAILURE() << "no bare handle point on slot " << slot;
        return c;
    }

    // Presses a plate and carries it so that the pointer ends at `to` (editor pixels), then releases.
    void carry(int slot, juce::Point<float> to, bool releaseAtEnd = true)
    {
        // The handle point is read before the press, while the plate is still at home. The steps
        // then run in a straight line from it, and the fourth lands exactly on the target because
        // its fraction is 4/4.
        const auto from = handlePoint(slot).toFloat();
        press(*editor, from);
        for (int i = 1; i <= 4; ++i)
            dragTo(*editor, from + (to - from) * (float) i / 4.0f);
        // With releaseAtEnd false the button stays down, so the caller can look at the drag in
        // progress and must release it itself.
        if (releaseAtEnd)
            release(*editor, to);
    }
    // The pointer position that puts the dragged plate's centre at `centre` when grabbed at its
    // handle point.
    juce::Point<float> pointerForCentre(int slot, juce::Point<float> centre)
    {
        // A drag keeps the distance between pointer and plate centre. If the handle point lies 10
        // to the right of the centre, the pointer has to end 10 to the right of the wanted centre.
        // Handle points are editor pixels and rect is in design units, so the sum holds at 100 %
        // only.
        return centre + handlePoint(slot).toFloat() - view(slot).rect.getCentre();
    }

    // A higher index is painted later and so lies in front. The tests compare indices to tell
    // which of two children covers the other.
    int zIndex(juce::Component& c) { return editor->getIndexOfChildComponent(&c); }
    // The text must match in full and the priority must be high. The same words at another
    // priority don't count.
    bool heardHigh(const juce::String& text)
    {
        for (const auto& [t, p] : heard)
            if (t == text && p == vsface::Priority::high)
                return true;
        return false;
    }

    bool shown = false;
    std::vector<std::pair<juce::String, vsface::Priority>> heard;
};

// Every parameter written got exactly one gesture, begun and ended.
void expectOneGesturePerParameter(const HostRecord& host)
{
    // Comparing the two maps catches a gesture left open as well as one ended without a beginning.
    // The later checks demand a count of one per parameter and a gesture for each changed index.
    // An empty record passes too, so callers also check that the wanted change took place.
    std::map<int, int> begins, ends;
    for (int i : host.begins)
        ++begins[i];
    for (int i : host.ends)
        ++ends[i];
    EXPECT_EQ(begins, ends);
    for (const auto& [index, count] : begins)
        EXPECT_EQ(count, 1) << "parameter " << index;
    for (int i : host.changes)
        EXPECT_EQ(begins.count(i), 1u) << "changed outside a gesture: " << i;
}

// Takes a design-unit point straight to an image pixel by rounding, which fits snapshots of a face
// at 100 %.
juce::Colour pixel(const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt(juce::roundToInt(p.x), juce::roundToInt(p.y));
}
} // namespace

// What decides the drop is the centre of the carried plate, not the pointer. Grown by 6, the area
// runs from 710 up to but not including 914 across, and from 405 up to but not including 575 down.
// The cases sit on both sides of each of these limits except the top, where 405 itself is tried.
TEST(RackEdit, PlateDropExchangesOnlyInsideTheGrownBayOfItsFamily)
{
    // Filter 2 is (716, 411, 192, 158); its drop area is grown by 6, left and top edges included.
    struct Case
    {
        juce::Point<float> centre;
        bool exchanges;
    };
    for (const auto& c : { Case { { 710.0f, 490.0f }, true }, Case { { 709.0f, 490.0f }, false },
                           Case { { 913.0f, 490.0f }, true }, Case { { 914.0f, 490.0f }, false },
                           Case { { 812.0f, 405.0f }, true }, Case { { 812.0f, 575.0f }, false } })
    {
        // A new face for each case, so that an exchange in one can't change the starting types of
        // the next.
        RackFace face;
        ASSERT_TRUE(face.shown);
        // The two bays get different types and different knob values, so an exchange shows in both
        // and a plate that left its knobs behind would be noticed.
        face.setType(4, 1);
        face.setType(5, 3);
        face.setKnob(4, 0, 0.2f);
        face.setKnob(5, 0, 0.7f);
        // Made after the set-up, so it holds only what the drag itself writes.
        HostRecord host(face.processor);
        face.carry(4, face.pointerForCentre(4, c.centre));
        EXPECT_EQ(face.type(4), c.exchanges ? 3 : 1) << c.centre.toString();
        EXPECT_EQ(face.type(5), c.exchanges ? 1 : 3) << c.centre.toString();
        // The knob values travel with their modules: after an exchange the 0.2 set in Filter 1 is
        // read from Filter 2, and the 0.7 the other way.
        EXPECT_NEAR(face.knob(5, 0), c.exchanges ? 0.2f : 0.7f, 1e-4f);
        EXPECT_NEAR(face.knob(4, 0), c.exchanges ? 0.7f : 0.2f, 1e-4f);
        if (c.exchanges)
        {
            expectOneGesturePerParameter(host);
            EXPECT_TRUE(face.heardHigh("Filter 2: SLURRIDGE Slop Valve. Filter 1: GOBMOUTH Vowel Throat."));
            // The display follows the carried module to its new bay, slot 5, rather than staying
            // with the bay it left.
            EXPECT_EQ(face.editor->lcdTarget.slot, 5);
        }
        else
        {
            // A drop that misses writes nothing at all, not even the old values again, so the host
            // sees no edit.
            EXPECT_TRUE(host.changes.empty());
        }
        // Home again, below the overlay, with no veil.
        EXPECT_EQ(face.editor->draggedSlot, -1);
        EXPECT_EQ(face.view(4).shift, juce::Point<float>());
        EXPECT_LT(face.zIndex(face.view(4)), face.zIndex(face.editor->overlay));
        EXPECT_FALSE(face.editor->dragVeil.isVisible());
    }
}

TEST(RackEdit, TheBinFollowsThePointerAndEmptiesTheBay)
{
    // Here the pointer decides, not the plate's centre. The first two points lie exactly 75 from
    // (120, 430), one to the right and one above, and both count as inside. The third is 76 to the
    // right and is out.
    for (const auto& [pointer, bins] : { std::pair<juce::Point<float>, bool> { { 195.0f, 430.0f }, true },
                                         { { 120.0f, 355.0f }, true },
                                         { { 196.0f, 430.0f }, false } })
    {
        RackFace face;
        ASSERT_TRUE(face.shown);
        face.setType(0, 1);
        HostRecord host(face.processor);
        // The plate is held so that overBin can be read during the drag. The release that follows
        // at the same point must agree with what was shown.
        face.carry(0, pointer, false);
        EXPECT_EQ(face.editor->overBin, bins);
        release(*face.editor, pointer);
        EXPECT_EQ(face.type(0), bins ? 0 : 1) << pointer.toString();
        if (!bins)
            continue;
        expectOneGesturePerParameter(host);
        EXPECT_EQ(face.editor->lcdText, "BINNED GRUBWELL Saw Pit");
        EXPECT_TRUE(face.heardHigh("Source 1: GRUBWELL Saw Pit binned."));
        // A binned module leaves an empty bay, which can't be zoomed, so its zoom button goes as
        // well.
        EXPECT_FALSE(face.view(0).zoomButton.isVisible());
    }
}

TEST(RackEdit, ADragStartsAtFourPixelsAndStaysOnTheFace)
{
    for (const auto& [distance, starts] : { std::pair<int, bool> { 3, false }, { 4, true } })
    {
        RackFace face;
        ASSERT_TRUE(face.shown);
        const auto from = face.handlePoint(6).toFloat();
        press(*face.editor, from);
        // A straight downward move makes the distance exactly 3 or 4. At 3 the press can still
        // become a click, at 4 it is a drag.
        dragTo(*face.editor, from + juce::Point<float>(0.0f, (float) distance));
        EXPECT_EQ(face.editor->draggedSlot, starts ? 6 : -1) << distance;
        // Far off the face to the left and below, so both the left and the bottom limit are put to
        // work in one move.
        dragTo(*face.editor, { -400.0f, 2000.0f });
        if (starts)
        {
            const auto& v = face.view(6);
            // rect stays at the plate's home during a drag and shift holds the offset, so their
            // sum is where the plate is drawn. It has been stopped with its left edge at 0 and its
            // bottom at the face's height of 840, although the pointer went on.
            const auto placed = v.rect + v.shift;
            EXPECT_EQ(placed.getX(), 0.0f);
            EXPECT_EQ(placed.getBottom(), 840.0f);
            EXPECT_TRUE(face.editor->dragVeil.isVisible());
            // The veil dims the face, so the carried plate has to lie in front of it to stay
            // bright.
            EXPECT_GT(face.zIndex(face.view(6)), face.zIndex(face.editor->dragVeil));
        }
        release(*face.editor, { -400.0f, 2000.0f });
    }
}

TEST(RackEdit, ClickingAFilledPlateDoesNothingAndAnEmptyBayOpensTheDrawer)
{
    RackFace face;
    ASSERT_TRUE(face.shown);
    // One bay is emptied and one filled because the same click means different things on each:
    // nothing on a module, the parts drawer on an empty bay.
    face.setType(1, 0);
    face.setType(4, 1);
    HostRecord host(face.processor);
    murktest::click(*face.editor, face.handlePoint(4).toFloat());
    EXPECT_FALSE(face.editor->partsDrawer.isVisible());

    face.editor->setRoutingView(true);
    face.editor->zoomSlot(4);
    ASSERT_EQ(face.editor->zoomedSlot, 4);
    // The zoom is closed first so that its veil doesn't take the click meant for the empty bay.
    face.editor->closeZoom();
    murktest::click(*face.editor, face.handlePoint(1).toFloat());
    EXPECT_FALSE(face.editor->routingView);
    EXPECT_TRUE(face.editor->partsDrawer.isVisible());
    EXPECT_EQ(face.editor->partsDrawer.slot, 1);
    // Clicking, zooming and opening the drawer are changes of view only, so the host must have
    // received nothing.
    EXPECT_TRUE(host.changes.empty());
}

// Every view that takes over while a plate is carried puts the plate home, below the overlay.
TEST(RackEdit, ACarriedPlateGoesHomeWhenAnotherViewTakesOver)
{
    // Each entry runs with the mouse button still down on plate 4. The plate key entry works on
    // slot 10, away from both filters, so the step it makes there can't disturb the types checked
    // afterwards.
    const std::vector<std::pair<const char*, std::function<void(RackFace&)>>> takeovers {
        { "escape", [](RackFace&) { murktest::pressKey(juce::KeyPress(juce::KeyPress::escapeKey)); } },
        { "routing view", [](RackFace& f) { f.editor->setRoutingView(true); } },
        { "zoom", [](RackFace& f) { f.editor->zoomSlot(9); } },
        { "parts drawer", [](RackFace& f) { f.editor->openDrawer(9); } },
        { "plate key", [](RackFace& f) {
             f.view(10).handle.grabKeyboardFocus();
             murktest::pressKey(juce::KeyPress(juce::KeyPress::downKey));
         } },
    };
    for (const auto& [name, takeOver] : takeovers)
    {
        RackFace face;
        ASSERT_TRUE(face.shown);
        // The order before the drag is kept because carrying brings the plate to the front. Going
        // home has to put it below the overlay again without dropping it behind its old place.
        const auto before = face.zIndex(face.view(4));
        // This point lies inside Filter 2, so a drag that hadn't been cancelled would have a bay
        // to drop into. That gives the later check of the type in slot 5 its meaning.
        face.carry(4, { 800.0f, 480.0f }, false);
        ASSERT_EQ(face.editor->draggedSlot, 4) << name;
        ASSERT_GT(face.zIndex(face.view(4)), face.zIndex(face.editor->overlay)) << name;
        // Read before the takeover, so that it stands for the bay as it was during the drag.
        const int filter2 = face.type(5);
        takeOver(face);
        EXPECT_EQ(face.editor->draggedSlot, -1) << name;
        EXPECT_EQ(face.view(4).shift, juce::Point<float>()) << name;
        EXPECT_LT(face.zIndex(face.view(4)), face.zIndex(face.editor->overlay)) << name;
        EXPECT_LE(before, face.zIndex(face.view(4))) << name;
        EXPECT_FALSE(face.editor->dragVeil.isVisible()) << name;
        // The cancelled press carries nothing more until it is released.
        dragTo(*face.editor, { 820.0f, 490.0f });
        EXPECT_EQ(face.editor->draggedSlot, -1) << name;
        release(*face.editor, { 820.0f, 490.0f });
        EXPECT_EQ(face.type(5), filter2) << name;
        face.editor->closeZoom();
    }
}

TEST(RackEdit, PlateKeysMoveAndStepModules)
{
    struct Case
    {
        int slot, key;
        // before, after and watch run side by side: entry i of each speaks of the slot watch[i],
        // so the three must be equally long.
        std::vector<int> before, after; // types of the slots given by `watch`
        std::vector<int> watch;
    };
    const int left = juce::KeyPress::leftKey, right = juce::KeyPress::rightKey, up = juce::KeyPress::upKey,
              down = juce::KeyPress::downKey;
    // In the first row Source 3 has no source to its right, and the module must not pass into the
    // shaper's bay. Up and down go round a ring of the modules and the blank: from type 3 down
    // gives 0, down again gives 1, and up from 0 gives 3.
    for (const auto& c : { Case { 2, right, { 3, 1 }, { 3, 1 }, { 2, 3 } },      // next bay is the shaper
                           Case { 1, left, { 1, 2 }, { 2, 1 }, { 0, 1 } },       // exchange with Source 1
                           Case { 9, down, { 3 }, { 0 }, { 9 } },                // third effect, then blank
                           Case { 9, down, { 0 }, { 1 }, { 9 } },                // blank, then the first
                           Case { 9, up, { 0 }, { 3 }, { 9 } },                  // blank, up to the third
                           Case { 0, up, { 1 }, { 0 }, { 0 } } })
    {
        RackFace face;
        ASSERT_TRUE(face.shown);
        for (size_t i = 0; i < c.watch.size(); ++i)
            face.setType(c.watch[i], c.before[i]);
        HostRecord host(face.processor);
        face.view(c.slot).handle.grabKeyboardFocus();
        // The key counts as handled in every row, even the first, where nothing moves.
        EXPECT_TRUE(murktest::pressKey(juce::KeyPress(c.key)));
        for (size_t i = 0; i < c.watch.size(); ++i)
            EXPECT_EQ(face.type(c.watch[i]), c.after[i]) << "slot " << c.slot << " key " << c.key;
        // In the first row the record may be empty, which this check accepts. In the others it
        // shows that a move or step opens one gesture per parameter.
        expectOneGesturePerParameter(host);
        EXPECT_TRUE(face.view(c.slot).handle.showCue);
    }

    RackFace face;
    face.setType(0, 1);
    face.setType(1, 2);
    face.view(1).handle.grabKeyboardFocus();
    murktest::pressKey(juce::KeyPress(juce::KeyPress::leftKey));
    // Focus goes with the module and not with the bay, so pressing the key again would carry on
    // moving the same module.
    EXPECT_TRUE(face.view(0).handle.hasKeyboardFocus(false));
    EXPECT_TRUE(face.heardHigh("MOTHPANE Glass Table moved to Source 1"));
}

// A bay's knobs are the same parameters whichever module sits in it, so stepping to another module
// reuses them. The first module's 0.123 and 0.877 must therefore be remembered elsewhere and
// written back when it returns.
TEST(RackEdit, KnobMemorySurvivesASwapAndASwapBack)
{
    RackFace face;
    ASSERT_TRUE(face.shown);
    face.setType(9, 1);
    face.setKnob(9, 0, 0.123f);
    face.setKnob(9, 2, 0.877f);
    face.view(9).handle.grabKeyboardFocus();
    murktest::pressKey(juce::KeyPress(juce::KeyPress::downKey)); // second effect
    EXPECT_EQ(face.type(9), 2);
    murktest::pressKey(juce::KeyPress(juce::KeyPress::upKey)); // back to the first
    EXPECT_EQ(face.type(9), 1);
    EXPECT_NEAR(face.knob(9, 0), 0.123f, 1e-4f);
    EXPECT_NEAR(face.knob(9, 2), 0.877f, 1e-4f);
}

TEST(RackEdit, EscapeOnAHandleWithoutADragReachesTheEditor)
{
    RackFace face;
    ASSERT_TRUE(face.shown);
    face.editor->setRoutingView(true);
    face.view(3).handle.grabKeyboardFocus();
    // Called directly, the handle returns false because no drag is under way. JUCE then offers the
    // key to the parents, which is how the second, real key press gets to the editor and closes
    // the routing view.
    EXPECT_FALSE(face.view(3).handle.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(murktest::pressKey(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(face.editor->routingView);
}

// The factor is 2 at most, less if the plate would grow beyond 1240 by 800, and 1 at least. A 700
// wide plate gets 1240/700, about 1.77; a 500 high one gets 800/500 = 1.6. For 1300 the division
// gives about 0.95, which is raised to 1, so zooming doesn't shrink a plate.
TEST(RackEdit, ZoomFactorKeepsAPlateInsideTheFace)
{
    EXPECT_FLOAT_EQ(vsface::zoomFactorFor(229.0f, 187.0f), 2.0f);
    EXPECT_FLOAT_EQ(vsface::zoomFactorFor(700.0f, 100.0f), 1240.0f / 700.0f);
    EXPECT_FLOAT_EQ(vsface::zoomFactorFor(100.0f, 500.0f), 1.6f);
    EXPECT_FLOAT_EQ(vsface::zoomFactorFor(1300.0f, 100.0f), 1.0f);
    Face face;
    // All twelve bays on the face are small enough to reach the full factor of 2.
    for (int slot = 0; slot < 12; ++slot)
        EXPECT_FLOAT_EQ(face.editor->zoomFactor(slot), 2.0f);
}

TEST(RackEdit, AZoomedPlateIsCentredPlayableAndClosesThreeWays)
{
    for (const char* way : { "button", "escape", "veil" })
    {
        // The larger scale shows up any place where design units and editor pixels are mixed,
        // which at 1.0 would give the same numbers.
        for (float scale : { 1.0f, 1.5f })
        {
            RackFace face;
            ASSERT_TRUE(face.shown);
            face.atScale(scale);
            face.setType(6, 1);
            // The routing view is opened first so that the zoom has a view to close.
            face.editor->setRoutingView(true);
            auto& v = face.view(6);
            murktest::click(v.zoomButton);
            ASSERT_EQ(face.editor->zoomedSlot, 6) << way;
            EXPECT_FALSE(face.editor->routingView);
            EXPECT_TRUE(v.zoomButton.open);
            EXPECT_TRUE(face.editor->zoomVeil.isVisible());
            EXPECT_GT(face.zIndex(v), face.zIndex(face.editor->zoomVeil));
            // The zoomed plate takes the focus, so Escape works from the keyboard with no click
            // before it.
            EXPECT_TRUE(v.handle.hasKeyboardFocus(false));

            // The plate on screen: twice its size, centred on the face's centre.
            const auto plate = face.editor->getLocalArea(&v, v.toLocal({ 0.0f, 0.0f, v.rect.getWidth(), v.rect.getHeight() }));
            const float s = face.editor->getUiScale();
            EXPECT_NEAR(plate.getWidth(), 2.0f * v.rect.getWidth() * s, 1.5f);
            EXPECT_NEAR(plate.getCentreX(), 640.0f * s, 1.5f);
            EXPECT_NEAR(plate.getCentreY(), 420.0f * s, 1.5f);

            // Its in-switch still plays: one gesture on s7_in.
            if (v.inButton.isVisible())
            {
                HostRecord host(face.processor);
                const float was = face.editor->param("s7_in");
                // The click is aimed at an editor point worked out through the transform, so it
                // also shows that the enlarged switch is hit where it is painted.
                murktest::click(*face.editor, face.editor->getLocalArea(&v.inButton, v.inButton.getLocalBounds()).getCentre().toFloat());
                EXPECT_NE(face.editor->param("s7_in"), was) << way;
                expectOneGesturePerParameter(host);
            }

            if (juce::String(way) == "button")
                murktest::click(v.zoomButton);
            else if (juce::String(way) == "escape")
                murktest::pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
            else
                murktest::click(*face.editor, { 20.0f * s, 820.0f * s });
            EXPECT_EQ(face.editor->zoomedSlot, -1) << way;
            EXPECT_FALSE(v.zoomButton.open);
            EXPECT_FALSE(face.editor->zoomVeil.isVisible());
            // Both must be restored: without the identity transform the plate would stay enlarged,
            // and without its own bounds it would sit in the wrong place. The empty shift passed
            // to slotViewBounds stands for a plate at home.
            EXPECT_TRUE(v.getTransform().isIdentity());
            EXPECT_EQ(v.getBounds(), vsface::slotViewBounds(v.rect, {}, face.editor->getDesignArea().getPosition(), s));
            EXPECT_LT(face.zIndex(v), face.zIndex(face.editor->overlay));
        }
    }
}

TEST(RackEdit, AnEmptyBayIsNeverZoomedAndAZoomedPlateTakenOutCloses)
{
    RackFace face;
    ASSERT_TRUE(face.shown);
    face.setType(2, 0);
    face.editor->zoomSlot(2);
    EXPECT_EQ(face.editor->zoomedSlot, -1);
    // Slots run from 0 to 11, so 12 is just past the end and must be ignored like the empty bay.
    face.editor->zoomSlot(12);
    EXPECT_EQ(face.editor->zoomedSlot, -1);

    face.setType(5, 1);
    face.editor->zoomSlot(5);
    ASSERT_EQ(face.editor->zoomedSlot, 5);
    // A resize while zoomed keeps the plate centred at its zoom.
    face.atScale(1.25f);
    auto& v = face.view(5);
    const auto plate = face.editor->getLocalArea(&v, v.toLocal({ 0.0f, 0.0f, v.rect.getWidth(), v.rect.getHeight() }));
    EXPECT_NEAR(plate.getCentreX(), 640.0f * 1.25f, 1.5f);
    EXPECT_NEAR(plate.getCentreY(), 420.0f * 1.25f, 1.5f);
    EXPECT_NEAR(plate.getWidth(), 2.0f * 1.25f * v.rect.getWidth(), 1.5f);
    face.setType(5, 0);
    // setType refreshes only the view, so the editor still holds the zoom at this moment. It
    // closes it while messages run, for which the next line allows up to 500 ms.
    EXPECT_EQ(face.editor->zoomedSlot, 5);
    EXPECT_TRUE(murktest::pumpMessages(500, [&] { return face.editor->zoomedSlot == -1; }));
}

TEST(RackEdit, DragFeedbackLightsOnlyTheFamilyAndTheBin)
{
    RackFace face;
    ASSERT_TRUE(face.shown);
    face.setType(6, 1);
    face.setType(7, 2);
    face.setType(8, 3);
    // Three pictures are compared: before, during and after the drag. Brightness is judged against
    // the first one, so the checks don't depend on the exact colours of the artwork.
    const auto before = face.snapshot();
    // Mod 2 carried over Mod 3.
    face.carry(7, face.pointerForCentre(7, face.view(8).rect.getCentre()), false);
    ASSERT_EQ(face.editor->hoverTarget, 8);
    const auto during = face.snapshot();

    const auto brightness = [](juce::Colour c) { return c.getBrightness(); };
    // The dashed outline of Mod 1 and the filled target Mod 3 are amber; a filter bay is only dimmed.
    const auto mod1Edge = juce::Point<float>(face.view(6).rect.getCentreX(), face.view(6).rect.getY() - 3.0f);
    const auto mod3Inside = face.view(8).rect.getCentre() + juce::Point<float>(0.0f, 60.0f);
    const auto filterInside = face.view(4).rect.getCentre();
    // A loose test for a warm tint: red has to exceed blue by more than 0.1.
    const auto amberish = [](juce::Colour c) { return c.getFloatRed() > c.getFloatBlue() + 0.1f; };
    bool dashSeen = false;
    // The outline is dashed, so the exact middle may fall in a gap. Scanning 25 pixels along the
    // edge finds a dash wherever the pattern happens to start.
    for (float dx = -12.0f; dx <= 12.0f; dx += 1.0f)
        dashSeen = dashSeen || amberish(pixel(during, mod1Edge + juce::Point<float>(dx, 0.0f)));
    EXPECT_TRUE(dashSeen);
    EXPECT_LT(brightness(pixel(during, filterInside)), brightness(pixel(before, filterInside)) - 0.05f);
    EXPECT_TRUE(during.getPixelAt(juce::roundToInt(mod3Inside.x), juce::roundToInt(mod3Inside.y)) != juce::Colour());
    const auto cross = juce::Point<float>(120.0f, 430.0f);
    EXPECT_TRUE(amberish(pixel(during, cross)));
    // Amber alone wouldn't show that the bin reacts to the drag, so the pixel must also differ
    // from the resting picture.
    EXPECT_NE(pixel(before, cross), pixel(during, cross));
    EXPECT_EQ(face.editor->dragFamilyIndex(), 3);

    release(*face.editor, face.pointerForCentre(7, face.view(8).rect.getCentre()));
    EXPECT_EQ(face.type(7), 3);
    EXPECT_EQ(face.type(8), 2);
    const auto after = face.snapshot();
    // Exact equality, since the veil must leave no trace on a bay that took no part.
    EXPECT_EQ(pixel(after, filterInside), pixel(before, filterInside));
}

TEST(RackEdit, TheSourcesDrawerListsItsCardsAndFocusesTheBayContent)
{
    RackFace face;
    ASSERT_TRUE(face.shown);
    face.setType(1, 0);
    murktest::click(*face.editor, face.handlePoint(1).toFloat());
    auto& drawer = face.editor->partsDrawer;
    ASSERT_EQ(drawer.slot, 1);
    juce::StringArray names;
    for (const auto& p : drawer.parts)
        names.add(p.name);
    EXPECT_EQ(names.joinIntoString(" "), "GRUBWELL MOTHPANE SPROCKLE SOOTBIN TWANGERY EMPTY");
    // A card's place in the drawer isn't its type: the fourth card is type 5 and the fifth is type
    // 4. Code that picks a card must read the type from parts.
    EXPECT_EQ(drawer.parts[3].type, 5);
    EXPECT_EQ(drawer.parts[4].type, 4);
    EXPECT_EQ(drawer.parts[0].art, "moduleGrubwell");
    EXPECT_EQ(drawer.getTitle(), "Parts drawer: SOURCES");
    ASSERT_EQ(drawer.cards.size(), 6u);
    // The drawer opens with the focus on the card of what the bay holds. Slot 1 was emptied, so
    // that is the last card, the empty bay.
    EXPECT_TRUE(drawer.cards.back()->hasKeyboardFocus(false));
    EXPECT_TRUE(face.heardHigh("Parts drawer, sources for Source 2: 5 modules and the empty bay."));
    EXPECT_EQ(drawer.cards[0]->getTitle(), "GRUBWELL Saw Pit");
    EXPECT_EQ(drawer.cards.back()->getTitle(), "Empty bay");
    EXPECT_EQ(drawer.cards.back()->getDescription(), "Takes the module out of Source 2.");

    // Down on the last card keeps the focus; Up moves it; Escape closes and the plate takes it.
    EXPECT_TRUE(murktest::pressKey(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_TRUE(drawer.cards.back()->hasKeyboardFocus(false));
    murktest::pressKey(juce::KeyPress(juce::KeyPress::upKey));
    EXPECT_TRUE(drawer.cards[4]->hasKeyboardFocus(false));
    // The card of what the bay holds carries the amber outline, focused or not: more amber on its
    // border than another card.
    const auto image = face.snapshot();
    // Counts columns, not pixels: a column of the card's top edge scores 1 if any of its four
    // uppermost rows is amber, so a thicker line scores no more than a thin one. Eight pixels are
    // left out at each end to keep clear of the corners.
    const auto amberOnEdge = [&](DrawerPart& card) {
        const auto r = face.editor->getLocalArea(&card, card.getLocalBounds());
        int n = 0;
        for (int x = r.getX() + 8; x < r.getRight() - 8; ++x)
        {
            int lit = 0;
            for (int y = r.getY(); y < r.getY() + 4; ++y)
            {
                const auto c = image.getPixelAt(x, y);
                // The conditional takes the whole and-expression as its condition, so each pixel
                // adds 1 only when it is both red enough and far enough from blue.
                lit += c.getFloatRed() > 0.6f && c.getFloatRed() - c.getFloatBlue() > 0.4f ? 1 : 0;
            }
            n += lit > 0 ? 1 : 0;
        }
        return n;
    };
    // The focus was moved to card 4 above, so neither card compared here is focused and the
    // difference comes from the outline of the held card alone. The margin of 20 columns keeps
    // stray amber in the artwork from deciding it.
    EXPECT_GT(amberOnEdge(*drawer.cards.back()), amberOnEdge(*drawer.cards[2]) + 20);

    murktest::pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(drawer.isVisible());
    EXPECT_EQ(drawer.slot, -1);
    // Focus returns to the plate the drawer was opened for, so keyboard work goes on at the same
    // bay. The type is unchanged because Escape picks nothing.
    EXPECT_TRUE(face.view(1).handle.hasKeyboardFocus(false));
    EXPECT_EQ(face.type(1), 0);
}

TEST(RackEdit, ACardGoesInByKeyOrClickWithOneGesturePerParameter)
{
    struct Case
    {
        const char* how;
        int card, wantType;
    };
    // The bay starts with type 3 and no row picks that type, so each one has to write. Card 3
    // gives type 5 because cards aren't in type order. Three pixels is one short of a drag, so
    // that press must still count as a click.
    for (const auto& c : { Case { "return", 3, 5 }, Case { "space", 0, 1 }, Case { "click", 1, 2 },
                           Case { "three pixels", 4, 4 }, Case { "empty card", 5, 0 } })
    {
        RackFace face;
        ASSERT_TRUE(face.shown);
        face.setType(2, 3);
        face.editor->openDrawer(2);
        auto& card = *face.editor->partsDrawer.cards[(size_t) c.card];
        HostRecord host(face.processor);
        const juce::String how = c.how;
        if (how == "return" || how == "space")
        {
            card.grabKeyboardFocus();
            murktest::pressKey(how == "return" ? juce::KeyPress(juce::KeyPress::returnKey) : juce::KeyPress(juce::KeyPress::spaceKey));
        }
        else
        {
            const auto at = face.editor->getLocalArea(&card, card.getLocalBounds()).getCentre().toFloat();
            press(*face.editor, at);
            if (how == "three pixels")
                dragTo(*face.editor, at + juce::Point<float>(3.0f, 0.0f));
            // The release is at the moved point for the three-pixel case, as a real hand would
            // leave it, and at the press point for the others.
            release(*face.editor, at + juce::Point<float>(how == "three pixels" ? 3.0f : 0.0f, 0.0f));
        }
        EXPECT_EQ(face.type(2), c.wantType) << c.how;
        EXPECT_FALSE(face.editor->partsDrawer.isVisible()) << c.how;
        expectOneGesturePerParameter(host);
        EXPECT_TRUE(face.view(2).handle.hasKeyboardFocus(false)) << c.how;
        EXPECT_TRUE(face.heardHigh("Source 3: " + VeltspireProcessor::moduleName(2, c.wantType))) << c.how;
    }

    // The card already in the bay writes nothing but still closes the drawer.
    RackFace face;
    face.setType(2, 3);
    face.editor->openDrawer(2);
    HostRecord host(face.processor);
    // Card 2 is type 3, which slot 2 already holds, so there is nothing to write.
    face.editor->pickPart(2, 2);
    EXPECT_TRUE(host.changes.empty());
    EXPECT_FALSE(face.editor->partsDrawer.isOpen());
    // Were the closed drawer not checked, card 0 would put type 1 into the bay.
    face.editor->pickPart(0, 2); // closed: nothing
    EXPECT_EQ(face.type(2), 3);
}

TEST(RackEdit, ADraggedCardDropsOntoAnyBayOfTheFamily)
{
    RackFace face;
    ASSERT_TRUE(face.shown);
    // The drawer is opened for Filter 1 while the card is dropped on Filter 2. Their types, 1 and
    // 3, both differ from the card's type 2, so the result shows which bay received it.
    face.setType(4, 1);
    face.setType(5, 3);
    face.editor->openDrawer(4);
    auto& drawer = face.editor->partsDrawer;
    auto& card = *drawer.cards[1]; // SOGBOTTOM
    const auto from = face.editor->getLocalArea(&card, card.getLocalBounds()).getCentre().toFloat();
    const auto to = face.view(5).rect.getCentre();
    HostRecord host(face.processor);
    press(*face.editor, from);
    for (int i = 1; i <= 4; ++i)
        dragTo(*face.editor, from + (to - from) * (float) i / 4.0f);
    // The carried card is known by its index in the drawer, and -1 means that none is carried.
    EXPECT_EQ(face.editor->draggedPart, 1);
    EXPECT_TRUE(face.editor->ghost.isVisible());
    EXPECT_TRUE(face.editor->dragVeil.isVisible());
    // The veil lies behind the drawer, so the drawer isn't dimmed while one of its cards is
    // carried.
    EXPECT_LT(face.zIndex(face.editor->dragVeil), face.zIndex(drawer));
    EXPECT_EQ(face.editor->hoverTarget, 5);
    // The ghost has the size of a plate in the bay and not of the card, which may be drawn smaller
    // in the drawer.
    EXPECT_NEAR(face.editor->ghostRect.getWidth(), face.view(4).rect.getWidth(), 1e-3f);
    release(*face.editor, to);
    // A part from the drawer replaces what the bay held. Nothing is exchanged, so Filter 1 keeps
    // type 1 although the drawer was opened for it.
    EXPECT_EQ(face.type(5), 2);
    EXPECT_EQ(face.type(4), 1);
    EXPECT_FALSE(drawer.isOpen());
    EXPECT_FALSE(face.editor->ghost.isVisible());
    EXPECT_FALSE(face.editor->dragVeil.isVisible());
    expectOneGesturePerParameter(host);

    // Dropped off every bay: nothing changes.
    face.editor->openDrawer(4);
    auto& again = *drawer.cards[2];
    const auto start = face.editor->getLocalArea(&again, again.getLocalBounds()).getCentre().toFloat();
    // Forgets the successful drop, so the check below sees only the second attempt.
    host.clear();
    press(*face.editor, start);
    // A first move of 20 pixels starts the drag, and the next one takes the card to a point with
    // no bay under it.
    dragTo(*face.editor, start + juce::Point<float>(20.0f, 0.0f));
    dragTo(*face.editor, { 1200.0f, 120.0f });
    release(*face.editor, { 1200.0f, 120.0f });
    EXPECT_TRUE(host.changes.empty());
    EXPECT_EQ(face.editor->draggedPart, -1);
}

TEST(RackEdit, DrawerTitlesCountsAndLayout)
{
    RackFace face;
    ASSERT_TRUE(face.shown);
    face.editor->openDrawer(7);
    EXPECT_TRUE(face.heardHigh("Parts drawer, modulators for Mod 2: 4 modules and the empty bay."));
    EXPECT_EQ(face.editor->partsDrawer.getTitle(), "Parts drawer: MODULATORS");
    EXPECT_EQ(face.editor->partsDrawer.parts[1].art, "moduleSlumpworks");
    // A press outside the drawer closes it, the focus staying where it is.
    murktest::click(*face.editor, { 1200.0f, 120.0f });
    EXPECT_FALSE(face.editor->partsDrawer.isOpen());

    // Cards never above scale 1; two columns only when clearly larger.
    const auto one = PartsDrawer::layoutFor(266.0f, 778.0f, 229.0f, 187.0f, 6);
    EXPECT_EQ(one.second, 1);
    EXPECT_LE(one.first, 1.0f);
    EXPECT_FLOAT_EQ(one.first, juce::jmin(266.0f / 229.0f, (778.0f - 50.0f) / (6.0f * 187.0f)));
    // Five narrow cards in one column reach only (778 - 40) / 980, about 0.75. In two columns they
    // need three rows, and both width and height would allow more than 1, so the scale is held at
    // 1 and two columns win.
    const auto two = PartsDrawer::layoutFor(266.0f, 778.0f, 114.0f, 196.0f, 5);
    EXPECT_EQ(two.second, 2);
    EXPECT_FLOAT_EQ(two.first, juce::jmin(1.0f, 256.0f / 228.0f, (778.0f - 20.0f) / (3.0f * 196.0f)));
    // Equal scales keep one column: both limited by the width.
    const auto tie = PartsDrawer::layoutFor(210.0f, 10000.0f, 100.0f, 10.0f, 4);
    EXPECT_EQ(tie.second, 1);
    EXPECT_FLOAT_EQ(tie.first, 1.0f);
    // The gaps alone need 50 of a height of 5, which would make the scale negative. It is brought
    // up to 0.
    EXPECT_EQ(PartsDrawer::layoutFor(266.0f, 5.0f, 229.0f, 187.0f, 6).first, 0.0f);
}

TEST(RackEdit, AnOpenDialogGoesWithTheEditorWithoutAnswering)
{
    RackFace face;
    ASSERT_TRUE(face.shown);
    bool answered = false;
    auto* dialog = vsbrowse::Dialog::open(*face.editor, "Save preset", "Name it.", true, "Mine", "Save",
                                          [&answered](int, const juce::String&) { answered = true; });
    ASSERT_EQ(vsbrowse::Dialog::current(), dialog);
    // Destroys the editor with the dialog still open on it. From here on the face's helpers that
    // go through editor can't be used.
    face.editor.reset();
    EXPECT_EQ(vsbrowse::Dialog::current(), nullptr);
    // Lets queued messages run, so that an answer sent late would still be caught by the last
    // check.
    murktest::pumpMessages(50);
    EXPECT_FALSE(answered);
}

TEST(RackEdit, ACableDragUncoversOnlyTheKnobsItsSourceCanDrive)
{
    RackFace face;
    ASSERT_TRUE(face.shown);
    // The filter and the effect need modules in them, since the loop below counts the knobs found
    // on these two bays.
    face.setType(4, 1);
    face.setType(9, 1);
    const auto before = face.snapshot();
    face.editor->cableDragBegan(1); // Mod 1, as the cable layer reports it
    ASSERT_TRUE(face.editor->dragVeil.isVisible());
    const auto during = face.snapshot();
    int effectKnobs = 0, filterKnobs = 0, frameSockets = 0;
    for (const auto& spot : face.editor->knobSpots())
    {
        // An unchanged pixel at the knob's centre means the veil leaves it open; a changed one
        // means it is covered.
        const bool same = pixel(before, spot.centre) == pixel(during, spot.centre);
        if (spot.frameSocket)
            ++frameSockets;
        else if (spot.slot == 9)
            ++effectKnobs;
        else if (spot.slot == 4)
            ++filterKnobs;
        else
            continue;
        // Uncovered exactly where the source can go: the frame sockets and the filter's knobs.
        EXPECT_EQ(same, spot.slot != 9) << spot.destination;
    }
    // Without these counts the loop would also pass if knobSpots returned nothing to check.
    EXPECT_GT(effectKnobs, 0);
    EXPECT_GT(filterKnobs, 0);
    EXPECT_EQ(frameSockets, 2);
    face.editor->cableDragEnded();
    EXPECT_FALSE(face.editor->dragVeil.isVisible());
    EXPECT_EQ(face.editor->cableDragSource, -1);
}

// A part carried out of the drawer is dropped, changing nothing, whenever another view takes over.
TEST(RackEdit, ACarriedPartIsDroppedWhenAnotherViewTakesOver)
{
    // Each entry runs while a card is held over Filter 2. The plate key is pressed on slot 10, so
    // its step leaves both filters alone.
    const std::vector<std::pair<const char*, std::function<void(RackFace&)>>> takeovers {
        { "routing view", [](RackFace& f) { f.editor->setRoutingView(true); } },
        { "zoom", [](RackFace& f) { f.editor->zoomSlot(9); } },
        { "plate key", [](RackFace& f) {
             f.view(10).handle.grabKeyboardFocus();
             murktest::pressKey(juce::KeyPress(juce::KeyPress::upKey));
         } },
        { "preset button", [](RackFace& f) { f.editor->openPresets(); } },
        { "escape", [](RackFace&) { murktest::pressKey(juce::KeyPress(juce::KeyPress::escapeKey)); } },
    };
    for (const auto& [name, takeOver] : takeovers)
    {
        RackFace face;
        ASSERT_TRUE(face.shown);
        face.setType(4, 1);
        face.setType(5, 3);
        face.setType(9, 1);
        face.editor->openDrawer(4);
        auto& card = *face.editor->partsDrawer.cards[1];
        const auto from = face.editor->getLocalArea(&card, card.getLocalBounds()).getCentre().toFloat();
        const auto to = face.view(5).rect.getCentre();
        press(*face.editor, from);
        // Ten pixels are enough to turn the press into a drag before the jump to Filter 2.
        dragTo(*face.editor, from + juce::Point<float>(10.0f, 0.0f));
        dragTo(*face.editor, to);
        ASSERT_EQ(face.editor->draggedPart, 1) << name;
        takeOver(face);
        EXPECT_EQ(face.editor->draggedPart, -1) << name;
        EXPECT_EQ(face.editor->hoverTarget, -1) << name;
        EXPECT_FALSE(face.editor->ghost.isVisible()) << name;
        EXPECT_FALSE(face.editor->dragVeil.isVisible()) << name;
        // A plate key leaves the drawer open; every other view closes it.
        EXPECT_EQ(face.editor->partsDrawer.isOpen(), juce::String(name) == "plate key") << name;
        // The button comes up over a bay that would have accepted the card. Since the carry was
        // cancelled, Filter 2 must still hold 3 and not the card's type.
        release(*face.editor, to);
        EXPECT_EQ(face.type(5), 3) << name;
        EXPECT_EQ(face.type(4), 1) << name;
    }
}

// The editor's geometry at several UI scales, against values worked out by hand from the
// shipped layout and from plate entries given here.
#include "editor/FaceDriver.h"
#include "editor/FaceGeometry.h"
#include "editor/FaceTexts.h"
#include "editor/SlotView.h"

using facetest::Face;

namespace
{
// PlateKnobSpotsAndModulatorJacks walks this array side by side with its own list of radii. A
// scale added, removed or moved here needs the same change there.
const float scales[] = { 0.6f, 1.0f, 1.5f, 2.0f };

// The edges are compared one by one with a small tolerance, since scaled floats seldom match
// exactly. The text says which case and scale failed, as most calls sit in loops.
void expectRect(juce::Rectangle<float> got, juce::Rectangle<float> want, const juce::String& what)
{
    EXPECT_NEAR(got.getX(), want.getX(), 1e-3f) << what;
    EXPECT_NEAR(got.getY(), want.getY(), 1e-3f) << what;
    EXPECT_NEAR(got.getWidth(), want.getWidth(), 1e-3f) << what;
    EXPECT_NEAR(got.getHeight(), want.getHeight(), 1e-3f) << what;
}

void expectPoint(juce::Point<float> got, juce::Point<float> want, const juce::String& what)
{
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
}

// Replaces the plate entries the editor reads with the given ones, forgetting memoised parts.
void usePlates(VeltspireEditor& e, const char* json)
{
    e.artJson = juce::JSON::parse(json);
    // Plate parts are memoised under keys such as moduleX/three, while rects of the frame have no
    // slash and are kept. Without this sweep an earlier lookup would go on answering in place of
    // the new entries. erase returns the next iterator, so the loop header has no step of its own.
    for (auto it = e.rectMemo.begin(); it != e.rectMemo.end();)
        it = it->first.containsChar('/') ? e.rectMemo.erase(it) : std::next(it);
}
} // namespace

TEST(EditorGeometry, ShippedRectsInPixelsAtEveryScale)
{
    Face face;
    struct Case
    {
        const char* name;
        juce::Rectangle<float> design;
    };
    const Case cases[] = {
        { "slotSource1", { 310, 215, 229, 187 } },  { "slotShaper", { 308, 411, 192, 158 } },
        { "slotMod3", { 542, 577, 114, 196 } },     { "slotFx3", { 1058, 577, 189, 196 } },
        { "presetButton", { 16, 16, 236, 34 } },    { "lcd", { 786.7f, 787.5f, 338.3f, 48.3f } },
        { "lcdText", { 798.3f, 797.5f, 315, 28.3f } },
    };
    for (float s : scales)
    {
        face.atScale(s);
        ASSERT_FLOAT_EQ(face.editor->getUiScale(), s);
        for (const auto& c : cases)
        {
            // rect answers in design units whatever the scale, and toScreen alone brings in the
            // scale. At 1.5, slotSource1 stays at (310, 215) in the first check and lands at (465,
            // 322.5) in the second.
            expectRect(face.editor->rect(c.name), c.design, c.name);
            expectRect(face.editor->toScreen(face.editor->rect(c.name)), c.design * s,
                       juce::String(c.name) + " at " + juce::String(s));
        }
    }
    // A face wider than the design's aspect centres the design area.
    face.editor->setSize(1400, 840);
    // The height of 840 still gives a scale of 1, so the design is 1280 wide and 120 pixels are
    // left over. Half of that, 60, moves the slot from x 310 to 370.
    expectRect(face.editor->toScreen(face.editor->rect("slotSource1")), { 370, 215, 229, 187 }, "wide face");
}

TEST(EditorGeometry, MissingRectIsEmptyAndMemoised)
{
    Face face;
    EXPECT_EQ(face.editor->rectMemo.count("noSuchPiece"), 0u);
    EXPECT_TRUE(face.editor->rect("noSuchPiece").isEmpty());
    // count is asked before the entry is read, because operator[] on a map would itself insert an
    // empty rect and make the next check hold regardless.
    ASSERT_EQ(face.editor->rectMemo.count("noSuchPiece"), 1u);
    EXPECT_TRUE(face.editor->rectMemo["noSuchPiece"].isEmpty());
    // The memo answers from then on, whatever the manifest says.
    face.editor->rectMemo["noSuchPiece"] = { 1, 2, 3, 4 };
    EXPECT_EQ(face.editor->rect("noSuchPiece"), juce::Rectangle<float>(1, 2, 3, 4));
}

TEST(EditorGeometry, FrameJacksAndSocketsAtEveryScale)
{
    Face face;
    const std::pair<int, juce::Point<float>> jacks[] = {
        { 4, { 367.0f, 816.1f } },    { 5, { 426.45f, 816.05f } }, { 6, { 488.5f, 815.9f } },
        { 7, { 552.9f, 816.2f } },    { 8, { 624.5f, 816.1f } },   { 9, { 701.75f, 816.05f } },
    };
    for (float s : scales)
    {
        face.atScale(s);
        for (const auto& [source, centre] : jacks)
        {
            juce::Point<float> p;
            ASSERT_TRUE(face.editor->jackPoint(source, p));
            expectPoint(p, centre * s, "jack " + juce::String(source) + " at " + juce::String(s));
        }
        // Sources 0 and 10 lie outside the valid ones. jackPoint must return false and leave the
        // caller's point alone, which the odd starting value of -7 makes visible.
        juce::Point<float> untouched { -7.0f, -7.0f };
        EXPECT_FALSE(face.editor->jackPoint(0, untouched));
        EXPECT_FALSE(face.editor->jackPoint(10, untouched));
        EXPECT_EQ(untouched, juce::Point<float>(-7.0f, -7.0f));

        int sockets = 0;
        for (const auto& spot : face.editor->knobSpots())
        {
            if (!spot.frameSocket)
                continue;
            ++sockets;
            // The two sockets share a height and differ in x, so the destination decides which
            // centre is expected. Their radius is 13 design units, which makes 19.5 pixels at
            // scale 1.5.
            const auto centre = spot.destination == 97 ? juce::Point<float>(1223, 231) : juce::Point<float>(1088, 231);
            expectPoint(spot.centre, centre * s, "socket");
            EXPECT_EQ(spot.socketPoint, spot.centre);
            EXPECT_NEAR(spot.radius, 13.0f * s, 1e-4f);
            EXPECT_EQ(spot.slot, -1);
            EXPECT_FLOAT_EQ(spot.startAngle, -2.35f);
            EXPECT_FLOAT_EQ(spot.endAngle, 2.35f);
        }
        // The checks above run only for spots marked as frame sockets. This count makes sure that
        // the loop met both of them.
        EXPECT_EQ(sockets, 2);
    }
}

TEST(EditorGeometry, PlateKnobSpotsAndModulatorJacks)
{
    Face face;
    face.processor.swapModule(0, 1);
    // The entries are keyed by the names the editor itself will look up, so the plates given below
    // apply to the modules now in slots 0 and 6.
    const auto source = vsface::plateArtName(0, 1);
    const auto mod = vsface::plateArtName(3, face.processor.slotType(6));
    const auto json = R"({"modules":{")" + source + R"(":{"caps":"capBlack","capRadius":10,
                           "layout":{"knobShape":[20,40,30,30],"in":[5,5,12,12]}},
                         ")" + mod + R"(":{"caps":null,"capRadius":"big","layout":{"jack":[40,150,20,20]}}}})";
    usePlates(*face.editor, json.toRawUTF8());
    face.editor->slotViews[0]->refresh(true);
    face.editor->slotViews[6]->refresh(true);
    // The modulator's plate has null for its caps and text for its radius. The first falls back to
    // capBlack and the second to 0.
    EXPECT_EQ(face.editor->capsFor(mod), "capBlack");
    EXPECT_EQ(face.editor->capRadiusFor(mod), 0.0f);
    // The cap rect is built from the part's centre and the plate's cap radius, not from the part's
    // size. [20,40,30,30] has its centre at (35, 55), and a radius of 10 gives a 20 by 20 square
    // from (25, 45).
    EXPECT_EQ(face.editor->capRect(source, "knobShape"), juce::Rectangle<float>(25, 45, 20, 20));

    // These are the cap radius of 10 times each entry of scales, in the same order.
    const float radii[] = { 6.0f, 10.0f, 15.0f, 20.0f };
    for (int i = 0; i < 4; ++i)
    {
        const float s = scales[i];
        face.atScale(s);
        std::vector<VeltspireEditor::KnobSpot> plate;
        for (const auto& spot : face.editor->knobSpots())
            if (spot.slot == 0)
                plate.push_back(spot);
        ASSERT_EQ(plate.size(), 1u) << "only Shape has a cap part";
        EXPECT_EQ(plate[0].destination, 1);
        EXPECT_EQ(plate[0].knob, 0);
        EXPECT_FALSE(plate[0].frameSocket);
        // Slot (310, 215) plus the cap's centre (35, 55).
        expectPoint(plate[0].centre, juce::Point<float>(345, 270) * s, "Shape at " + juce::String(s));
        EXPECT_NEAR(plate[0].radius, radii[i], 1e-4f);

        juce::Point<float> jack;
        ASSERT_TRUE(face.editor->jackPoint(1, jack));
        // The slot begins at (300, 577) and the jack part's own centre is (50, 160), so the jack
        // lies at their sum times the scale.
        expectPoint(jack, juce::Point<float>(300 + 50, 577 + 160) * s, "Mod 1 jack");
    }

    // A jack part 60 units wide gives way to the default one.
    usePlates(*face.editor, (R"({"modules":{")" + mod + R"(":{"layout":{"jack":[0,150,60,20]}}}})").toRawUTF8());
    face.atScale(1.5f);
    juce::Point<float> jack;
    ASSERT_TRUE(face.editor->jackPoint(1, jack));
    // The default lies 0.47 of the bay's width of 114 from its left edge and 180 down, at about
    // (353.6, 757) in design units, or (530.4, 1135.5) at this scale.
    expectPoint(jack, juce::Point<float>(300 + 0.47f * 114, 577 + 180) * 1.5f, "default jack");

    // An empty Mod 2 bay has no jack.
    face.processor.swapModule(7, 0);
    face.editor->slotViews[7]->refresh(false);
    EXPECT_FALSE(face.editor->jackPoint(2, jack));
}

TEST(EditorGeometry, MalformedPlateEntriesAreEmptyAndMemoised)
{
    Face face;
    usePlates(*face.editor, R"({"modules":{"moduleX":{"layout":{"three":[1,2,3],"four":[1,2,3,4]}}}})");
    EXPECT_FALSE(face.editor->hasModuleRect("moduleX", "three"));
    EXPECT_TRUE(face.editor->moduleRect("moduleX", "three").isEmpty());
    // A failed lookup is remembered as well, under the module and part names joined by a slash,
    // the form of key that usePlates clears.
    EXPECT_EQ(face.editor->rectMemo.count("moduleX/three"), 1u);
    EXPECT_EQ(face.editor->moduleRect("moduleX", "four"), juce::Rectangle<float>(1, 2, 3, 4));
    EXPECT_TRUE(face.editor->moduleRect("moduleY", "four").isEmpty());
    EXPECT_EQ(face.editor->capsFor("moduleY"), "capBlack");
}

TEST(EditorGeometry, FaderCapsFollowTheCachedPitchAtEveryScale)
{
    Face face;
    face.editor->rectMemo["seqFader3Travel"] = { 100, 600, 10, 100 };
    // Only the cap's x, width and height come from this entry; its y of 0 is replaced by the
    // pitch. The cap is 20 high in a travel of 100, so its top has 80 units to move in: a value of
    // 0.25 gives 600 + 0.75 * 80 = 660.
    face.editor->rectMemo["seqFader3"] = { 97, 0, 16, 20 };
    const std::pair<float, float> pitches[] = { { 1.0f, 600.0f }, { 0.5f, 640.0f }, { 0.25f, 660.0f }, { 0.0f, 680.0f } };
    for (float s : scales)
    {
        face.atScale(s);
        for (const auto& [value, top] : pitches)
        {
            // The cached value is written directly and the parameter is left alone, so the cap's
            // place must come from the cache.
            face.editor->shownPitch[2] = value;
            expectRect(face.editor->toScreen(face.editor->faderCapRect(2)), juce::Rectangle<float>(97, top, 16, 20) * s,
                       "cap at " + juce::String(value));
        }
        // The fader lies on its travel, 5 units wider each side; a full drag crosses the travel.
        EXPECT_EQ(face.editor->faders[2].getBounds(), vsface::roundedRect(juce::Rectangle<float>(95, 600, 20, 100) * s));
    }
    // Steps are numbered 0 to 15 here, so 16 is the first index past the end and gets an empty
    // rect.
    EXPECT_TRUE(face.editor->faderCapRect(16).isEmpty());
}

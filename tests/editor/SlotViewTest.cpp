// The bays: plates built from each module's velt::ModuleSpec and the art's plate entries, their
// controls bound to the slot's parameters, their texts, and what an empty bay paints.
#include "editor/FaceDriver.h"
#include "editor/FaceTexts.h"
#include "editor/SlotView.h"
#include <map>

using namespace facetest;

TEST(SlotView, ALfoShowsRowsOfLitKeysAndCapKnobs)
{
    Face face;
    face.atScale(1.0f);
    const int slot = 7; // Mod 2
    face.processor.swapModule(slot, 1);
    auto& view = *face.editor->slotViews[slot];
    view.refresh(false);
    ASSERT_EQ(view.artName, "moduleTickleback");
    ASSERT_EQ(view.keyRows.size(), 3u);
    const int groups[] = { 16723, 16724, 16725 };
    const size_t keys[] = { 5, 12, 2 };
    for (size_t r = 0; r < 3; ++r)
    {
        // One button per label of the knob. These counts have to follow the module's spec.
        ASSERT_EQ(view.keyRows[r]->buttons.size(), keys[r]);
        // Group numbers are spaced 16 apart per slot, so rows in different bays never share one
        // here: the first row in slot 7 gets 16723 + 112 = 16835.
        EXPECT_EQ(view.keyRows[r]->buttons[0]->getRadioGroupId(), groups[r] + 16 * slot);
    }
    const auto* spec = velt::moduleSpec(3, 1);
    // The view has eight knob controls whatever the module has. Those past knobCount get an empty
    // name here and must be hidden, as must the knobs shown as key rows.
    for (int k = 0; k < 8; ++k)
    {
        const juce::String name = k < spec->knobCount ? spec->knobs[k].name : "";
        const bool cap = name == "Rate" || name == "Fade" || name == "Phase";
        EXPECT_EQ(view.knobs[(size_t) k]->isVisible(), cap) << k << " " << name;
    }
    // Finds the knob by name, so the test doesn't depend on the order of the knobs. It needs the
    // spec to have a Rate knob, as the loop has no other end.
    int rate = 0;
    while (juce::String(spec->knobs[rate].name) != "Rate")
        ++rate;
    auto& slider = view.knobs[(size_t) rate]->slider;
    EXPECT_EQ(slider.getTitle(), "Mod 2 Rate");
    EXPECT_EQ(slider.getDescription(), "TICKLEBACK Swing Arm: Rate");
    EXPECT_EQ(slider.getHelpText(), juce::String(spec->knobs[rate].tip) + " Double-click to reset.");
    EXPECT_EQ(view.handle.getTitle(), "Mod 2: TICKLEBACK Swing Arm");

    // A click on a key of the Sync row sets the knob to that label; the host moves the row back.
    auto& sync = *view.keyRows[1];
    auto* parameter = sync.param;
    sync.buttons[4]->triggerClick();
    // The click arrives as a message, so this waits until the parameter has followed it.
    murktest::pumpMessages(100, [&] { return sync.litIndex() == 4; });
    EXPECT_EQ(sync.litIndex(), 4);
    EXPECT_TRUE(sync.buttons[4]->getToggleState());
    // setValueNotifyingHost takes a normalised value from 0 to 1, which is why the label index is
    // converted first.
    parameter->setValueNotifyingHost(sync.indexToValue(2));
    murktest::pumpMessages(100, [&] { return sync.buttons[2]->getToggleState(); });
    EXPECT_TRUE(sync.buttons[2]->getToggleState());
    // Only the key for the current value stays lit, even when the change comes from the parameter
    // and not from a click.
    EXPECT_FALSE(sync.buttons[4]->getToggleState());
}

TEST(SlotView, ALabelKnobLackingALitPartBecomesACapKnob)
{
    Face face;
    const int slot = 6;
    face.processor.swapModule(slot, 1);
    auto& e = *face.editor;
    // The shipped entry without the Retrig row's second key.
    auto entry = e.artJson["modules"]["moduleTickleback"];
    auto* layout = entry["layout"].getDynamicObject();
    layout->removeProperty("moduleTicklebackRetrigNoteLit");
    // Gives the knob a place on the plate, since it is now to be drawn as a cap.
    layout->setProperty("knobRetrig", juce::Array<juce::var> { 40, 110, 24, 24 });
    // Rectangles already looked up are remembered, so this plate's entries are dropped to make the
    // changed layout count. Taking the iterator that erase returns keeps the loop valid.
    for (auto it = e.rectMemo.begin(); it != e.rectMemo.end();)
        it = it->first.startsWith("moduleTickleback/") ? e.rectMemo.erase(it) : std::next(it);
    auto& view = *e.slotViews[slot];
    // The module hasn't changed, only its art, so the rebuild is forced.
    view.refresh(true);
    EXPECT_EQ(view.keyRows.size(), 2u);
    const auto* spec = velt::moduleSpec(3, 1);
    for (int k = 0; k < spec->knobCount; ++k)
    {
        const bool retrig = juce::String(spec->knobs[k].name) == "Retrig";
        // Only Retrig is checked; for other knobs the condition is true at once.
        EXPECT_TRUE(!retrig || view.knobs[(size_t) k]->isVisible());
    }
}

TEST(SlotView, PlatesAndTheirArt)
{
    Face face;
    auto& e = *face.editor;
    face.processor.swapModule(3, 1);
    e.slotViews[3]->refresh(false);
    EXPECT_EQ(e.slotViews[3]->artName, "moduleKettlebane");
    EXPECT_EQ(e.capsFor("moduleKettlebane"), "capFlimp");
    struct Case
    {
        int slot, type;
        const char* art;
        const char* inLit;
    };
    // One case each for a fitted module, an empty bay and a type number beyond the modules that
    // exist. The last two have their own plates and show no knobs.
    const Case cases[] = {
        { 0, 1, "moduleGrubwell", "moduleGrubwellInLit" },
        { 4, 0, "moduleBlankStandard", "moduleBlankStandardInLit" },
        { 9, 7, "modulePartMissingEffect", "modulePartMissingEffectInLit" },
    };
    for (const auto& c : cases)
    {
        // Parameter IDs count slots from one, so slot 0 is set through s1_type.
        face.hostSets("s" + juce::String(c.slot + 1) + "_type", (float) c.type);
        auto& view = *e.slotViews[(size_t) c.slot];
        view.refresh(false);
        EXPECT_EQ(view.artName, c.art);
        EXPECT_EQ(view.inLitName, c.inLit);
        EXPECT_EQ(e.capsFor(c.art), "capBlack");
        // A missing part keeps its IN button, since the slot still holds a type. Only an empty bay
        // hides it.
        EXPECT_EQ(view.inButton.isVisible(), c.type != 0);
        int shown = 0;
        for (auto& knob : view.knobs)
            shown += knob->isVisible() ? 1 : 0;
        // Type 1 in slot 0 has eight knobs, all of them caps, so every control is in use.
        EXPECT_EQ(shown, c.type == 1 ? 8 : 0) << c.art;
    }
    EXPECT_EQ(e.slotViews[4]->handle.getDescription(), "Empty: parts on order.");
    EXPECT_EQ(e.slotViews[9]->handle.getDescription(), "Part missing: a module this version does not have.");
    EXPECT_EQ(e.slotViews[9]->inButton.getHelpText(),
              "Puts FX 1 in. Out, it is bypassed: its input passes through untouched. The missing part does nothing "
              "either way.");
    // The wording depends on the kind of slot: an effect that is out passes its input on, while a
    // source has no input and falls silent.
    EXPECT_EQ(e.slotViews[0]->inButton.getHelpText(),
              "Puts Source 1 in. Out, it is bypassed: a source that is out is silent.");
}

TEST(SlotView, SocketTextsJoinTheKnobsDescription)
{
    Face face;
    face.processor.swapModule(0, 1);
    auto& view = *face.editor->slotViews[0];
    view.refresh(false);
    auto& slider = view.knobs[0]->slider;
    EXPECT_EQ(slider.getDescription(), "GRUBWELL Saw Pit: Shape");
    view.setKnobCables(0, "Cables: Mod 1 +50%.");
    EXPECT_EQ(slider.getDescription(), "GRUBWELL Saw Pit: Shape Cables: Mod 1 +50%.");
    // A marker to show whether the next call writes. The same cable text again must leave the
    // description alone, and a different text builds it anew from the module and knob names.
    slider.setDescription("changed elsewhere");
    view.setKnobCables(0, "Cables: Mod 1 +50%.");
    EXPECT_EQ(slider.getDescription(), "changed elsewhere");
    // Empty text removes the cable part along with the space before it.
    view.setKnobCables(0, "");
    EXPECT_EQ(slider.getDescription(), "GRUBWELL Saw Pit: Shape");
    // Knob indices run from 0 to 7, so 8 is out of range and must do nothing.
    view.setKnobCables(8, "ignored");
    // The text survives a rebuild.
    view.setKnobCables(1, "Cables: Key.");
    // A forced rebuild sets the descriptions again, so the view has to keep the cable text apart
    // from the slider.
    view.refresh(true);
    EXPECT_EQ(view.knobs[1]->slider.getDescription(), "GRUBWELL Saw Pit: Width Cables: Key.");
}

TEST(SlotView, AnEmptyBayPaintsOnlyItsHoverRing)
{
    Face face;
    face.atScale(1.0f);
    face.processor.swapModule(1, 0);
    auto& view = *face.editor->slotViews[1];
    view.refresh(false);
    // Nothing at all may be painted here, as any pixel would cover what lies behind the empty bay.
    EXPECT_EQ(paintedPixels(view), 0);
    view.hovered = true;
    EXPECT_GT(paintedPixels(view), 500);
    // While a slot is being dragged the ring is held back, even though hovered is still true and
    // the dragged slot is another one.
    face.editor->draggedSlot = 4;
    EXPECT_EQ(paintedPixels(view), 0);

    // The plate is hit only inside the slot, not on its shadow margin.
    EXPECT_FALSE(view.hitTest(5, 5));
    EXPECT_TRUE(view.hitTest(14, 14));
    // The right edge is exclusive: x = 14 is inside, but 14 in from the far side is already
    // outside.
    EXPECT_FALSE(view.hitTest(view.getWidth() - 14, 40));
}

TEST(SlotView, EveryShippedPlateShowsItsCapKnobsAndKeyRows)
{
    // Per plate: the knobs turned by caps and the knobs shown as rows of lit keys.
    const std::map<juce::String, std::pair<const char*, const char*>> plates = {
        { "moduleGrubwell", { "Shape Width Octave Fine Unison Detune Sub Level", "" } },
        { "moduleMothpane", { "Table Position Warp Amount Octave Fine Unison Level", "" } },
        { "moduleSprockle", { "Ratio Index Feedback Decay Octave Fine Level", "" } },
        { "moduleTwangery", { "Damping Brightness Body Decay Octave Level", "Excite" } },
        { "moduleSootbin", { "Colour Dust Tune Resonance Level", "" } },
        { "moduleKettlebane", { "Drive Bias Tone Mix", "" } },
        { "moduleCreasemonger", { "Fold Symmetry Smooth Mix", "" } },
        { "moduleSlurridge", { "Cutoff Resonance Key Drive", "Mode" } },
        { "moduleSogbottom", { "Cutoff Resonance Drive Key", "Slope" } },
        { "moduleGobmouth", { "Vowel Size Resonance Mix", "" } },
        { "moduleCombwallop", { "Tune Feedback Damping Key Mix", "" } },
        { "moduleTickleback", { "Rate Fade Phase", "Shape Sync Retrig" } },
        { "moduleSlumpworks", { "Attack Decay Sustain Release Curve", "" } },
        { "moduleDicemold", { "Rate Smooth Spread", "Sync" } },
        { "moduleStoophop", { "Step1 Step2 Step3 Step4 Rate Glide", "" } },
        { "moduleWobblejar", { "Rate Depth Width Tone Mix", "" } },
        { "moduleDripple", { "Time Feedback Tone Wobble Mix", "Sync" } },
        { "moduleCavepudding", { "Size Decay Damping Mix", "" } },
    };
    Face face;
    face.atScale(1.0f);
    // One slot for each family, indexed by family number. Modules of a family replace each other
    // in the same slot, so a control left over from the previous module would show up in the
    // lists.
    const int slotOfFamily[] = { 0, 3, 4, 6, 9 };
    int seen = 0;
    for (int family = 0; family < 5; ++family)
        for (int type = 1; type <= velt::moduleCount(family); ++type)
        {
            const int slot = slotOfFamily[family];
            face.processor.swapModule(slot, type);
            auto& view = *face.editor->slotViews[(size_t) slot];
            view.refresh(false);
            const auto* spec = velt::moduleSpec(family, type);
            // Caps are listed in the order of the spec's knobs, but rows in the order of keyRows,
            // so the expected strings check the order as well.
            juce::StringArray caps, rows;
            for (int k = 0; k < spec->knobCount; ++k)
                if (view.knobs[(size_t) k]->isVisible())
                    caps.add(vsface::camel(spec->knobs[k].name));
            for (const auto& row : view.keyRows)
                for (int k = 0; k < spec->knobCount; ++k)
                    if (row->param->getParameterID() == VeltspireProcessor::knobID(slot, k))
                        rows.add(vsface::camel(spec->knobs[k].name));
            const auto want = plates.find(view.artName);
            ASSERT_NE(want, plates.end()) << view.artName;
            EXPECT_EQ(caps.joinIntoString(" "), want->second.first) << view.artName;
            EXPECT_EQ(rows.joinIntoString(" "), want->second.second) << view.artName;
            EXPECT_TRUE(view.inButton.isVisible()) << view.artName;
            ++seen;
        }
    // Guards against a family losing a module, which the loop alone would pass over without a
    // failure.
    EXPECT_EQ(seen, 18);
}

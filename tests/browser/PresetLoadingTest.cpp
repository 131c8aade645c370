/*
 * Drives the preset drawer by clicks, keys and dialog answers, and checks the effect on the
 * processor, the LCD, the favourites file and the preset files on disk. A test takes a snapshot
 * with rack(), lets the drawer load, rename or delete something, and compares a later snapshot
 * with the first, so an undo has to bring back edits and routes as well as the program number.
 * Presets and packs a test needs are written before the drawer is opened, and rows are looked up
 * only once it is open.
 */
#include "DrawerFixture.h"

using namespace drawertest;

namespace
{
using Loading = DrawerTest;

// A rack away from every preset: a factory program, a knob turned, a route and the sequencer on.
void shapeRack(VeltspireProcessor& p)
{
    // The program goes in first and the edits on top, so an undo that merely loaded program 7
    // again would not match the snapshot.
    p.loadFactoryProgram(7);
    auto set = [&p](const juce::String& id, float real) {
        auto* parameter = p.apvts.getParameter(id);
        // The host-facing setter takes 0 to 1, so the real value is converted first. An unknown id
        // would give a null parameter here.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(real));
    };
    set("amp_a", 0.25f);
    set("seq_on", 1.0f);
    p.addRoute(5, 98, -0.4f);
}

juce::String favouritesText()
{
    // Reads the disk afresh on each call, so the checks see what was really written. A missing
    // file reads as empty text.
    return vsbrowse::Favourites::file().loadFileAsString();
}
} // namespace

TEST_F(Loading, ClickLoadsAndOneUndoPutsTheRackBackExactly)
{
    shapeRack(processor);
    const auto before = rack();
    auto& d = drawer();
    d.openDrawer();
    EXPECT_FALSE(d.undoKey.isEnabled());
    EXPECT_FALSE(murktest::pressKey(ctrlZ)); // nothing to undo: not used

    // The star column toggles the favourite without loading; a right-click does nothing.
    const int row = d.rowOfLoaded() + 3;
    const auto name = item(row)->name;
    // An x of 10 falls in the star column; 100, used below, falls on the part of the row that
    // loads.
    clickRow(row, 10.0f);
    EXPECT_EQ(rack(), before);
    EXPECT_EQ(lcd(), "FAVOURITE " + name);
    // Factory presets are stored with "F " before the name, the user's own with "U ", as the
    // rename and delete tests check.
    EXPECT_TRUE(favouritesText().contains("F " + name));
    clickRow(row, 100.0f, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(rack(), before);

    clickRow(row, 100.0f);
    EXPECT_EQ(processor.currentProgram, item(row)->factoryIndex);
    EXPECT_NE(rack(), before);
    EXPECT_EQ(d.rowOfLoaded(), row);
    EXPECT_TRUE(d.undoKey.isEnabled());
    EXPECT_TRUE(d.favKey.getToggleState());
    EXPECT_EQ(d.favKey.getTitle(), "Favourite, on");

    // Ctrl+Shift+Z is not undo.
    murktest::pressKey(juce::KeyPress('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE(d.canUndo);

    EXPECT_TRUE(murktest::pressKey(ctrlZ));
    EXPECT_EQ(rack(), before);
    EXPECT_EQ(processor.currentProgram, 7);
    EXPECT_TRUE(processor.userPresetName.isEmpty());
    EXPECT_GE(processor.findRoute(5, 98), 0);
    EXPECT_EQ(lcd(), "UNDONE");
    EXPECT_EQ(heard.back().first, "Undone. The rack is back as it was.");
    // The drawer's mark for the loaded row has to go back too, to where the model puts program 7
    // with no user preset or pack.
    EXPECT_EQ(d.rowOfLoaded(), d.model.rowOfLoaded(7, {}, {}));
    EXPECT_FALSE(d.undoKey.isEnabled());
    // There is one step of undo: a second Ctrl+Z is not used and changes nothing.
    EXPECT_FALSE(murktest::pressKey(ctrlZ));
    EXPECT_EQ(rack(), before);
}

TEST_F(Loading, ADoubleClickLoadsOnceAndUndoStillPutsTheRackBack)
{
    shapeRack(processor);
    const auto before = rack();
    auto& d = drawer();
    d.openDrawer();
    const int row = d.rowOfLoaded() + 2;
    clickRow(row, 100.0f);
    clickRow(row, 100.0f); // the second click of a double-click
    EXPECT_EQ(processor.currentProgram, item(row)->factoryIndex);
    // Had the second click loaded again, the undo would now hold the preset itself and could not
    // lead back to the shaped rack.
    d.undoLoad();
    EXPECT_EQ(rack(), before);

    // A later single click on the loaded row loads it afresh.
    d.loadRow(row);
    processor.apvts.getParameter("amp_a")->setValueNotifyingHost(0.1f);
    const auto edited = rack();
    // Waits out the double-click time, so that the next click counts as a new single one.
    pump(600);
    clickRow(row, 100.0f);
    EXPECT_NE(rack(), edited);
    d.undoLoad();
    // The undo holds the state just before the latest load, here the edited knob, not the rack
    // from before the first load.
    EXPECT_EQ(rack(), edited);
}

TEST_F(Loading, CtrlZInTheSearchFieldUndoesTheLoadAndLeavesTheTyping)
{
    shapeRack(processor);
    const auto before = rack();
    auto& d = drawer();
    d.openDrawer();
    murktest::typeText("pad");
    pump(50);
    d.list.deselectAllRows();
    murktest::pressKey(returnKey); // loads the first match
    pump(100);
    // Without a load to undo and the focus in the field, the key press below would prove nothing
    // about which undo comes first.
    ASSERT_TRUE(d.canUndo);
    ASSERT_TRUE(d.searchBox.hasKeyboardFocus(false));
    EXPECT_TRUE(murktest::pressKey(ctrlZ));
    EXPECT_EQ(rack(), before);
    EXPECT_EQ(d.searchBox.getText(), "pad");
    EXPECT_EQ(d.model.search, "pad");
    // With nothing left to undo the field undoes its own typing.
    murktest::pressKey(ctrlZ);
    EXPECT_EQ(rack(), before);
    EXPECT_EQ(d.searchBox.getText(), "");
}

TEST_F(Loading, AFailedLoadKeepsTheUndoOfTheLastLoadThatWorked)
{
    ownPreset("Broken", "this is no preset");
    auto& d = drawer();
    d.openDrawer();
    shapeRack(processor);
    const auto start = rack();

    d.loadRow(d.rowOfLoaded() + 1);
    const auto loaded = rack();
    ASSERT_NE(loaded, start);
    d.loadRow(rowNamed("Broken"));
    EXPECT_EQ(lcd(), "CANNOT LOAD PRESET");
    EXPECT_EQ(rack(), loaded);
    // If the failed load had stored a snapshot of its own, this would end at the loaded preset
    // instead of the start.
    d.undoLoad();
    EXPECT_EQ(rack(), start);
    EXPECT_EQ(processor.currentProgram, 7);
}

TEST_F(Loading, PackPresetLoadsWithItsPackAndUndoClearsIt)
{
    installPack("Dusk", { "Low Hum" });
    auto& d = drawer();
    d.openDrawer();
    d.loadRow(rowNamed("Low Hum"));
    EXPECT_EQ(processor.userPresetName, "Low Hum");
    EXPECT_EQ(processor.packName, "Dusk");
    EXPECT_GE(d.rowOfLoaded(), 0);
    murktest::click(d.undoKey);
    EXPECT_TRUE(processor.packName.isEmpty());
    EXPECT_TRUE(processor.userPresetName.isEmpty());
}

TEST_F(Loading, RenameMovesTheFileAndKeepsStarSelectionAndLoadedName)
{
    const auto mine = ownPreset("Mine");
    const auto other = ownPreset("Other");
    auto& d = drawer();
    d.openDrawer();
    d.loadRow(rowNamed("Mine"));
    d.toggleFavouriteRow(rowNamed("Mine"));
    // Both presets hold this same text, so it serves to check the untouched Other as well as the
    // renamed file.
    const auto mineText = mine.loadFileAsString();

    // Answers that change nothing, and a name that is taken.
    struct Case
    {
        bool ok;
        juce::String typed;
        juce::String lcd;
    };
    // In turn: Cancel with a new name, the old name again, only spaces, and a name in use. Just
    // the last one writes to the LCD.
    const Case unchanged[] = { { false, "Fresh", "FAVOURITE Mine" },
                               { true, "Mine", "FAVOURITE Mine" },
                               { true, "   ", "FAVOURITE Mine" },
                               { true, "Other", "NAME TAKEN" } };
    for (const auto& c : unchanged)
    {
        d.loadRow(rowNamed("Mine"));
        // A known text on the LCD shows whether the answer wrote anything, whatever the load
        // before it said.
        editor->lcdSay("FAVOURITE Mine");
        murktest::click(d.renameKey);
        answer(c.ok, c.typed);
        EXPECT_EQ(lcd(), c.lcd) << c.typed;
        EXPECT_TRUE(mine.existsAsFile());
        EXPECT_EQ(other.loadFileAsString(), mineText);
        EXPECT_EQ(processor.userPresetName, "Mine");
    }

    murktest::click(d.renameKey);
    // The spaces around the name are trimmed before it is used for the file, the LCD and the
    // favourites.
    answer(true, "  Night Drive ");
    EXPECT_FALSE(mine.exists());
    EXPECT_EQ(VeltspireProcessor::userPresetFile("Night Drive").loadFileAsString(), mineText);
    EXPECT_EQ(lcd(), "RENAMED Night Drive");
    EXPECT_EQ(processor.userPresetName, "Night Drive");
    EXPECT_EQ(d.list.getSelectedRow(), rowNamed("Night Drive"));
    EXPECT_EQ(d.rowOfLoaded(), rowNamed("Night Drive"));
    EXPECT_TRUE(favouritesText().contains("U Night Drive"));
    EXPECT_FALSE(favouritesText().contains("U Mine"));
    EXPECT_EQ(rowNamed("Mine"), -1);
}

TEST_F(Loading, RenameAndDeleteLeaveFactoryPresetsAlone)
{
    auto& d = drawer();
    d.openDrawer();
    d.loadRow(0);
    EXPECT_FALSE(d.renameKey.isEnabled());
    // Called directly, past the disabled key, to show that the methods themselves open no dialog
    // for a factory preset.
    d.renameSelected();
    d.deleteSelected();
    EXPECT_EQ(vsbrowse::Dialog::current(), nullptr);
}

TEST_F(Loading, DeleteMovesTheFileToTheTrashItMakesAndDropsTheStar)
{
    const auto doomed = ownPreset("Doomed");
    auto& d = drawer();
    d.openDrawer();
    const int row = rowNamed("Doomed");
    d.loadRow(row);
    d.toggleFavouriteRow(row);
    const auto state = rack();
    const auto trash = home.folder().getChildFile(".local/share/Trash");
    ASSERT_FALSE(trash.exists());

    // Delete in the list asks first; Cancel keeps everything.
    d.list.grabKeyboardFocus();
    murktest::pressKey(juce::KeyPress(juce::KeyPress::deleteKey));
    ASSERT_NE(vsbrowse::Dialog::current(), nullptr);
    // The trash folders are made before the question is answered, so it is known by then whether
    // the trash can be used.
    EXPECT_TRUE(trash.getChildFile("files").isDirectory());
    EXPECT_TRUE(trash.getChildFile("info").isDirectory());
    answer(false);
    EXPECT_TRUE(doomed.existsAsFile());

    murktest::click(d.deleteKey);
    answer(true);
    EXPECT_FALSE(doomed.exists());
    EXPECT_TRUE(trash.getChildFile("files/Doomed.murkhollow").existsAsFile());
    EXPECT_EQ(lcd(), "DELETED Doomed");
    EXPECT_EQ(rowNamed("Doomed"), -1);
    EXPECT_FALSE(favouritesText().contains("U Doomed"));
    // Deleting the loaded preset removes its file but leaves the sound as it is.
    EXPECT_EQ(rack(), state);
}

TEST_F(Loading, WithoutATrashTheLcdWarnsAndAFailedDeleteIsReported)
{
    const auto stuck = ownPreset("Stuck");
    auto& d = drawer();
    d.openDrawer();
    const int row = rowNamed("Stuck");
    d.list.selectRow(row);
    d.toggleFavouriteRow(row);
    // No trash folder can be made where a file is in the way.
    ASSERT_TRUE(home.folder().getChildFile(".local/share").createDirectory());
    ASSERT_TRUE(home.folder().getChildFile(".local/share/Trash").replaceWithText("in the way"));

    murktest::click(d.deleteKey);
    EXPECT_EQ(lcd(), "NO RECYCLE BIN: DELETE IS FOR GOOD");
    ASSERT_NE(vsbrowse::Dialog::current(), nullptr);
    EXPECT_TRUE(vsbrowse::Dialog::current()->message.contains("deleted for good"));
    // Before the answer the preset's place is taken by a folder with a file in it, which a
    // plain delete cannot remove.
    ASSERT_TRUE(stuck.deleteFile() && stuck.createDirectory());
    ASSERT_TRUE(stuck.getChildFile("inside").replaceWithText("x"));
    answer(true);
    EXPECT_EQ(lcd(), "CANNOT DELETE Stuck");
    // The star is dropped only once the file is gone, so a failed delete keeps it.
    EXPECT_TRUE(favouritesText().contains("U Stuck"));
}

/*
 * Runs the editor's preset saving, preset loading and pack adding as a user would, and judges them
 * by the LCD text, the files on disk and the processor's state. The fixture gives every test a
 * temporary home and a shown face, and swaps the file chooser for a stub that records the request
 * and posts back a prepared file. Both that answer and the steps that follow a dialog travel
 * through the message queue, so a test pumps messages before it looks at results. The chooser hook
 * and the current dialog are static state that outlives a test, so the fixture clears both at the
 * end.
 */
#include "browser/LcdDialog.h"
#include "editor/FaceDriver.h"
#include "support/OddFiles.h"
#include "support/PackFixture.h"
#include "support/TempHome.h"
#include <gtest/gtest.h>

namespace
{
// What the face asked a file chooser for, and the file the test answers with.
struct Chooser
{
    juce::String title, patterns;
    juce::File start;
    // Left default, this is an empty File, which the load test uses as the answer that picks
    // nothing: no state changes and no error appears on the LCD.
    juce::File answer;
    int asked = 0;
};

class FaceFiles : public ::testing::Test
{
protected:
    // The hook has to be in place before a test opens a chooser. A failed assertion here is fatal
    // in SetUp, so the test body is then skipped.
    void SetUp() override
    {
        ASSERT_TRUE(face->shown);
        VeltspireEditor::chooserSeam() = [this](const juce::String& title, const juce::File& start,
                                                const juce::String& patterns,
                                                std::function<void(const juce::File&)> done) {
            chooser.title = title;
            chooser.start = start;
            chooser.patterns = patterns;
            ++chooser.asked;
            // The answer is copied when the chooser is asked for and delivered from the message
            // loop, after the calling function has returned. Set chooser.answer before the call
            // and pump after it; changing it in between has no effect on the pending answer.
            juce::MessageManager::callAsync([done, file = chooser.answer] { done(file); });
        };
    }
    // The hook's lambda holds this fixture's address, so it must be cleared before the fixture is
    // destroyed. A dialog left over from a failed test is cancelled here too, or the next test
    // would find it as the current one.
    void TearDown() override
    {
        VeltspireEditor::chooserSeam() = nullptr;
        if (auto* d = vsbrowse::Dialog::current())
            d->finish(0);
    }

    // Dereferences the owning pointer, so it must not be called once a test has reset
    // face->editor.
    VeltspireEditor& editor() { return *face->editor; }
    VeltspireProcessor& processor() { return face->processor; }
    juce::String lcd() { return editor().lcdTarget.text; }
    // The whole parameter state as XML text, so two snapshots can be compared to tell whether
    // anything at all was loaded.
    juce::String rack() { return processor().apvts.copyState().toXmlString(); }
    void pump(int ms = 50) { murktest::pumpMessages(ms); }
    // Waits for a dialog, answers it with the typed name (when given) and OK or Cancel.
    void answer(bool ok, const juce::String& typed = {})
    {
        // This assertion leaves only the helper. The calling test carries on after a failure here.
        ASSERT_TRUE(murktest::pumpMessages(1000, [] { return vsbrowse::Dialog::current() != nullptr; }));
        auto* d = vsbrowse::Dialog::current();
        // An empty argument keeps the name the dialog proposes. A string of blanks is not empty in
        // this sense and does get typed.
        if (typed.isNotEmpty())
            d->field.setText(typed, true);
        d->finish(ok ? 1 : 0);
        // Lets the follow-up to the answer run, such as a save or the opening of a second dialog.
        // The dialog may be deleted by then, so d is not used after this.
        pump();
    }
    // Writes a preset whose amp_a has the given normalised value, 0 to 1, then loads factory
    // program 0 so that the processor no longer holds what the file holds. Without that last step
    // a later load could not be told from no load.
    juce::File presetFile(const juce::String& name, float attack)
    {
        processor().apvts.getParameter("amp_a")->setValueNotifyingHost(attack);
        const auto file = home.folder().getChildFile(name);
        processor().apvts.copyState().createXml()->writeTo(file);
        processor().loadFactoryProgram(0);
        return file;
    }

    // Declared before face, so it is constructed first and destroyed last: the processor and
    // editor live entirely within the temporary home.
    murktest::TempHome home;
    std::unique_ptr<facetest::ShownFace> face = std::make_unique<facetest::ShownFace>();
    Chooser chooser;
};
} // namespace

TEST_F(FaceFiles, SaveAsksForANameAndAsksAgainBeforeReplacing)
{
    processor().loadFactoryProgram(3);
    editor().presetDrawer.openDrawer();
    editor().savePresetDialog();
    ASSERT_NE(vsbrowse::Dialog::current(), nullptr);
    EXPECT_EQ(vsbrowse::Dialog::current()->field.getText(), processor().factoryProgramName(3));
    answer(true, "  Warm Pad ");
    const auto file = VeltspireProcessor::userPresetFile("Warm Pad");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(lcd(), "SAVED Warm Pad");
    EXPECT_EQ(processor().userPresetName, "Warm Pad");
    auto& d = editor().presetDrawer;
    EXPECT_EQ(d.list.getSelectedRow(), d.rowOfLoaded());
    EXPECT_EQ(d.model.itemAtRow(d.rowOfLoaded())->name, "Warm Pad");
    // Baseline for the replace checks. The attack is moved to 0.9 next, so a file that was written
    // again differs from this text and a file that was kept equals it.
    const auto saved = file.loadFileAsString();

    // The same name: Cancel in the second dialog keeps the file, Replace writes it.
    processor().apvts.getParameter("amp_a")->setValueNotifyingHost(0.9f);
    editor().savePresetDialog();
    EXPECT_EQ(vsbrowse::Dialog::current()->field.getText(), "Warm Pad");
    answer(true);
    ASSERT_TRUE(murktest::pumpMessages(1000, [] { return vsbrowse::Dialog::current() != nullptr; }));
    EXPECT_EQ(vsbrowse::Dialog::current()->title, "Replace preset");
    EXPECT_EQ(vsbrowse::Dialog::current()->message, "A preset called Warm Pad is already saved. Replace it?");
    answer(false);
    EXPECT_EQ(file.loadFileAsString(), saved);
    editor().savePresetDialog();
    // The first answer accepts the proposed name, the second accepts the replace question;
    // answer() itself waits for that second dialog to appear.
    answer(true);
    answer(true);
    EXPECT_NE(file.loadFileAsString(), saved);

    // A name that cleans to nothing saves nothing; the LCD says so and the dialog stays.
    editor().lcdSay("BEFORE");
    editor().savePresetDialog();
    answer(true, " ... ");
    EXPECT_EQ(lcd(), "NAME NEEDS LETTERS OR DIGITS");
    ASSERT_NE(vsbrowse::Dialog::current(), nullptr);
    vsbrowse::Dialog::current()->finish(0);
    pump();
    EXPECT_EQ(VeltspireProcessor::userPresetFiles().size(), 1);

    // A preset folder that cannot be made: the save fails, says so and the list is rescanned.
    const auto folder = VeltspireProcessor::userPresetFolder();
    // A plain file takes the folder's place, so the directory cannot be created again and the save
    // has to fail.
    ASSERT_TRUE(folder.deleteRecursively());
    ASSERT_TRUE(folder.replaceWithText("in the way"));
    ASSERT_EQ(d.model.presetCount, d.model.factoryCount + 1); // still listing Warm Pad
    editor().savePresetDialog();
    answer(true, "Lost");
    EXPECT_EQ(lcd(), "CANNOT SAVE");
    // The name still belongs to the last save that worked, not to the failed one.
    EXPECT_EQ(processor().userPresetName, "Warm Pad");
    EXPECT_EQ(d.model.presetCount, d.model.factoryCount);
}

TEST_F(FaceFiles, ANameOfNothingAFileCanHoldSaysSoAndKeepsTheDialog)
{
    auto& d = editor().presetDrawer;
    murktest::click(editor().presetButton);
    ASSERT_TRUE(d.isOpen);
    murktest::click(d.saveAsKey);
    auto* dialog = vsbrowse::Dialog::current();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->field.hasKeyboardFocus(false));
    // Becomes null when the dialog is deleted. The raw pointer would merely dangle, so the wait
    // for closing at the end goes through this one.
    const juce::Component::SafePointer<vsbrowse::Dialog> watch(dialog);
    for (const juce::String typed : { "???", "  ", "/:*" })
    {
        editor().lcdSay("BEFORE");
        murktest::typeText(typed); // the whole name is selected: the typing replaces it
        murktest::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
        pump();
        EXPECT_EQ(lcd(), "NAME NEEDS LETTERS OR DIGITS") << typed;
        ASSERT_EQ(vsbrowse::Dialog::current(), dialog) << typed;
        EXPECT_TRUE(dialog->isVisible() && dialog->isCurrentlyModal(false)) << typed;
        EXPECT_TRUE(dialog->field.hasKeyboardFocus(false)) << typed;
        EXPECT_EQ(dialog->field.getHighlightedRegion(), juce::Range<int>(0, typed.length())) << typed;
        EXPECT_TRUE(VeltspireProcessor::userPresetFiles().isEmpty()) << typed;
    }
    // The OK key is turned down the same way; then a name that holds saves.
    murktest::click(dialog->okKey);
    EXPECT_EQ(vsbrowse::Dialog::current(), dialog);
    // The click on the OK key may have moved the focus, and typed keys go to the focused
    // component.
    dialog->field.grabKeyboardFocus();
    murktest::typeText("Deep Pad?");
    murktest::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(murktest::pumpMessages(1000, [&watch] { return watch == nullptr; }));
    EXPECT_EQ(vsbrowse::Dialog::current(), nullptr);
    EXPECT_TRUE(VeltspireProcessor::userPresetFile("Deep Pad").existsAsFile());
    EXPECT_EQ(lcd(), "SAVED Deep Pad");
}

TEST_F(FaceFiles, TheSaveDialogIsLaidOutAgainWhenTheEditorIsResized)
{
    auto& d = editor().presetDrawer;
    murktest::click(editor().presetButton);
    murktest::click(d.saveAsKey);
    auto* dialog = vsbrowse::Dialog::current();
    ASSERT_NE(dialog, nullptr);
    const auto atFirst = dialog->getBounds();
    // A host resizes its window while the dialog is open: 100 % to 200 % and back.
    for (const float scale : { 2.0f, 1.0f })
    {
        face->atScale(scale);
        pump();
        // Where the same dialog opens at this size.
        auto* fresh = vsbrowse::Dialog::open(editor(), dialog->title, dialog->message, true, dialog->field.getText(),
                                             "Save", nullptr);
        const std::pair<juce::Component*, juce::Component*> pairs[] = { { dialog, fresh },
                                                                        { &dialog->okKey, &fresh->okKey },
                                                                        { &dialog->cancelKey, &fresh->cancelKey },
                                                                        { &dialog->field, &fresh->field } };
        for (const auto& [was, opened] : pairs)
            EXPECT_EQ(was->getBounds(), opened->getBounds()) << scale << " " << was->getTitle();
        EXPECT_EQ(dialog->u, scale);
        // The yardstick must go before the next round and before the typing below, so that the
        // first dialog is the one left to answer.
        fresh->finish(0);
        pump();
    }
    EXPECT_EQ(dialog->getBounds(), atFirst);
    EXPECT_EQ(dialog->getWidth(), 286);
    // It still answers: Return saves under the name it shows.
    dialog->field.grabKeyboardFocus();
    murktest::typeText("Wide");
    murktest::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    pump();
    EXPECT_TRUE(VeltspireProcessor::userPresetFile("Wide").existsAsFile());
}

TEST_F(FaceFiles, LoadChooserTakesOnlyPresetFilesOfAPresetsSize)
{
    const auto good = presetFile("good.murkhollow", 0.3f);
    const auto folder = home.folder().getChildFile("folder.murkhollow");
    // Creating the inner file also creates its parent, which makes folder.murkhollow a directory
    // with a preset's extension.
    folder.getChildFile("inside.murkhollow").create();
    const auto huge = home.folder().getChildFile("huge.murkhollow");
    // The padding is an XML comment of 2,200,000 characters inside the root element, so the file
    // stays well formed and its size is what sets it apart from the good one.
    huge.replaceWithText(good.loadFileAsString().replace("</STATE>", "<!-- " + juce::String::repeatedString("x", 2200000) + " --></STATE>"));

    struct Case
    {
        juce::File answer;
        bool loads;
        juce::String lcd;
    };
    const Case cases[] = { { folder, false, "CANNOT LOAD PRESET" },
                           { huge, false, "CANNOT LOAD PRESET" },
                           { {}, false, "" },
                           { good, true, "" } };
    for (const auto& c : cases)
    {
        processor().loadFactoryProgram(2);
        const auto before = rack();
        chooser.answer = c.answer;
        // A marker that every row expects to be gone afterwards, even where the LCD should end up
        // blank.
        editor().lcdSay("ASKED");
        editor().loadPresetFile();
        pump();
        EXPECT_EQ(rack() != before, c.loads) << c.answer.getFileName();
        EXPECT_EQ(lcd(), c.lcd.isEmpty() ? juce::String() : c.lcd) << c.answer.getFileName();
    }
    // Holds because the good file is the last row; a row added after it that loads would change
    // the name.
    EXPECT_EQ(processor().userPresetName, "good");
    EXPECT_EQ(chooser.title, "Load a preset");
    EXPECT_EQ(chooser.patterns, "*.murkhollow;*.veltspire");
    EXPECT_EQ(chooser.start, VeltspireProcessor::userPresetFolder());
    EXPECT_TRUE(chooser.start.isDirectory());
    EXPECT_FALSE(editor().presetDrawer.canUndo); // loads from the face take no undo snapshot
}

TEST_F(FaceFiles, DropsLoadPresetsAndInstallPacks)
{
    struct Interest
    {
        juce::StringArray files;
        bool taken;
    };
    // One matching file is enough for the whole drag to be taken, and the case of the extension
    // does not matter. The .veltspire extension is turned down here although the load chooser's
    // patterns offer it.
    const Interest interests[] = { { { "/a/b.wav", "/a/folder" }, false },
                                   { { "/a/b.wav", "/a/x.MurkHollow" }, true },
                                   { { "/a/p.MURKPACK" }, true },
                                   { { "/a/old.veltspire" }, false },
                                   { {}, false } };
    for (const auto& i : interests)
        EXPECT_EQ(editor().isInterestedInFileDrag(i.files), i.taken) << i.files.joinIntoString(",");

    // Two presets: both load in order, the second wins; other files are skipped.
    const auto one = presetFile("One.murkhollow", 0.2f);
    const auto two = presetFile("Two.murkhollow", 0.7f);
    // The middle path was never created on disk; it stands for a file of another kind among the
    // presets.
    editor().filesDropped({ one.getFullPathName(), home.folder().getChildFile("x.wav").getFullPathName(),
                            two.getFullPathName() },
                          10, 10);
    EXPECT_EQ(processor().userPresetName, "Two");
    EXPECT_NEAR(processor().apvts.getParameter("amp_a")->getValue(), 0.7f, 1e-4f);

    // A folder that carries the extension is no preset.
    const auto before = rack();
    home.folder().getChildFile("Dir.murkhollow").createDirectory();
    editor().filesDropped({ home.folder().getChildFile("Dir.murkhollow").getFullPathName() }, 0, 0);
    EXPECT_EQ(lcd(), "CANNOT LOAD PRESET");
    EXPECT_EQ(rack(), before);

    // Packs, the extension in capitals, through the drop and through the chooser.
    editor().presetDrawer.openDrawer();
    const auto pack = packtest::writePack(home.folder().getChildFile("Dusk.MURKPACK"),
                                          { { "pack.json", packtest::manifest("Dusk Tools") },
                                            { "Low Hum.murkhollow", packtest::presetXml() } });
    editor().filesDropped({ pack.getFullPathName() }, 0, 0);
    // The name comes from the manifest, in capitals, and the 1 matches the single preset in the
    // pack.
    EXPECT_EQ(lcd(), "ADDED DUSK TOOLS 1");
    auto& d = editor().presetDrawer;
    EXPECT_TRUE(std::any_of(d.model.items.begin(), d.model.items.end(),
                            [](const vsbrowse::Item& i) { return i.isHeading && i.name == "Dusk Tools"; }));
    // Has a valid preset but no manifest, which is the reason the LCD must give for refusing it.
    const auto refused = packtest::writePack(home.folder().getChildFile("bare.murkpack"),
                                             { { "Low Hum.murkhollow", packtest::presetXml() } });
    chooser.answer = refused;
    editor().addPackFile();
    pump();
    EXPECT_EQ(lcd(), "PACK REFUSED: NO PACK.JSON");
    EXPECT_EQ(chooser.title, "Add a producer pack");
    EXPECT_EQ(chooser.patterns, "*.murkpack");
    EXPECT_EQ(chooser.start, juce::File::getSpecialLocation(juce::File::userDocumentsDirectory));
}

TEST_F(FaceFiles, APackThatIsNoFileIsRefusedAtOnce)
{
    // A FIFO named like a pack, dropped on the face and picked in the chooser: opening it would
    // wait for a writer, on the message thread.
    const auto fifo = home.folder().getChildFile("pipe.murkpack");
    ASSERT_TRUE(murktest::makeFifo(fifo));
    const auto zero = home.folder().getChildFile("zero.murkpack");
    // Reading this link would never reach an end, so it must be refused by what it is and not by
    // what it contains.
    ASSERT_TRUE(murktest::linkToDevZero(zero));
    for (const auto& f : { fifo, zero })
    {
        editor().lcdSay("READY");
        // Set up before the drop, because a blocking open would hold this thread and no later line
        // could run.
        murktest::FifoWatch dropped(2.0, { fifo });
        editor().filesDropped({ f.getFullPathName() }, 0, 0);
        EXPECT_FALSE(dropped.stop()) << f.getFileName();
        EXPECT_EQ(lcd(), "PACK REFUSED: NOT A PACK FILE") << f.getFileName();

        editor().lcdSay("READY");
        chooser.answer = f;
        murktest::FifoWatch chosen(2.0, { fifo });
        editor().addPackFile();
        // The chooser's answer arrives in this pump, so the second watch has to stay active until
        // it is over.
        pump();
        EXPECT_FALSE(chosen.stop()) << f.getFileName();
        EXPECT_EQ(lcd(), "PACK REFUSED: NOT A PACK FILE") << f.getFileName();
    }
}

TEST_F(FaceFiles, AChooserAnsweringAfterTheEditorWentDoesNothing)
{
    chooser.answer = presetFile("Late.murkhollow", 0.4f);
    editor().loadPresetFile();
    // The answer is already queued but not yet delivered, so its callback runs with the editor
    // gone and has to notice that itself. The processor belongs to face and is still there to be
    // checked.
    face->editor.reset();
    pump();
    EXPECT_TRUE(processor().userPresetName.isEmpty());
}

/*
 * Holds the favourites list against the bytes of its file, each test in a temporary home folder.
 * An entry is one line: F or U, a space and the preset's name, where U stands for own and pack
 * presets and F for factory ones. The tests start from a file written by hand or from none, let
 * load(), save(), toggle(), remove() or rename() act, then compare the list in memory, the
 * returned flags and the file. TempHome is made before the path is asked for, since the path
 * depends on the home folder.
 */
#include "browser/Favourites.h"
#include "processor/PluginProcessor.h"
#include "support/OddFiles.h"
#include "support/TempHome.h"
#include <gtest/gtest.h>
#include <functional>

using vsbrowse::Favourites;

namespace
{
// Reads the file raw, so that CR and LF count in a comparison. A file that cannot be read gives an
// empty string.
juce::String bytesOf(const juce::File& f)
{
    juce::MemoryBlock data;
    f.loadFileAsData(data);
    return data.toString();
}
} // namespace

TEST(Favourites, FileLiesBesideTheUserPresetFolder)
{
    murktest::TempHome home;
    EXPECT_EQ(Favourites::file(), VeltspireProcessor::userPresetFolder().getParentDirectory().getChildFile("favourites.txt"));
    Favourites f;
    // The entry in memory shows that load() replaces the list and does not add to it.
    f.add("stale");
    f.load(); // a missing file gives an empty list
    EXPECT_TRUE(f.isEmpty());
}

TEST(Favourites, LoadCleansAndSaveWritesCrLf)
{
    murktest::TempHome home;
    const juce::File file = Favourites::file();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    // The null line ending keeps the breaks as written here; the default would turn them into CR
    // LF. The text mixes LF, CR LF and a lone CR, with blanks round an entry, an empty line, a
    // repeat of F Lead and a line without a prefix, which is kept.
    file.replaceWithText("F Lead\n  U Mine  \r\n\r\nF Lead\rU Pack/Pad\nnonsense\n", false, false, nullptr);

    Favourites f;
    f.load();
    EXPECT_EQ(f, juce::StringArray({ "F Lead", "U Mine", "U Pack/Pad", "nonsense" }));

    // Toggling twice leaves the clean list, CR LF after every entry.
    EXPECT_TRUE(f.toggle(false, "Bass").favourite);
    EXPECT_EQ(bytesOf(file), "F Lead\r\nU Mine\r\nU Pack/Pad\r\nnonsense\r\nF Bass\r\n");
    const auto off = f.toggle(false, "Bass");
    EXPECT_FALSE(off.favourite);
    EXPECT_TRUE(off.saved);
    EXPECT_EQ(bytesOf(file), "F Lead\r\nU Mine\r\nU Pack/Pad\r\nnonsense\r\n");

    // Own, pack and factory entries of one name are different favourites.
    EXPECT_TRUE(f.toggle(true, "Lead").favourite);
    EXPECT_TRUE(f.contains("F Lead") && f.contains("U Lead"));

    // Every change reads the file first: another instance's edit is kept.
    file.replaceWithText("F Other\r\n", false, false, nullptr);
    // The four entries and U Lead are still in memory, but the file now holds F Other alone. The
    // result is F Other and U Mine, so the list from before is dropped and not merged.
    EXPECT_TRUE(f.toggle(true, "Mine").favourite);
    EXPECT_EQ(bytesOf(file), "F Other\r\nU Mine\r\n");

    ASSERT_TRUE(f.remove(true, "Mine"));
    ASSERT_TRUE(f.remove(false, "Other"));
    EXPECT_EQ(bytesOf(file), "\r\n"); // an empty list
}

TEST(Favourites, RenameMovesTheEntryInPlaceOrWritesNothing)
{
    murktest::TempHome home;
    const juce::File file = Favourites::file();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    // The bare LF endings serve as a marker: any save would turn them into CR LF.
    file.replaceWithText("U A\nU B\nF B\n", false, false, nullptr);
    Favourites f;
    // Renaming an entry that is not in the list counts as success, since nothing had to be done.
    EXPECT_TRUE(f.rename(true, "Z", "Y"));
    EXPECT_EQ(bytesOf(file), "U A\nU B\nF B\n"); // not even rewritten
    EXPECT_TRUE(f.rename(true, "B", "C"));
    // U B becomes U C at its old place, and F B stays, because the flag is part of what is
    // matched.
    EXPECT_EQ(bytesOf(file), "U A\r\nU C\r\nF B\r\n");
    EXPECT_FALSE(f.rename(true, "A", "A\nF Injected"));
    EXPECT_EQ(bytesOf(file), "U A\r\nU C\r\nF B\r\n");
}

TEST(Favourites, LineBreaksCannotSplitAnEntry)
{
    murktest::TempHome home;
    Favourites f;
    ASSERT_TRUE(f.toggle(false, "Lead").saved);
    const juce::String before = bytesOf(Favourites::file());
    // Each key would read back as two entries, one for each kind of break that load() splits at.
    for (const juce::String& key : { juce::String("Evil\r\nF Injected"), juce::String("Evil\nU x"), juce::String("Evil\rU x") })
    {
        const auto r = f.toggle(true, key);
        // A refused name reports neither flag and leaves the file and the list as they were.
        EXPECT_FALSE(r.favourite);
        EXPECT_FALSE(r.saved);
        EXPECT_EQ(bytesOf(Favourites::file()), before);
        EXPECT_EQ(f, juce::StringArray({ "F Lead" }));
    }
    // An entry put in the list by other means is never written.
    f.add("U Evil\nF Injected");
    // save() still succeeds: it leaves out the entry with the line break and writes the rest.
    ASSERT_TRUE(f.save());
    f.load();
    EXPECT_EQ(f, juce::StringArray({ "F Lead" }));
}

TEST(Favourites, AFailedWriteIsReportedAndTheListFollowsTheFile)
{
    murktest::TempHome home;
    const juce::File file = Favourites::file();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    file.replaceWithText("F Lead\r\n", false, false, nullptr);

    // The file's place is taken by a folder: the move of the written temporary file fails.
    ASSERT_TRUE(file.deleteFile());
    // The child keeps the folder from being empty. An empty folder could simply be deleted to make
    // way for the file.
    ASSERT_TRUE(file.getChildFile("blocker").createDirectory());
    Favourites f;
    const auto r = f.toggle(false, "Pad");
    EXPECT_FALSE(r.saved);
    EXPECT_FALSE(r.favourite);
    EXPECT_FALSE(f.contains("F Pad"));
    EXPECT_FALSE(f.remove(false, "Lead"));
    ASSERT_TRUE(file.deleteRecursively());

    // The folder cannot be made.
    const juce::File product = file.getParentDirectory();
    ASSERT_TRUE(product.deleteRecursively());
    // A plain file now stands where the parent folder should be, so neither the folder nor a file
    // in it can be created.
    ASSERT_TRUE(product.replaceWithText("in the way"));
    EXPECT_FALSE(f.toggle(false, "Pad").saved);
    EXPECT_FALSE(f.save());
    EXPECT_EQ(product.loadFileAsString(), "in the way");
    // No temporary file is left beside it.
    EXPECT_EQ(product.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST(Favourites, LargeFilesLoadInTimeLinearInTheirSize)
{
    murktest::TempHome home;
    const juce::File file = Favourites::file();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    // 100,000 entries, the first thousand listed twice, and one line far longer than any entry.
    juce::MemoryOutputStream text;
    for (int i = 0; i < 100000; ++i)
        text << "U Pack " << (i % 97) << "/Preset " << i << "\r\n";
    // The first thousand again, indented and ended by LF, so they match only after trimming. They
    // must add nothing to the count.
    for (int i = 0; i < 1000; ++i)
        text << "  U Pack " << (i % 97) << "/Preset " << i << "\n";
    text << "F " << juce::String::repeatedString("x", 1000000) << "\n";
    // Above this size load() gives an empty list, and the timing would measure nothing.
    ASSERT_LT((juce::int64) text.getDataSize(), Favourites::maxFileBytes);
    ASSERT_TRUE(file.replaceWithData(text.getData(), text.getDataSize()));

    auto seconds = [](const std::function<void()>& f) {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        f();
        return (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    };
    Favourites f;
    // Looking through the whole list for each new entry would take about 5,000,000,000 comparisons
    // for 100,000 entries, far beyond a second.
    EXPECT_LT(seconds([&] { f.load(); }), 1.0);
    // 100,000 different presets and the one long line; the thousand repeats are gone.
    ASSERT_EQ(f.size(), 100001);
    EXPECT_EQ(f[0], "U Pack 0/Preset 0");
    EXPECT_EQ(f[99999], "U Pack 89/Preset 99999");
    // The long entry is cut, not dropped. The limit counts the prefix and its space, hence the 2
    // taken off.
    EXPECT_EQ(f[100000], "F " + juce::String::repeatedString("x", Favourites::maxEntryLength - 2));
    // A star reads the file, changes it and writes it again.
    EXPECT_LT(seconds([&] { EXPECT_TRUE(f.toggle(false, "Lead").favourite); }), 1.0);
    EXPECT_EQ(f.size(), 100002);
}

TEST(Favourites, WhatIsNoRegularFileReadsAsEmptyAtOnce)
{
    murktest::TempHome home;
    const juce::File file = Favourites::file();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    // Four things that may stand at the file's path: a pipe, whose opening waits for a writer, a
    // device that never ends, a folder, and a file one byte over the limit.
    const std::function<bool()> makers[] = {
        [&] { return murktest::makeFifo(file); },
        [&] { return murktest::linkToDevZero(file); },
        [&] { return file.getChildFile("inside").createDirectory().wasOk(); },
        [&] {
            juce::FileOutputStream out(file);
            return out.openedOk() && out.writeRepeatedByte('x', (size_t) Favourites::maxFileBytes + 1);
        },
    };
    for (size_t i = 0; i < std::size(makers); ++i)
    {
        ASSERT_TRUE(makers[i]()) << i;
        Favourites f;
        f.add("stale");
        EXPECT_TRUE(murktest::answersWithin(2.0, [&] { f.load(); }, { file })) << i;
        EXPECT_TRUE(f.isEmpty()) << i;
        // A star still answers at once.
        EXPECT_TRUE(murktest::answersWithin(2.0, [&] { f.toggle(true, "Mine"); }, { file })) << i;
        // The next maker needs the path free, and a folder has to go with its child.
        ASSERT_TRUE(file.deleteRecursively()) << i;
    }
}

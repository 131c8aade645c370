#include "browser/Favourites.h"
#include "processor/PluginProcessor.h"
#include "support/TempHome.h"
#include <gtest/gtest.h>

using vsbrowse::Favourites;

namespace
{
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
    f.add("stale");
    f.load(); // a missing file gives an empty list
    EXPECT_TRUE(f.isEmpty());
}

TEST(Favourites, LoadCleansAndSaveWritesCrLf)
{
    murktest::TempHome home;
    const juce::File file = Favourites::file();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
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
    file.replaceWithText("U A\nU B\nF B\n", false, false, nullptr);
    Favourites f;
    EXPECT_TRUE(f.rename(true, "Z", "Y"));
    EXPECT_EQ(bytesOf(file), "U A\nU B\nF B\n"); // not even rewritten
    EXPECT_TRUE(f.rename(true, "B", "C"));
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
    for (const juce::String& key : { juce::String("Evil\r\nF Injected"), juce::String("Evil\nU x"), juce::String("Evil\rU x") })
    {
        const auto r = f.toggle(true, key);
        EXPECT_FALSE(r.favourite);
        EXPECT_FALSE(r.saved);
        EXPECT_EQ(bytesOf(Favourites::file()), before);
        EXPECT_EQ(f, juce::StringArray({ "F Lead" }));
    }
    // An entry put in the list by other means is never written.
    f.add("U Evil\nF Injected");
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
    ASSERT_TRUE(product.replaceWithText("in the way"));
    EXPECT_FALSE(f.toggle(false, "Pad").saved);
    EXPECT_FALSE(f.save());
    EXPECT_EQ(product.loadFileAsString(), "in the way");
    // No temporary file is left beside it.
    EXPECT_EQ(product.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

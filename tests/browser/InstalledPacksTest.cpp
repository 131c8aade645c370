/*
 * Builds pack folders by hand below the packs folder and compares them with what installedPacks()
 * reports: name, author, about text, preset files and one record of category and tags for each
 * file. Only a folder whose pack.json reads as a JSON object is listed, however little that object
 * says. The call is more than a reading, because it also tidies the leftovers of installs, so the
 * last test looks at the folder's children afterwards. Manifests that would block or nest too
 * deeply must not hold up the rest.
 */
#include "support/PackFixture.h"
#include "browser/InstalledPacks.h"
#include "support/OddFiles.h"
#include "support/TempHome.h"
#include <gtest/gtest.h>
#include <string>

namespace
{
// Needs a TempHome alive in the test, since packsFolder() lies in the home folder. The folder
// comes back so that a test can put its own pack.json into it.
juce::File packFolder(const juce::String& name, const juce::String& manifest, const juce::StringArray& files)
{
    return packtest::packFolder(vspack::packsFolder().getChildFile(name), manifest, files);
}

// Keeps the order of the files, so a comparison also checks how they were sorted.
juce::StringArray namesOf(const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add(f.getFileName());
    return names;
}
} // namespace

TEST(InstalledPacks, ListsPackFoldersWithTheirFilesAndWhatTheVocabularyKnows)
{
    murktest::TempHome home;
    EXPECT_TRUE(vspack::installedPacks().isEmpty()); // no packs folder

    // Of the tags of "pad 2" only WET is left: SHINY is unknown, "wet" adds no second entry and 3
    // is no text. Its category comes back in the vocabulary's spelling, Pads. The key "Lone" has
    // no file in this pack and must leave no record.
    const juce::String presets = "\"presets\": {"
                                 " \"pad 2\": { \"category\": \"pads\", \"tags\": [\"WET\", \"SHINY\", \"wet\", 3] },"
                                 " \"Pad 9\": { \"category\": \"Init\", \"tags\": [\" DARK\"] },"
                                 " \"Pad 10\": { \"category\": \" Bass\" },"
                                 " \"Lone\": { \"category\": \"Leads\" } }";
    // readme.txt and x.MURKHOLLOW are not listed, so the extension has to match in case as well.
    packFolder("Beta", packtest::manifest("Beta", "Bea", "\"about\": \"Soft pads\", " + presets.toStdString()),
               { "Pad 10.murkhollow", "Pad 9.murkhollow", "pad 2.murkhollow", "readme.txt", "x.MURKHOLLOW" });
    const juce::File alpha = packFolder("alpha", {}, { "Lone.murkhollow" });
    // A byte order mark in front, a number as the author, a list where the presets object belongs
    // and no name at all. The pack still counts, and its name comes from the folder.
    const std::string bom = "\xef\xbb\xbf{ \"format\": 1, \"author\": 7, \"presets\": [1] }";
    alpha.getChildFile("pack.json").replaceWithData(bom.data(), bom.size());
    packFolder("Empty", packtest::manifest("Empty"), {});
    // This folder and the next three are left out: no manifest, a list at the top level, JSON that
    // breaks off, and 100,000 open brackets.
    packFolder("No manifest", {}, { "A.murkhollow" });
    packFolder("Array", "[1, 2]", { "A.murkhollow" });
    packFolder("Broken", "{ \"format\": ", { "A.murkhollow" });
    packFolder("Deep", juce::String::repeatedString("[", 100000), { "A.murkhollow" });
    // Leftovers of installs are never listed (they are put right: see the installer's tests), and
    // nor is any other hidden folder.
    packFolder(".incoming-1f", {}, { "A.murkhollow" });
    packFolder(".old-1f", packtest::manifest("Beta"), { "A.murkhollow" });
    packFolder(".hidden", packtest::manifest("Hidden"), { "A.murkhollow" });
    vspack::packsFolder().getChildFile("Loose.murkhollow").replaceWithText(packtest::presetXml());

    const auto packs = vspack::installedPacks();
    // Eleven things lie in the packs folder and three are packs. Sorting ignores case: by
    // character code "Beta" would come before "alpha".
    ASSERT_EQ(packs.size(), 3);
    EXPECT_EQ(packs[0].name, "alpha");
    EXPECT_EQ(packs[1].name, "Beta");
    EXPECT_EQ(packs[2].name, "Empty");

    // A manifest that says little still lists the pack, with empty records for its files.
    EXPECT_EQ(packs[0].author, "7");
    EXPECT_EQ(packs[0].about, "");
    EXPECT_EQ(namesOf(packs[0].files), juce::StringArray({ "Lone.murkhollow" }));
    ASSERT_EQ(packs[0].metas.size(), 1);
    EXPECT_TRUE(packs[0].metas[0].category.isEmpty() && packs[0].metas[0].tags.isEmpty());

    const auto& beta = packs[1];
    EXPECT_EQ(beta.author, "Bea");
    EXPECT_EQ(beta.about, "Soft pads");
    EXPECT_EQ(beta.folder, vspack::packsFolder().getChildFile("Beta"));
    // Numbers in the names are compared by value, so 9 comes before 10, and the small p of "pad 2"
    // makes no difference.
    EXPECT_EQ(namesOf(beta.files), juce::StringArray({ "pad 2.murkhollow", "Pad 9.murkhollow", "Pad 10.murkhollow" }));
    // Records stand in the order of the sorted files: index 1 is Pad 9 in both arrays.
    ASSERT_EQ(beta.metas.size(), 3);
    EXPECT_EQ(beta.metas[0].category, "Pads");
    EXPECT_EQ(beta.metas[0].tags, juce::StringArray({ "WET" }));
    EXPECT_EQ(beta.metas[1].category, ""); // Init is no pack category
    EXPECT_TRUE(beta.metas[1].tags.isEmpty()); // nothing is trimmed here
    EXPECT_EQ(beta.metas[2].category, "");

    EXPECT_TRUE(packs[2].files.isEmpty() && packs[2].metas.isEmpty());
}

TEST(InstalledPacks, KeysMatchFileNamesExactly)
{
    murktest::TempHome home;
    // The key "lead" differs from the file "Lead" only in case and gives it no category, while
    // "Lead 2" matches and gets its tag.
    packFolder("P", packtest::manifest("P", "A", "\"presets\": { \"lead\": { \"category\": \"Leads\" }, \"Lead 2\": { \"tags\": [\"MONO\"] } }"),
               { "Lead.murkhollow", "Lead 2.murkhollow" });
    const auto packs = vspack::installedPacks();
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(namesOf(packs[0].files), juce::StringArray({ "Lead.murkhollow", "Lead 2.murkhollow" }));
    EXPECT_EQ(packs[0].metas[0].category, "");
    EXPECT_EQ(packs[0].metas[1].tags, juce::StringArray({ "MONO" }));
}

TEST(InstalledPacks, ManifestsThatAreNoFilesOrThatNestWithoutEndAreSkippedAtOnce)
{
    murktest::TempHome home;
    // The z list starts with a double quote inside single quotes. A depth count that took it for
    // the start of a text would miss the million brackets behind it.
    const std::string bomb = R"({"format":1,"name":"X","author":"me","z":['"',)" + std::string(1000000, '[');
    packFolder("Good", packtest::manifest("Good"), { "A.murkhollow" });
    const juce::File fifo = packFolder("Fifo", {}, { "A.murkhollow" }).getChildFile("pack.json");
    ASSERT_TRUE(murktest::makeFifo(fifo));
    ASSERT_TRUE(murktest::linkToDevZero(packFolder("Zero", {}, { "A.murkhollow" }).getChildFile("pack.json")));
    packFolder("Bomb", bomb, { "A.murkhollow" });
    // The same in the leftovers of installs, which the listing looks into.
    const juce::File leftFifo = packFolder(".old-1a", {}, { "A.murkhollow" }).getChildFile("pack.json");
    ASSERT_TRUE(murktest::makeFifo(leftFifo));
    ASSERT_TRUE(murktest::linkToDevZero(packFolder(".old-2b", {}, { "A.murkhollow" }).getChildFile("pack.json")));
    packFolder(".old-3c", bomb, { "A.murkhollow" });
    packFolder(".incoming-4d", bomb, { "A.murkhollow" });

    juce::Array<vspack::Pack> packs;
    // One call meets all seven bad manifests, so the two seconds cover them together. Opening a
    // pipe that has no writer would wait without end.
    EXPECT_TRUE(murktest::answersWithin(2.0, [&] { packs = vspack::installedPacks(); }, { fifo, leftFifo }));
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(packs[0].name, "Good");
    // A previous install whose manifest does not read is kept (nothing says where it belongs); a
    // staged one is removed.
    EXPECT_EQ(packtest::childNames(vspack::packsFolder()),
              juce::StringArray({ ".install-lock", ".old-1a", ".old-2b", ".old-3c", "Bomb", "Fifo", "Good", "Zero" }));
}

#include "support/PackFixture.h"
#include "browser/InstalledPacks.h"
#include "support/TempHome.h"
#include <gtest/gtest.h>

namespace
{
// A pack folder written by hand, as an install (or something else) left it.
juce::File packFolder(const juce::String& name, const juce::String& manifest, const juce::StringArray& files)
{
    const juce::File folder = vspack::packsFolder().getChildFile(name);
    folder.createDirectory();
    if (manifest.isNotEmpty())
        folder.getChildFile("pack.json").replaceWithText(manifest);
    for (const auto& f : files)
        folder.getChildFile(f).replaceWithText(packtest::presetXml());
    return folder;
}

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

    const juce::String presets = "\"presets\": {"
                                 " \"pad 2\": { \"category\": \"pads\", \"tags\": [\"WET\", \"SHINY\", \"wet\", 3] },"
                                 " \"Pad 9\": { \"category\": \"Init\", \"tags\": [\" DARK\"] },"
                                 " \"Pad 10\": { \"category\": \" Bass\" },"
                                 " \"Lone\": { \"category\": \"Leads\" } }";
    packFolder("Beta", packtest::manifest("Beta", "Bea", "\"about\": \"Soft pads\", " + presets.toStdString()),
               { "Pad 10.murkhollow", "Pad 9.murkhollow", "pad 2.murkhollow", "readme.txt", "x.MURKHOLLOW" });
    const juce::File alpha = packFolder("alpha", {}, { "Lone.murkhollow" });
    const std::string bom = "\xef\xbb\xbf{ \"format\": 1, \"author\": 7, \"presets\": [1] }";
    alpha.getChildFile("pack.json").replaceWithData(bom.data(), bom.size());
    packFolder("Empty", packtest::manifest("Empty"), {});
    packFolder("No manifest", {}, { "A.murkhollow" });
    packFolder("Array", "[1, 2]", { "A.murkhollow" });
    packFolder("Broken", "{ \"format\": ", { "A.murkhollow" });
    packFolder("Deep", juce::String::repeatedString("[", 100000), { "A.murkhollow" });
    packFolder(".incoming-1f", packtest::manifest("Beta"), { "A.murkhollow" });
    packFolder(".old-1f", packtest::manifest("Beta"), { "A.murkhollow" });
    vspack::packsFolder().getChildFile("Loose.murkhollow").replaceWithText(packtest::presetXml());

    const auto packs = vspack::installedPacks();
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
    EXPECT_EQ(namesOf(beta.files), juce::StringArray({ "pad 2.murkhollow", "Pad 9.murkhollow", "Pad 10.murkhollow" }));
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
    packFolder("P", packtest::manifest("P", "A", "\"presets\": { \"lead\": { \"category\": \"Leads\" }, \"Lead 2\": { \"tags\": [\"MONO\"] } }"),
               { "Lead.murkhollow", "Lead 2.murkhollow" });
    const auto packs = vspack::installedPacks();
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(namesOf(packs[0].files), juce::StringArray({ "Lead.murkhollow", "Lead 2.murkhollow" }));
    EXPECT_EQ(packs[0].metas[0].category, "");
    EXPECT_EQ(packs[0].metas[1].tags, juce::StringArray({ "MONO" }));
}

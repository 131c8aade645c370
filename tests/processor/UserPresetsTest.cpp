/*
 * Exercises saving, listing and loading user presets on disk, plus the snapshot that undoes a
 * load. Each test that touches files first makes a TempHome, under which the preset folder is then
 * expected, and finds its files through the processor's static lookups. Loading is checked by what
 * changes (parameters, preset and pack name, one step of stateGeneration) and, for files that are
 * refused, by nothing changing. Asking for the preset folder can have a side effect: the first
 * call copies presets over from an older folder, so a test of that must set up its files
 * beforehand.
 */
#include "processor/PluginProcessor.h"
#include "support/OddFiles.h"
#include "support/TempHome.h"
#include <gtest/gtest.h>
#include <atomic>

namespace
{
float value(VeltspireProcessor& p, const juce::String& id) { return p.apvts.getRawParameterValue(id)->load(); }

juce::File productFolder(const murktest::TempHome& home)
{
    return home.configFolder().getChildFile("Pellmoss Audio").getChildFile("Murkhollow");
}
} // namespace

TEST(UserPresets, FolderLiesInTheUserDataFolder)
{
    murktest::TempHome home;
    EXPECT_EQ(VeltspireProcessor::userPresetFolder(), productFolder(home).getChildFile("Presets"));
    EXPECT_FALSE(VeltspireProcessor::userPresetFolder().exists()); // not created by asking
    EXPECT_EQ(VeltspireProcessor::packsFolder(), productFolder(home).getChildFile("Presets").getChildFile("Packs"));

    // The override replaces the whole path up to the product folder, so Presets sits directly
    // inside it.
    VeltspireProcessor::userDataOverride() = home.folder().getChildFile("elsewhere");
    EXPECT_EQ(VeltspireProcessor::userPresetFolder(), home.folder().getChildFile("elsewhere").getChildFile("Presets"));
    // The override is shared by the whole process and would leak into later tests; an empty File
    // switches it off.
    VeltspireProcessor::userDataOverride() = juce::File();
}

TEST(UserPresets, LegalNames)
{
    struct Case
    {
        juce::String in, out;
    };
    // Forbidden characters are removed, not replaced, and blanks and dots at the front go too:
    // "../../escape" loses its slashes and its four leading dots. The second case is 69 characters
    // long; the cut at 60 leaves 59 letters and a blank, and the blank is trimmed after the cut.
    const Case cases[] = {
        { "  Warm Pad  ", "Warm Pad" },
        { juce::String::repeatedString("a", 59) + " bcdefghij", juce::String::repeatedString("a", 59) },
        { "Bad:/\\?*<>|\"Name", "BadName" },
        { "~/evil", "evil" },
        { "../../escape", "escape" },
        { ".hidden", "hidden" },
        { juce::String("Tab\tand\nnewline"), "Tabandnewline" },
        { " ::// ", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VeltspireProcessor::legalPresetName(c.in), c.out) << c.in;
}

TEST(UserPresets, SaveListLoadRoundTrip)
{
    murktest::TempHome home;
    VeltspireProcessor a;
    a.setParam("amp_a", 42.0f);
    // Slots count from 0 here and from 1 in parameter ids, so slot 4 is checked below as s5_type.
    a.swapModule(4, 3);
    a.currentProgram = 1;
    ASSERT_TRUE(a.saveUserPreset("  Glass Harp "));
    EXPECT_EQ(a.userPresetName, "Glass Harp");
    EXPECT_EQ(a.currentProgram, 1);
    ASSERT_TRUE(a.saveUserPreset("Glass Harp")); // replaces the same file
    ASSERT_TRUE(a.saveUserPreset("Item 10"));
    ASSERT_TRUE(a.saveUserPreset("item 2"));
    // Nothing is left of this name once it is made legal, so there is no file to write.
    EXPECT_FALSE(a.saveUserPreset(" ~.. "));

    const auto folder = VeltspireProcessor::userPresetFolder();
    // Neither of these may show up in the list: one has the wrong extension, the other lies in a
    // subfolder.
    folder.getChildFile("notes.txt").replaceWithText("not a preset");
    folder.getChildFile("Packs").getChildFile("P").createDirectory();
    folder.getChildFile("Packs").getChildFile("P").getChildFile("In Pack.murkhollow").replaceWithText("<STATE/>");
    const auto files = VeltspireProcessor::userPresetFiles();
    juce::StringArray names;
    for (const auto& f : files)
        names.add(f.getFileName());
    // The order ignores case and compares numbers by value: a plain text sort would put "Item 10"
    // before "item 2".
    EXPECT_EQ(names, juce::StringArray({ "Glass Harp.murkhollow", "item 2.murkhollow", "Item 10.murkhollow" }));

    // The file has no session-only attributes.
    auto xml = juce::parseXML(folder.getChildFile("Glass Harp.murkhollow"));
    ASSERT_NE(xml, nullptr);
    EXPECT_FALSE(xml->hasAttribute("program"));
    EXPECT_FALSE(xml->hasAttribute("userPreset"));

    VeltspireProcessor b;
    b.currentProgram = 0;
    const int generation = b.stateGeneration.load();
    ASSERT_TRUE(b.loadUserPreset(folder.getChildFile("Glass Harp.murkhollow")));
    EXPECT_EQ(b.stateGeneration.load(), generation + 1);
    EXPECT_EQ(b.userPresetName, "Glass Harp");
    EXPECT_TRUE(b.packName.isEmpty());
    // The preset was saved with program 1 current, yet the load leaves the program of b alone.
    EXPECT_EQ(b.currentProgram, 0);
    EXPECT_FLOAT_EQ(value(b, "amp_a"), 42.0f);
    EXPECT_FLOAT_EQ(value(b, "s5_type"), 3.0f);
}

TEST(UserPresets, PackPresetsNameTheirPack)
{
    murktest::TempHome home;
    VeltspireProcessor a;
    ASSERT_TRUE(a.saveUserPreset("Source"));
    const auto source = VeltspireProcessor::userPresetFile("Source");
    const auto packs = VeltspireProcessor::packsFolder();
    struct Case
    {
        juce::File file;
        juce::String pack;
    };
    // A pack is a folder directly inside the packs folder, and only files directly in it carry its
    // name. A preset loose in the packs folder or one level deeper loads with an empty pack name.
    const Case cases[] = {
        { packs.getChildFile("Dusk Pack").getChildFile("One.murkhollow"), "Dusk Pack" },
        { packs.getChildFile("Loose.murkhollow"), "" },
        { packs.getChildFile("Dusk Pack").getChildFile("Sub").getChildFile("Two.murkhollow"), "" },
    };
    for (const auto& c : cases)
    {
        c.file.getParentDirectory().createDirectory();
        ASSERT_TRUE(source.copyFileTo(c.file));
        VeltspireProcessor p;
        ASSERT_TRUE(p.loadUserPreset(c.file));
        EXPECT_EQ(p.packName, c.pack) << c.file.getFullPathName();
        EXPECT_EQ(p.userPresetName, c.file.getFileNameWithoutExtension());
    }
}

TEST(UserPresets, BadFilesChangeNothing)
{
    murktest::TempHome home;
    const auto dir = home.folder().getChildFile("bad");
    dir.createDirectory();
    juce::MemoryBlock noise(2048);
    juce::Random(3).fillBitsRandomly(noise.getData(), noise.getSize());
    dir.getChildFile("noise.murkhollow").replaceWithData(noise.getData(), noise.getSize());
    // Well-formed XML, refused for its root tag.
    dir.getChildFile("other.murkhollow").replaceWithText("<OTHER><PARAM id=\"amp_a\" value=\"99\"/></OTHER>");
    // The value comes from an entity declared in a document type, and the file is refused as a
    // whole.
    dir.getChildFile("entity.murkhollow")
        .replaceWithText("<!DOCTYPE STATE [<!ENTITY x \"99\">]><STATE><PARAM id=\"amp_a\" value=\"&x;\"/></STATE>");
    juce::String deep = "<STATE>";
    for (int i = 0; i < 3000; ++i)
        deep << "<A>";
    dir.getChildFile("deep.murkhollow").replaceWithText(deep);
    // Comment marks and quotes surround the document type here, and its entity refers to itself.
    dir.getChildFile("hidden.murkhollow")
        .replaceWithText("<!--><a \"-->\n<!DOCTYPE STATE [<!ENTITY r 'x&r;'>]><STATE><PARAM id=\"amp_a\" "
                         "value=\"&r;\"/></STATE><!-- \" --></a>");
    // An attribute given twice is not well-formed XML, so neither value is taken.
    dir.getChildFile("twice.murkhollow").replaceWithText("<STATE><PARAM id=\"amp_a\" value=\"9\" value=\"99\"/></STATE>");
    // Length 9 takes in the 8 characters of the element and one stray byte, the start of a UTF-8
    // sequence that never continues.
    dir.getChildFile("lead.murkhollow").replaceWithData("<STATE/>\xf0", 9);
    {
        // The file comes to 200000 * 30 bytes, about 6 MB. The block closes the stream, so
        // everything is written out before the loads below.
        juce::FileOutputStream huge(dir.getChildFile("huge.murkhollow"));
        huge.writeText("<STATE>", false, false, nullptr);
        for (int i = 0; i < 200000; ++i)
            huge.writeText("<PARAM id=\"amp_a\" value=\"99\"/>", false, false, nullptr);
        huge.writeText("</STATE>", false, false, nullptr);
    }
    // "missing" has no file at all. Every name gets a fresh processor, so one refusal cannot hide
    // a change made by another.
    for (auto name : { "noise", "other", "entity", "deep", "huge", "missing", "hidden", "twice", "lead" })
    {
        VeltspireProcessor p;
        p.userPresetName = "Before";
        const int generation = p.stateGeneration.load();
        const float before = value(p, "amp_a");
        EXPECT_FALSE(p.loadUserPreset(dir.getChildFile(juce::String(name) + ".murkhollow"))) << name;
        EXPECT_EQ(p.userPresetName, "Before");
        EXPECT_EQ(p.stateGeneration.load(), generation);
        EXPECT_EQ(value(p, "amp_a"), before);
    }
    // A ".veltspire" file with a STATE root loads, and the session-only attributes are stripped.
    dir.getChildFile("old.veltspire")
        .replaceWithText("<STATE program=\"7\" userPreset=\"x\"><PARAM id=\"amp_a\" value=\"33\"/></STATE>");
    VeltspireProcessor p;
    ASSERT_TRUE(p.loadUserPreset(dir.getChildFile("old.veltspire")));
    EXPECT_FLOAT_EQ(value(p, "amp_a"), 33.0f);
    EXPECT_EQ(p.userPresetName, "old");
    EXPECT_FALSE(p.apvts.state.hasProperty("program"));
    EXPECT_FALSE(p.apvts.state.hasProperty("userPreset"));
}

TEST(UserPresets, OnlyRegularFilesAreRead)
{
    murktest::TempHome home;
    VeltspireProcessor source;
    ASSERT_TRUE(source.saveUserPreset("Real"));
    const auto real = VeltspireProcessor::userPresetFile("Real");
    const auto fifo = home.folder().getChildFile("pipe.murkhollow");
    // Opening a pipe for reading normally waits until something opens it for writing, so a load
    // that opened it blindly would hang.
    ASSERT_TRUE(murktest::makeFifo(fifo));
    const auto link = home.folder().getChildFile("link.murkhollow");
    ASSERT_TRUE(fifo.createSymbolicLink(link, true));
    const auto folder = home.folder().getChildFile("folder.murkhollow");
    ASSERT_TRUE(folder.createDirectory());

    for (const auto& file : { fifo, link, folder, juce::File("/dev/null") })
    {
        VeltspireProcessor p;
        p.userPresetName = "Before";
        // -1 means the load has not answered, so a hang cannot pass for a refusal, which is 0.
        std::atomic<int> result { -1 };
        EXPECT_TRUE(murktest::answersWithin(3.0, [&] { result = p.loadUserPreset(file) ? 1 : 0; }, { fifo }))
            << file.getFullPathName();
        EXPECT_EQ(result.load(), 0) << file.getFullPathName();
        EXPECT_EQ(p.userPresetName, "Before");
    }
    // A link to a regular file is read.
    const auto linkToReal = home.folder().getChildFile("alias.murkhollow");
    ASSERT_TRUE(real.createSymbolicLink(linkToReal, true));
    VeltspireProcessor p;
    EXPECT_TRUE(p.loadUserPreset(linkToReal));
}

TEST(UserPresets, LongNamesOfWideCharactersSave)
{
    // 4 bytes each in UTF-8: 60 of them and the extension fit in a file name of 255 bytes.
    murktest::TempHome home;
    const juce::String keyboard = juce::String::fromUTF8("\xf0\x9f\x8e\xb9");
    // The longest legal name takes 60 * 4 = 240 bytes, and the 11 of ".murkhollow" make 251.
    for (int count : { 55, 56, 58, 60, 64, 80 })
    {
        const juce::String name = juce::String::repeatedString(keyboard, count);
        const juce::String legal = VeltspireProcessor::legalPresetName(name);
        EXPECT_EQ(legal.length(), juce::jmin(count, 60)) << count;
        VeltspireProcessor a;
        // The count is stored in the preset, so when 60, 64 and 80 share one file, each load also
        // shows that the latest save replaced the one before.
        a.setParam("amp_a", (float) count);
        ASSERT_TRUE(a.saveUserPreset(name)) << count;
        const auto file = VeltspireProcessor::userPresetFile(name);
        EXPECT_TRUE(file.existsAsFile()) << count;
        EXPECT_LE(file.getFileName().getNumBytesAsUTF8(), 255u);
        VeltspireProcessor b;
        ASSERT_TRUE(b.loadUserPreset(file)) << count;
        EXPECT_EQ(b.userPresetName, legal);
        EXPECT_FLOAT_EQ(value(b, "amp_a"), value(a, "amp_a"));
    }
    // 60 characters and more make one name; no temporary file is left beside the presets.
    const auto left = VeltspireProcessor::userPresetFolder().findChildFiles(juce::File::findFilesAndDirectories, false);
    // One file each for 55, 56 and 58, and one shared by 60, 64 and 80.
    EXPECT_EQ(left.size(), 4);
    for (const auto& f : left)
        EXPECT_TRUE(f.hasFileExtension(".murkhollow")) << f.getFileName();
}

TEST(UserPresets, FailedWriteKeepsThePreviousFile)
{
    murktest::TempHome home;
    VeltspireProcessor p;
    p.setParam("amp_a", 11.0f);
    ASSERT_TRUE(p.saveUserPreset("Keep"));
    const auto file = VeltspireProcessor::userPresetFile("Keep");
    const auto before = file.loadFileAsString();

    // A folder where the file should be.
    VeltspireProcessor::userPresetFile("Blocked").createDirectory();
    p.userPresetName = "Unchanged";
    EXPECT_FALSE(p.saveUserPreset("Blocked"));
    EXPECT_EQ(p.userPresetName, "Unchanged");

    // A folder that cannot be written.
    const auto folder = VeltspireProcessor::userPresetFolder();
    if (geteuid() != 0) // root writes anywhere
    {
        // The flag covers the folder, not the file in it: the preset itself stays writable, but no
        // file can be created or renamed beside it.
        folder.setReadOnly(true);
        p.setParam("amp_a", 99.0f);
        EXPECT_FALSE(p.saveUserPreset("Keep"));
        folder.setReadOnly(false);
        EXPECT_EQ(file.loadFileAsString(), before);
    }
}

TEST(UserPresets, TakeOverOfTheOlderFolderRunsOnce)
{
    murktest::TempHome home;
    const auto maker = home.configFolder().getChildFile("Pellmoss Audio");
    const auto older = maker.getChildFile("Veltspire");
    const auto oldPresets = older.getChildFile("Presets");
    // createDirectory also makes the missing parents, which the writes below need.
    oldPresets.getChildFile("Sub").createDirectory();
    oldPresets.getChildFile("A.veltspire").replaceWithText("<STATE/>");
    oldPresets.getChildFile("B.veltspire").replaceWithText("<STATE old=\"1\"/>");
    oldPresets.getChildFile("B.murkhollow").replaceWithText("<STATE new=\"1\"/>");
    oldPresets.getChildFile("Sub").getChildFile("C.veltspire").replaceWithText("<STATE/>");

    // This call does the copying: "A" gets the new extension on the way, while files in subfolders
    // keep theirs.
    const auto presets = VeltspireProcessor::userPresetFolder();
    EXPECT_TRUE(presets.getChildFile("A.murkhollow").existsAsFile());
    EXPECT_FALSE(presets.getChildFile("A.veltspire").exists());
    // An existing ".murkhollow" file is never overwritten by a ".veltspire" one.
    EXPECT_EQ(presets.getChildFile("B.murkhollow").loadFileAsString(), "<STATE new=\"1\"/>");
    EXPECT_TRUE(presets.getChildFile("Sub").getChildFile("C.veltspire").existsAsFile());
    EXPECT_TRUE(older.isDirectory());

    // The second use copies nothing.
    oldPresets.getChildFile("D.veltspire").replaceWithText("<STATE/>");
    VeltspireProcessor::userPresetFolder();
    EXPECT_FALSE(presets.getChildFile("D.murkhollow").exists());
}

TEST(UserPresets, SnapshotUndoesALoad)
{
    murktest::TempHome home;
    VeltspireProcessor p;
    VeltspireProcessor::Snapshot none;
    const int generation = p.stateGeneration.load();
    // A snapshot that was never taken restores nothing and does not count as a new generation.
    p.restoreSnapshot(none);
    EXPECT_EQ(p.stateGeneration.load(), generation);

    p.setParam("amp_a", 77.0f);
    p.swapModule(4, 2);
    p.userPresetName = "Mine";
    p.packName = "Pack";
    p.currentProgram = 0;
    std::vector<float> before;
    for (auto* parameter : p.getParameters())
        before.push_back(parameter->getValue());
    // A ValueTree is a handle to shared data, so without createCopy the comparison at the end
    // could compare the tree with itself.
    const auto memoryBefore = p.apvts.state.getChildWithName("MEMORY").createCopy();
    const auto snapshot = p.takeSnapshot();
    p.loadFactoryProgram(1);
    EXPECT_NE(value(p, "amp_a"), 77.0f);
    p.restoreSnapshot(snapshot);
    EXPECT_FLOAT_EQ(value(p, "amp_a"), 77.0f);
    EXPECT_EQ(p.currentProgram, 0);
    EXPECT_EQ(p.userPresetName, "Mine");
    EXPECT_EQ(p.packName, "Pack");
    for (int i = 0; i < p.getParameters().size(); ++i)
        EXPECT_NEAR(p.getParameters()[i]->getValue(), before[(size_t) i], 1e-6) << i;
    EXPECT_TRUE(p.apvts.state.getChildWithName("MEMORY").isEquivalentTo(memoryBefore));
}

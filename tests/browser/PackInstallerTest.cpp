/*
 * Checks the installing of preset packs from the archive to the folder on disk. Most tests write a
 * zip into a temporary home, install it and read back the result, the file names and the rewritten
 * pack.json, while refusals go through expectRefused, which also compares the home folder before
 * and after. Later tests lay out by hand what an interrupted install leaves, hold the install
 * lock, or install from two threads. The last one runs this same program under strace, naming the
 * pack in an environment variable that InstallerChild reads, and checks the order of syncs and
 * moves in the trace.
 */
#include "support/PackFixture.h"
#include "browser/PackInstaller.h"
#include "browser/InstalledPacks.h"
#include "support/HostProcess.h"
#include "support/OddFiles.h"
#include "support/TempHome.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using packtest::Entry;
using packtest::RawEntry;

namespace
{
const std::string preset = packtest::presetXml();

class Installer : public ::testing::Test
{
protected:
    murktest::TempHome home;
    // Built from home, so home has to be declared before it.
    juce::File in = home.folder().getChildFile("in");
    // Counts up with every packFile call, so the packs of one test get paths of their own, from
    // pack1.murkpack on, and none overwrites an earlier one.
    int made = 0;

    void SetUp() override { in.createDirectory(); }

    juce::File packFile() { return in.getChildFile("pack" + juce::String(++made) + ".murkpack"); }
    juce::File pack(const std::vector<Entry>& entries) { return packtest::writePack(packFile(), entries); }
    juce::File rawPack(const std::vector<RawEntry>& entries) { return packtest::writeRawPack(packFile(), entries); }
    // STATE is the root element the presets must have, which is why the refusal table below has a
    // preset with the root PRESET.
    static vspack::InstallResult install(const juce::File& f) { return vspack::installPack(f, "STATE"); }

    // A refusal names its reason and leaves everything in the home folder as it was.
    void expectRefused(const juce::File& f, const juce::String& error, const juce::String& label = {})
    {
        // The caller's pack is already written when this runs, because arguments are evaluated
        // before the call, so the pack file itself does not show up as a difference.
        const auto before = packtest::folderState(home.folder());
        const auto r = install(f);
        EXPECT_FALSE(r.ok) << label;
        EXPECT_EQ(r.error, error) << label;
        EXPECT_TRUE(r.name.isEmpty() && r.count == 0) << label;
        EXPECT_EQ(packtest::folderState(home.folder()), before) << label;
    }

    // Text that does not parse gives a void var, whose members read as empty, so a broken manifest
    // shows up as a failed comparison and not as a crash.
    static juce::var manifestOf(const juce::File& folder)
    {
        return juce::JSON::parse(folder.getChildFile("pack.json").loadFileAsString());
    }
};

std::string big(size_t n, char c = 'a') { return std::string(n, c); }

// Opens every element before closing any, so the depth is the real nesting: 2 gives
// <a><a></a></a>.
std::string nested(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s;
}
} // namespace

TEST(PackNames, CleanNameAndPlainText)
{
    struct Case
    {
        juce::String in, out;
    };
    // An empty result means that the name cannot be used. Characters that do not belong in a file
    // name are dropped, while a leading dot or ~, a control character or a device name spoils the
    // whole name. A device name is judged by the part before the dot, so "aux.pack" falls, and
    // only as a whole word, so "Console" and "COM10" pass.
    const Case names[] = {
        { "  Dusk Tools  ", "Dusk Tools" }, { "AC/DC: Tribute", "ACDC Tribute" }, { "Trailing dots...", "Trailing dots" },
        { "...", "" },                      { "Con", "" },                       { "aux.pack", "" },
        { "lpt1.x", "" },                   { "COM10", "COM10" },                { "Console", "Console" },
        { "~x", "" },                       { " ~x", "" },                       { ".hidden", "" },
        { "..", "" },                       { "../up", "" },                     { "Tab\there", "" },
        { "Line\nbreak", "" },              { "", "" },                          { "My#Lead", "MyLead" },
        { juce::String::repeatedString("n", 70), juce::String::repeatedString("n", 60) },
        // Long names are cut before they are cleaned, to the most a file name can hold.
        { juce::String::repeatedString("n", 100000), juce::String::repeatedString("n", 60) },
        { juce::String::repeatedString(" ", 100000) + "Lead", "Lead" },
        { juce::String::repeatedString("#", 200) + "Lead", "Lead" },
        { juce::String::repeatedString("#", 255) + "Lead", "" },
        { juce::String::repeatedString("n", 300) + "\n", "" }, // a control character anywhere
    };
    // The long cases pin the order of the steps. 100,000 blanks before "Lead" do no harm, so
    // blanks go before the cut. After 200 # marks "Lead" still lies within the cut, but after 255
    // only marks are left, and cleaning turns those into nothing. A line break behind 300 letters
    // still counts, so control characters are looked for before the cut.
    for (const auto& c : names)
        EXPECT_EQ(vspack::cleanName(c.in), c.out) << c.in;

    // Control characters act as blanks, and blanks at the ends go. The literal is split after \x01
    // because the c would otherwise be read as another hex digit.
    EXPECT_EQ(vspack::plainText(juce::String("  a\tb\x01" "c\x7f  "), 60), "a b c");
    EXPECT_EQ(vspack::plainText(juce::String::repeatedString("x", 80), 60), juce::String::repeatedString("x", 60));
    EXPECT_EQ(vspack::plainText(juce::String(" \t\r\n "), 60), "");
    // The folded text is "x x x ...", and its first 500 characters end in a blank, which goes too:
    // 250 letters and 249 blanks remain, 499 characters.
    EXPECT_EQ(vspack::plainText("  " + juce::String::repeatedString("x\t", 1000000), 500),
              juce::String::repeatedString("x ", 250).trimEnd());
    EXPECT_EQ(vspack::lcdSafe("Added Dusk 3 (ok)!"), "ADDED DUSK 3 (OK)!");
    // The accented letter is two bytes but one character, so it gives one question mark; # is
    // replaced as well, although it is plain ASCII.
    EXPECT_EQ(vspack::lcdSafe(juce::String::fromUTF8("caf\xc3\xa9 #1")), "CAF? ?1");
}

TEST_F(Installer, InstallsCheckedPackAsOneFolder)
{
    // Holds what the installer has to tidy up: a byte order mark, blanks and a tab in the texts, a
    // member it does not know, null values, and preset keys whose case differs from the entry
    // names.
    const std::string bomManifest = "\xef\xbb\xbf" + packtest::manifest(" Dusk Tools ", "  Ann\tAuthor  ",
        "\"about\": \"Line one\\nline two\", \"extra\": [1, 2], \"presets\": {"
        " \"my lead\": { \"category\": \" bass \", \"tags\": [\"dark\", \"DARK\", \" Dark\", \"wet\"], \"colour\": 3 },"
        " \"Pad 10\": { \"category\": null, \"tags\": null },"
        " \"pad 9\": { \"tags\": [\"MONO\"] } }");
    const std::string lead = packtest::presetXml("  <PARAM id=\"amp_d\" value=\"3\"/>\n");
    // The manifest stands third, behind two presets, so the install cannot depend on its coming
    // first in the archive.
    const auto r = install(pack({ { "My Lead.murkhollow", lead },
                                  { "Pad 10.MURKHOLLOW", preset },
                                  { "pack.json", bomManifest },
                                  { "pad 9.murkhollow", packtest::presetXml() } }));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.name, "Dusk Tools");
    EXPECT_EQ(r.count, 3);
    EXPECT_TRUE(r.error.isEmpty());

    const juce::File packs = vspack::packsFolder();
    // The lock file stays after an install, and no staging folder does.
    EXPECT_EQ(packtest::childNames(packs), juce::StringArray({ ".install-lock", "Dusk Tools" }));
    const juce::File folder = packs.getChildFile("Dusk Tools");
    // The stem keeps the archive's spelling, but the ending is written in lower case: "Pad
    // 10.MURKHOLLOW" becomes "Pad 10.murkhollow".
    EXPECT_EQ(packtest::childNames(folder),
              juce::StringArray({ "My Lead.murkhollow", "Pad 10.murkhollow", "pack.json", "pad 9.murkhollow" }));
    EXPECT_EQ(folder.getChildFile("My Lead.murkhollow").loadFileAsString().toStdString(), lead); // bytes unchanged

    const juce::String text = folder.getChildFile("pack.json").loadFileAsString();
    EXPECT_FALSE(text.containsChar('\r'));
    EXPECT_FALSE(text.startsWithChar((juce::juce_wchar) 0xfeff));
    const juce::var m = juce::JSON::parse(text);
    juce::StringArray keys;
    for (const auto& p : m.getDynamicObject()->getProperties())
        keys.add(p.name.toString());
    // The manifest is written anew and not copied, so the unknown member "extra" is gone and the
    // keys stand in a fixed order.
    EXPECT_EQ(keys, juce::StringArray({ "format", "name", "author", "about", "presets" }));
    EXPECT_TRUE(m["format"].isInt() && (int) m["format"] == 1);
    EXPECT_EQ(m["name"].toString(), "Dusk Tools");
    EXPECT_EQ(m["author"].toString(), "Ann Author");
    EXPECT_EQ(m["about"].toString(), "Line one line two");
    // Described presets in natural order, keyed by the archive's spelling; only vocabulary words.
    juce::StringArray described;
    for (const auto& p : m["presets"].getDynamicObject()->getProperties())
        described.add(p.name.toString() + "=" + juce::JSON::toString(p.value, true));
    // The three spellings of dark fold into one DARK, "bass" takes the spelling "Bass", and the
    // member "colour" is dropped. A null category is left out, while null tags become an empty
    // list. Natural order puts "pad 9" before "Pad 10", which a plain comparison of characters
    // would not.
    EXPECT_EQ(described, juce::StringArray({ "My Lead={\"category\": \"Bass\", \"tags\": [\"DARK\", \"WET\"]}",
                                             "pad 9={\"tags\": [\"MONO\"]}", "Pad 10={\"tags\": []}" }));
}

TEST_F(Installer, ManifestVariantsThatInstall)
{
    struct Case
    {
        std::string manifest;
        juce::String author;
        bool hasPresets;
    };
    // The format is cut to a whole number before it is compared, so 1.9, 10e-1 and the text "
    // 1.5e0 " all count as 1. A null "presets" is the same as none, but an empty description of
    // one preset keeps the member. An author of 80 letters is cut to 60.
    const Case cases[] = {
        { "{ \"format\": 1.0, \"name\": \"P\", \"author\": \"A\" }", "A", false },
        { "{ \"format\": \"1\", \"name\": \"P\", \"author\": \"A\", \"presets\": null }", "A", false },
        { "{ \"format\": 1.9, \"name\": \"P\", \"author\": \"" + big(80, 'x') + "\" }", juce::String(big(60, 'x')), false },
        { "{ \"format\": 1, \"name\": \"P\", \"author\": \"A\", \"presets\": { \"lead\": {} } }", "A", true },
        // What JUCE's reader takes: single quotes, a trailing comma, a numeric text with blanks.
        { "{ \"format\": \" 1.5e0 \", \"name\": 'P', \"author\": 'A \\'B\\'', }", "A 'B'", false },
        { "{ \"format\": 10e-1, \"name\": \"P\", \"author\": \"A\" }", "A", false },
    };
    for (const auto& c : cases)
    {
        // All cases use the name P, so each one replaces the folder of the one before, and a
        // single P is left at the end.
        const auto r = install(pack({ { "pack.json", c.manifest }, { "Lead.murkhollow", preset } }));
        ASSERT_TRUE(r.ok) << c.manifest << ": " << r.error;
        const juce::var m = manifestOf(vspack::packsFolder().getChildFile("P"));
        EXPECT_EQ(m["author"].toString(), c.author);
        EXPECT_EQ(m.hasProperty("presets"), c.hasPresets) << c.manifest;
        EXPECT_TRUE(m["about"].isString()); // written even when empty
    }
    EXPECT_EQ(packtest::childNames(vspack::packsFolder()), juce::StringArray({ ".install-lock", "P" }));
}

TEST_F(Installer, RefusesBadArchivesAndLeavesEverythingAsItWas)
{
    // Most packs below carry the name "Good" too, so a refusal that came after the swap had begun
    // would show as a change in this folder.
    ASSERT_TRUE(install(pack({ { "pack.json", packtest::manifest("Good") }, { "Keep.murkhollow", preset } })).ok);

    const RawEntry manifestEntry { "pack.json", packtest::manifest("Good") };
    const RawEntry lead { "Lead.murkhollow", preset };
    // Puts a valid manifest before the entries under test, so that the refusal comes from them;
    // false leaves it out.
    auto with = [&](std::vector<RawEntry> extra, bool withManifest = true) {
        std::vector<RawEntry> all;
        if (withManifest)
            all.push_back(manifestEntry);
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    // The second preset is installed as "MyLead", because cleaning drops the #. A manifest key
    // "My#Lead" therefore names no preset, although the archive has an entry spelled that way.
    auto presetsWith = [&](const std::string& presets) {
        return std::vector<RawEntry> { { "pack.json", packtest::manifest("Good", "Ann", "\"presets\": " + presets) },
                                       lead, { "My#Lead.murkhollow", preset } };
    };
    auto manifestWith = [&](const std::string& text) { return std::vector<RawEntry> { { "pack.json", text }, lead }; };

    std::vector<RawEntry> tooMany { manifestEntry };
    // One more than the 500 that FiveHundredPresetsInstall puts in.
    for (int i = 0; i < 501; ++i)
        tooMany.push_back({ "P" + std::to_string(i) + ".murkhollow", preset });
    std::string manyMembers = "{ \"format\": 1, \"name\": \"Good\", \"author\": \"A\"";
    // The format, name and author members come on top of these, so the object ends up three over
    // the limit.
    for (int i = 0; i < vspack::maxJsonMembers; ++i)
        manyMembers += ", \"x" + std::to_string(i) + "\": 0";
    manyMembers += " }";
    std::vector<RawEntry> tooMuchInAll { manifestEntry };
    // Eleven make about 22,000,000 bytes, over the 20 MiB (20,971,520) allowed in all, where ten
    // would still fit. They are deflated, so the pack file itself stays small and only the
    // unpacked total is too big.
    for (int i = 0; i < 11; ++i) // 11 entries of 2,000,000 bytes, each within its own limit
        tooMuchInAll.push_back({ "B" + std::to_string(i) + ".murkhollow", packtest::presetXml("<!--" + big(1999000) + "-->\n"), true });

    struct Case
    {
        const char* label;
        // In the NUL case the length of 24 matters: 15 characters of name, the NUL, and 8
        // characters behind it. Without the length the string would end at the NUL and be the
        // ordinary name "Lead.murkhollow".
        std::vector<RawEntry> entries;
        // The text tells which check refused the pack. An entry recorded as 2,097,153 bytes is one
        // over 2 MiB, and 3,000,000 bytes recorded as 100 get the same answer, so the recorded
        // size alone is not relied on. Content that merely differs from its recorded size reads
        // BAD PRESET FILE, or BAD PACK.JSON for the manifest.
        const char* error;
    };
    // The format numbers that wrap are chosen to look like 1 after an overflow.
    // 18446744073709551617 is 2 to the 64th plus 1, which leaves 1 in 64 bits. The exponent
    // 4294967296 is 2 to the 32nd, which leaves 0 in 32 bits, and 1e0 is 1. A reader that let
    // either wrap would accept the manifest.
    const std::vector<Case> cases = {
        { "no entries", {}, "NOT A PACK FILE" },
        { "folder entry", with({ { "sub/Lead.murkhollow", preset } }), "UNSAFE FILE NAME" },
        { "parent", with({ { "../Lead.murkhollow", preset } }), "UNSAFE FILE NAME" },
        { "absolute", with({ { "/tmp/Lead.murkhollow", preset } }), "UNSAFE FILE NAME" },
        { "backslash", with({ { "..\\Lead.murkhollow", preset } }), "UNSAFE FILE NAME" },
        { "drive", with({ { "c:Lead.murkhollow", preset } }), "UNSAFE FILE NAME" },
        { "home", with({ { "~x.murkhollow", preset } }), "UNSAFE FILE NAME" },
        { "blank then home", with({ { " ~x.murkhollow", preset } }), "UNSAFE FILE NAME" },
        { "hidden", with({ { ".x.murkhollow", preset } }), "UNSAFE FILE NAME" },
        { "dots", with({ { "...murkhollow", preset } }), "UNSAFE FILE NAME" },
        { "control", with({ { "a\x01" "b.murkhollow", preset } }), "UNSAFE FILE NAME" },
        { "line break", with({ { "a\nb.murkhollow", preset } }), "UNSAFE FILE NAME" },
        { "NUL", with({ { std::string("Lead.murkhollow\0/../../x", 24), preset } }), "UNSAFE FILE NAME" },
        { "not UTF-8", with({ { "Le\xff" "ad.murkhollow", preset } }), "UNSAFE FILE NAME" },
        { "empty name", with({ { "", preset } }), "UNSAFE FILE NAME" },
        { "manifest in capitals", with({ lead, { "PACK.JSON", "{}" } }), "UNSAFE FILE NAME" },
        { "other file", with({ lead, { "readme.txt", "hi" } }), "UNSAFE FILE NAME" },
        { "device name", with({ { "CON.murkhollow", preset } }), "UNSAFE FILE NAME" },
        { "device stem", with({ { "lpt1.x.murkhollow", preset } }), "UNSAFE FILE NAME" },
        { "same name in case", with({ { "Bass.murkhollow", preset }, { "BASS.MURKHOLLOW", preset } }), "UNSAFE FILE NAME" },
        { "same cleaned name", with({ { "A?.murkhollow", preset }, { "A.murkhollow", preset } }), "UNSAFE FILE NAME" },
        { "two manifests", with({ lead, manifestEntry }), "UNSAFE FILE NAME" },
        { "symbolic link", with({ { "Lead.murkhollow", "/etc/passwd", false, -1, 0xa1ff0000u } }), "UNSAFE FILE NAME" },
        { "recorded too big", with({ { "Lead.murkhollow", preset, false, 2097153 } }), "PACK FILE TOO BIG" },
        { "no manifest", with({ lead }, false), "NO PACK.JSON" },
        { "no presets", with({}), "NO PRESETS" },
        { "501 presets", tooMany, "TOO MANY PRESETS" },
        // The manifest.
        { "manifest is an array", manifestWith("[1, 2]"), "BAD PACK.JSON" },
        { "manifest not JSON", manifestWith("format = 1"), "BAD PACK.JSON" },
        { "manifest NUL", manifestWith(packtest::manifest("Good") + std::string(1, '\0')), "BAD PACK.JSON" },
        { "manifest not UTF-8", manifestWith(packtest::manifest("G\xc3")), "BAD PACK.JSON" },
        { "manifest size lies", { { "pack.json", packtest::manifest("Good"), true, 10 }, lead }, "BAD PACK.JSON" },
        { "manifest too deep", manifestWith(packtest::manifest("Good", "Ann", "\"x\": " + std::string(100000, '[')
                                                                                + std::string(100000, ']'))),
          "BAD PACK.JSON" },
        { "deep behind a quote", manifestWith(R"({"format":1,"name":"X","author":"me","z":['"',)"
                                              + std::string(1000000, '[')),
          "BAD PACK.JSON" },
        { "too many members", manifestWith(manyMembers), "BAD PACK.JSON" },
        { "format wraps to 1", manifestWith("{ \"format\": 18446744073709551617, \"name\": \"Good\", \"author\": \"A\" }"),
          "BAD PACK.JSON" },
        { "format exponent wraps", manifestWith("{ \"format\": 1e4294967296, \"name\": \"Good\", \"author\": \"A\" }"),
          "BAD PACK.JSON" },
        { "format text exponent wraps",
          manifestWith("{ \"format\": \"1e4294967296\", \"name\": \"Good\", \"author\": \"A\" }"), "BAD PACK.JSON" },
        { "format text with more", manifestWith("{ \"format\": \"1 1\", \"name\": \"Good\", \"author\": \"A\" }"),
          "BAD PACK.JSON" },
        { "no format", manifestWith("{ \"name\": \"Good\", \"author\": \"A\" }"), "BAD PACK.JSON" },
        { "format 2", manifestWith("{ \"format\": 2, \"name\": \"Good\", \"author\": \"A\" }"), "BAD PACK.JSON" },
        { "format 0.5", manifestWith("{ \"format\": 0.5, \"name\": \"Good\", \"author\": \"A\" }"), "BAD PACK.JSON" },
        { "format true", manifestWith("{ \"format\": true, \"name\": \"Good\", \"author\": \"A\" }"), "BAD PACK.JSON" },
        { "format text", manifestWith("{ \"format\": \"one\", \"name\": \"Good\", \"author\": \"A\" }"), "BAD PACK.JSON" },
        { "name number", manifestWith("{ \"format\": 1, \"name\": 7, \"author\": \"A\" }"), "BAD PACK.JSON" },
        { "author missing", manifestWith("{ \"format\": 1, \"name\": \"Good\" }"), "BAD PACK.JSON" },
        { "name of dots", manifestWith(packtest::manifest("...")), "BAD PACK.JSON" },
        { "name Con", manifestWith(packtest::manifest("Con")), "BAD PACK.JSON" },
        { "name aux.pack", manifestWith(packtest::manifest("aux.pack")), "BAD PACK.JSON" },
        { "name hidden", manifestWith(packtest::manifest(".Good")), "BAD PACK.JSON" },
        { "name home", manifestWith(packtest::manifest("~Good")), "BAD PACK.JSON" },
        { "name with blank home", manifestWith(packtest::manifest(" ~")), "BAD PACK.JSON" },
        { "name line break", manifestWith(packtest::manifest("Go\\nod")), "BAD PACK.JSON" },
        { "author blank", manifestWith(packtest::manifest("Good", " \\t\\u0001 ")), "BAD PACK.JSON" },
        { "presets array", presetsWith("[]"), "BAD PACK.JSON" },
        { "presets text", presetsWith("\"Lead\""), "BAD PACK.JSON" },
        { "member not object", presetsWith("{ \"Lead\": [] }"), "BAD PACK.JSON" },
        { "category number", presetsWith("{ \"Lead\": { \"category\": 3 } }"), "BAD PACK.JSON" },
        { "tags text", presetsWith("{ \"Lead\": { \"tags\": \"DARK\" } }"), "BAD PACK.JSON" },
        { "tag number", presetsWith("{ \"Lead\": { \"tags\": [\"DARK\", 1] } }"), "BAD PACK.JSON" },
        { "two members", presetsWith("{ \"Lead\": {}, \"lead\": {} }"), "BAD PACK.JSON" },
        { "key not cleaned", presetsWith("{ \"My#Lead\": {} }"), "PRESET NOT IN PACK" },
        { "key unknown", presetsWith("{ \"Lead\": {}, \"Ghost\": {} }"), "PRESET NOT IN PACK" },
        { "category init", presetsWith("{ \"Lead\": { \"category\": \"init\" } }"), "UNKNOWN CATEGORY" },
        { "category unknown", presetsWith("{ \"Lead\": { \"category\": \"Jazz\" } }"), "UNKNOWN CATEGORY" },
        { "tag unknown", presetsWith("{ \"Lead\": { \"tags\": [\"DARK\", \"SHINY\"] } }"), "UNKNOWN TAG" },
        // The presets.
        { "bomb", with({ { "Lead.murkhollow", big(3000000), true, 100 } }), "PACK FILE TOO BIG" },
        { "unopenable", with({ { "Lead.murkhollow", preset, false, -1, 0, true } }), "BAD PRESET FILE" },
        { "size lies", with({ { "Lead.murkhollow", preset, true, 20 } }), "BAD PRESET FILE" },
        { "corrupt deflate", with({ lead, { "X.murkhollow", preset, true, -1, 0, false, "\xff\xff\xff\xff" } }),
          "BAD PRESET FILE" },
        { "more than 20 MiB in all", tooMuchInAll, "PACK TOO BIG" },
        { "not XML", with({ { "Lead.murkhollow", "just text" } }), "BAD PRESET FILE" },
        { "empty preset", with({ { "Lead.murkhollow", "" } }), "BAD PRESET FILE" },
        { "empty deflated preset", with({ { "Lead.murkhollow", "", true } }), "BAD PRESET FILE" },
        { "other root", with({ { "Lead.murkhollow", "<PRESET/>" } }), "BAD PRESET FILE" },
        { "NUL in preset", with({ { "Lead.murkhollow", "<STATE/>" + std::string(1, '\0') + "<!DOCTYPE x>" } }),
          "BAD PRESET FILE" },
        { "entity", with({ { "Lead.murkhollow", "<?xml version=\"1.0\"?><!DOCTYPE STATE [<!ENTITY a \"aaaa\">]>"
                                                 "<STATE x=\"&a;\"/>" } }),
          "BAD PRESET FILE" },
        { "too deep", with({ { "Lead.murkhollow", "<STATE>" + nested(5000) + "</STATE>" } }), "BAD PRESET FILE" },
    };
    // The cases share one home folder, and as each must leave it unchanged, none depends on the
    // ones before it.
    for (const auto& c : cases)
        expectRefused(rawPack(c.entries), c.error, c.label);

    // Only the earlier install is there, untouched.
    EXPECT_EQ(packtest::childNames(vspack::packsFolder()), juce::StringArray({ ".install-lock", "Good" }));
    EXPECT_EQ(packtest::childNames(vspack::packsFolder().getChildFile("Good")),
              juce::StringArray({ "Keep.murkhollow", "pack.json" }));
}

TEST_F(Installer, FileSizeLimitsAndMissingFiles)
{
    expectRefused(in.getChildFile("missing.murkpack"), "NOT A PACK FILE");
    expectRefused(in, "NOT A PACK FILE"); // a folder
    juce::File notZip = packFile();
    // Begins with the letters PK, as a zip does, so a look at the first two bytes is not enough to
    // refuse it.
    notZip.replaceWithText("PK but not a zip");
    expectRefused(notZip, "NOT A PACK FILE");

    // Exactly 20 MiB is opened (and then is no archive); one byte more is not.
    juce::File f = packFile();
    {
        // The inner block closes the stream, so that all bytes are in the file before the install
        // opens it.
        juce::FileOutputStream out(f);
        out.writeRepeatedByte(0, (size_t) vspack::maxPackFileBytes);
    }
    expectRefused(f, "NOT A PACK FILE");
    {
        // A FileOutputStream on an existing file goes on at its end, so this makes the file one
        // byte longer than the limit and does not overwrite it.
        juce::FileOutputStream out(f);
        out.writeByte(0);
    }
    expectRefused(f, "PACK FILE TOO BIG");
    f.deleteFile();
}

TEST_F(Installer, FiveHundredPresetsInstall)
{
    std::vector<Entry> entries { { "pack.json", packtest::manifest("Many") } };
    for (int i = 0; i < 500; ++i)
        entries.push_back({ "P" + std::to_string(i) + ".murkhollow", preset });
    const auto r = install(pack(entries));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.count, 500);
    // The 500 presets and pack.json.
    EXPECT_EQ(vspack::packsFolder().getChildFile("Many").getNumberOfChildFiles(juce::File::findFiles), 501);
}

TEST_F(Installer, ReplacesEarlierInstallAsAWhole)
{
    ASSERT_TRUE(install(pack({ { "pack.json", packtest::manifest("Dusk") },
                               { "A.murkhollow", preset },
                               { "B.murkhollow", preset } }))
                    .ok);
    const std::string newer = packtest::presetXml("  <PARAM id=\"glide\" value=\"1\"/>\n");
    // The name with blanks around it cleans to "Dusk" and so lands on the earlier install. Only
    // one preset comes this time, and its name differs from the old one in case alone: were the
    // folders merged, B or the spelling "A" would still be there.
    const auto r = install(pack({ { "pack.json", packtest::manifest(" Dusk ", "Bea") }, { "a.murkhollow", newer } }));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.count, 1);
    const juce::File folder = vspack::packsFolder().getChildFile("Dusk");
    EXPECT_EQ(packtest::childNames(folder), juce::StringArray({ "a.murkhollow", "pack.json" }));
    EXPECT_EQ(folder.getChildFile("a.murkhollow").loadFileAsString().toStdString(), newer);
    EXPECT_EQ(manifestOf(folder)["author"].toString(), "Bea");
    EXPECT_EQ(packtest::childNames(vspack::packsFolder()), juce::StringArray({ ".install-lock", "Dusk" }));
}

TEST_F(Installer, CannotWriteAndTheInstallLock)
{
    // The packs folder's place is taken by a file: nothing can be created there.
    const juce::File packs = vspack::packsFolder();
    // The parent has to exist for the file to be put in the place of the packs folder.
    ASSERT_TRUE(packs.getParentDirectory().createDirectory());
    ASSERT_TRUE(packs.replaceWithText("not a folder"));
    expectRefused(pack({ { "pack.json", packtest::manifest("Dusk") }, { "A.murkhollow", preset } }), "CANNOT WRITE");
    ASSERT_TRUE(packs.deleteFile());

    ASSERT_TRUE(install(pack({ { "pack.json", packtest::manifest("Dusk") }, { "A.murkhollow", preset } })).ok);
    const auto installed = packtest::folderState(packs.getChildFile("Dusk"));
    // Another program holds the install lock for a while: the install waits for it, then goes ahead.
    const int fd = ::open(packs.getChildFile(".install-lock").getFullPathName().toRawUTF8(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the opened file and not to the process, so holding it through this
    // descriptor keeps out an install in the same process just as another program would.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::thread release([fd] {
        // Closing the descriptor after this pause is what gives the lock up; there is no separate
        // unlock.
        juce::Thread::sleep(400);
        ::close(fd);
    });
    const auto started = juce::Time::getMillisecondCounter();
    const auto r = install(pack({ { "pack.json", packtest::manifest("Later") }, { "B.murkhollow", preset } }));
    // The thread may have begun its 400 ms before the clock was read, so a little less is asked
    // for.
    EXPECT_GE(juce::Time::getMillisecondCounter() - started, 350u);
    release.join();
    EXPECT_TRUE(r.ok) << r.error;
    // Installing "Later" must not touch the other pack.
    EXPECT_EQ(packtest::folderState(packs.getChildFile("Dusk")), installed);
}

// The states a kill (or a power cut) at each step of an install leaves, made by hand: the pack
// "Dusk" was installed by "Old" with the preset A, and "New" was installing it with the preset B.
struct CutShort
{
    const char* label;
    // Lays the state out in a packs folder that the caller has just made empty.
    std::function<void(const juce::File& packs)> leave;
    juce::String author;        // of the Dusk listed afterwards; empty when none is
    juce::StringArray leftover; // what stays in the packs folder besides Dusk and the lock
};

// The author also picks the preset, A for "Old" and B for anyone else, so the file names tell
// which copy was kept. Without a manifest the folder is a copy that was never finished. The folder
// is returned, so that a case can damage it further.
juce::File duskBy(const juce::File& folder, const juce::String& author, bool withManifest = true)
{
    return packtest::packFolder(folder, withManifest ? juce::String(packtest::manifest("Dusk", author.toStdString())) : "",
                                { author == "Old" ? "A.murkhollow" : "B.murkhollow" });
}

// The expected author follows one rule: a staged .incoming- copy with a whole pack.json is
// complete and wins over both Dusk and .old-. If its manifest is absent or broken, it is dropped,
// and the old pack stays or is moved back.
std::vector<CutShort> cutsShort()
{
    return {
        { "between the two moves",
          [](const juce::File& p) {
              // The first move has put the old pack aside and the second has not happened, so
              // there is no folder named Dusk at all.
              duskBy(p.getChildFile(".old-1a"), "Old");
              duskBy(p.getChildFile(".incoming-1a"), "New");
          },
          "New", {} },
        { "between the two moves of a first install",
          [](const juce::File& p) { duskBy(p.getChildFile(".incoming-1a"), "New"); }, "New", {} },
        { "after staging, before the first move",
          [](const juce::File& p) {
              // Both copies are whole here. The staged one is finished and not thrown away, so the
              // listing shows "New".
              duskBy(p.getChildFile("Dusk"), "Old");
              duskBy(p.getChildFile(".incoming-2b"), "New");
          },
          "New", {} },
        { "while staging",
          [](const juce::File& p) {
              duskBy(p.getChildFile("Dusk"), "Old");
              // The manifest is the last file to be staged, so a copy without one may lack presets
              // as well and cannot be used.
              duskBy(p.getChildFile(".incoming-3c"), "New", false);
          },
          "Old", {} },
        { "while writing the staged manifest",
          [](const juce::File& p) {
              duskBy(p.getChildFile("Dusk"), "Old");
              // The text breaks off inside the key "name": the file is there but does not parse,
              // which has to count the same as no manifest.
              duskBy(p.getChildFile(".incoming-4d"), "New", false).getChildFile("pack.json").replaceWithText("{ \"format\": 1, \"na");
          },
          "Old", {} },
        { "between the moves, the staged manifest lost to a power cut",
          [](const juce::File& p) {
              duskBy(p.getChildFile(".old-5e"), "Old");
              // Dusk was already moved aside and the staged copy is unfinished, so .old- is the
              // only whole pack left and has to go back to its place.
              duskBy(p.getChildFile(".incoming-5e"), "New", false);
          },
          "Old", {} },
        { "in the final removal",
          [](const juce::File& p) {
              duskBy(p.getChildFile("Dusk"), "New");
              // Three stages of clearing away an old copy: the folder already empty, the preset
              // gone but the manifest still there, and nothing removed yet. With Dusk in place,
              // all three are to disappear.
              p.getChildFile(".old-6a").createDirectory();
              duskBy(p.getChildFile(".old-6b"), "Old").getChildFile("A.murkhollow").deleteFile();
              duskBy(p.getChildFile(".old-6c"), "Old");
          },
          "New", {} },
        { "a leftover that says nothing of its pack",
          [](const juce::File& p) {
              duskBy(p.getChildFile("Dusk"), "New");
              // Has a preset but no manifest that would tie it to Dusk, so it is neither moved
              // back nor deleted, unlike the empty folder in the case above.
              duskBy(p.getChildFile(".old-7a"), "Old", false);
          },
          "New", { ".old-7a" } },
    };
}

// Asking for the installed packs also puts leftovers right, so this call can change the packs
// folder. The result is empty when no Dusk is listed; the file names are added to the array only
// if one is given.
juce::String listedDusk(juce::StringArray* files = nullptr)
{
    for (const auto& p : vspack::installedPacks())
        if (p.name == "Dusk")
        {
            if (files != nullptr)
                for (const auto& f : p.files)
                    files->add(f.getFileName());
            return p.author;
        }
    return {};
}

TEST_F(Installer, AnInstallCutShortIsPutRightWhenThePacksAreFirstListed)
{
    const juce::File packs = vspack::packsFolder();
    for (const auto& c : cutsShort())
    {
        // Every case starts from an empty folder, so nothing of the case before can pass for a
        // leftover.
        ASSERT_TRUE(packs.deleteRecursively() && packs.createDirectory()) << c.label;
        c.leave(packs);
        juce::StringArray files;
        // The listing does the repair, so the folder's contents are checked only after it.
        EXPECT_EQ(listedDusk(&files), c.author) << c.label;
        EXPECT_EQ(files, juce::StringArray(c.author == "Old" ? "A.murkhollow" : "B.murkhollow")) << c.label;
        juce::StringArray expected { ".install-lock", "Dusk" };
        expected.addArray(c.leftover);
        // Appending put a leftover such as .old-7a behind Dusk; sorting with case brings the names
        // that start with a dot to the front, the order the folder's names are compared in.
        expected.sort(false);
        EXPECT_EQ(packtest::childNames(packs), expected) << c.label;
    }
}

TEST_F(Installer, AnInstallCutShortIsPutRightWhenThePacksAreFirstWritten)
{
    const juce::File packs = vspack::packsFolder();
    for (const auto& c : cutsShort())
    {
        ASSERT_TRUE(packs.deleteRecursively() && packs.createDirectory()) << c.label;
        c.leave(packs);
        // An install of an unrelated pack has to put Dusk right as well, not only the pack it
        // writes.
        ASSERT_TRUE(install(pack({ { "pack.json", packtest::manifest("Other") }, { "O.murkhollow", preset } })).ok) << c.label;
        juce::StringArray expected { ".install-lock", "Dusk", "Other" };
        expected.addArray(c.leftover);
        expected.sort(false);
        // Looked at before listedDusk, because the listing would do the repair itself and hide an
        // install that had left it out.
        EXPECT_EQ(packtest::childNames(packs), expected) << c.label;
        EXPECT_EQ(listedDusk(), c.author) << c.label;
    }
}

TEST_F(Installer, LeftoversWaitWhileAnotherInstallHoldsThePacks)
{
    const juce::File packs = vspack::packsFolder();
    ASSERT_TRUE(packs.createDirectory());
    // The first case, between the two moves: no Dusk folder exists until someone finishes the
    // install.
    cutsShort()[0].leave(packs);
    const auto before = packtest::folderState(packs);
    // Another program is installing: its leftovers-to-be are its own business, and the listing
    // does not wait for it.
    const int fd = ::open(packs.getChildFile(".install-lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const auto started = juce::Time::getMillisecondCounter();
    // The lock is taken, so the staged copy stays where it is and there is no Dusk to list.
    EXPECT_EQ(listedDusk(), "");
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 1000u);
    auto after = packtest::folderState(packs);
    // The lock file was created by the open above, after the first state was taken, so it is left
    // out of the comparison on both sides.
    after.erase(".install-lock");
    auto expected = before;
    expected.erase(".install-lock");
    EXPECT_EQ(after, expected);
    ::close(fd);
    // With the lock free again, the next listing completes the move that the one before had to
    // leave alone.
    EXPECT_EQ(listedDusk(), "New");
}

TEST_F(Installer, OddFilesAnswerAtOnce)
{
    // Opening a pipe for reading blocks until a writer comes, and /dev/zero never ends, so reading
    // either to its end would hang. Both have to be refused by what kind of file they are.
    const juce::File fifo = in.getChildFile("pipe.murkpack");
    ASSERT_TRUE(murktest::makeFifo(fifo));
    const juce::File zero = in.getChildFile("zero.murkpack");
    ASSERT_TRUE(murktest::linkToDevZero(zero));
    for (const auto& f : { fifo, zero })
    {
        vspack::InstallResult r;
        EXPECT_TRUE(murktest::answersWithin(2.0, [&] { r = install(f); }, { fifo })) << f.getFileName();
        EXPECT_EQ(r.error, "NOT A PACK FILE") << f.getFileName();
    }

    // Manifests in the leftovers of installs, which the next install's sweep reads.
    const juce::File packs = vspack::packsFolder();
    // The folder is made without manifest text, which leaves the name pack.json free for the pipe.
    const juce::File leftFifo = packtest::packFolder(packs.getChildFile(".old-1a"), {}, { "A.murkhollow" }).getChildFile("pack.json");
    ASSERT_TRUE(murktest::makeFifo(leftFifo));
    ASSERT_TRUE(murktest::linkToDevZero(packtest::packFolder(packs.getChildFile(".old-2b"), {}, { "A.murkhollow" }).getChildFile("pack.json")));
    // The manifest holds a double quote inside single quotes. A depth check that knew only double
    // quotes would take everything behind it for text and miss the million open brackets, leaving
    // the parser to recurse into them.
    packtest::packFolder(packs.getChildFile(".old-3c"),
                         R"({"format":1,"name":"X","author":"me","z":['"',)" + std::string(1000000, '['), { "A.murkhollow" });
    vspack::InstallResult r;
    EXPECT_TRUE(murktest::answersWithin(2.0, [&] { r = install(pack({ { "pack.json", packtest::manifest("Next") }, { "N.murkhollow", preset } })); },
                                        { leftFifo }));
    EXPECT_TRUE(r.ok) << r.error;
    // None of the three leftovers has a manifest that can be read, so the sweep keeps them all, as
    // it does in the last case of cutsShort, and the new pack still goes in.
    EXPECT_EQ(packtest::childNames(packs), juce::StringArray({ ".install-lock", ".old-1a", ".old-2b", ".old-3c", "Next" }));
}

TEST_F(Installer, LongTextsAndNamesReadInTimeLinearInTheirLength)
{
    auto seconds = [](const std::function<void()>& f) {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        f();
        return (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    };
    const std::string longText(2000000, 'w');
    struct Case
    {
        const char* label;
        std::string manifest;
        juce::String name, author, about;
    };
    // Names and authors are cut to 60 characters and the about text to 500, so of each long text
    // only the start is kept. In the last case the text begins with 2,000,000 blanks: they go
    // before the cut, or the x behind them would be lost.
    const Case cases[] = {
        { "about", packtest::manifest("Long", "A", "\"about\": \"" + longText + "\""), "Long", "A", juce::String(longText.substr(0, 500)) },
        { "author", packtest::manifest("Long", longText), "Long", juce::String(longText.substr(0, 60)), "" },
        { "name", packtest::manifest(longText, "A"), juce::String(longText.substr(0, 60)), "A", "" },
        { "blanks", packtest::manifest("Long", "A", "\"about\": \"" + std::string(2000000, ' ') + "x\""), "Long", "A", "x" },
    };
    for (const auto& c : cases)
    {
        vspack::InstallResult r;
        // Written before the clock starts, so that only the install is timed.
        const juce::File f = pack({ { "pack.json", c.manifest }, { "P.murkhollow", preset } });
        // Work that grew with the square of the length would take some 4,000,000,000,000 steps for
        // 2,000,000 characters, far beyond a second, while one pass is done in a small part of it.
        EXPECT_LT(seconds([&] { r = install(f); }), 1.0) << c.label;
        ASSERT_TRUE(r.ok) << c.label << ": " << r.error;
        EXPECT_EQ(r.name, c.name) << c.label;
        const juce::var m = manifestOf(vspack::packsFolder().getChildFile(r.name));
        EXPECT_EQ(m["author"].toString(), c.author) << c.label;
        EXPECT_EQ(m["about"].toString(), c.about) << c.label;
    }

    // Entry names of 65,000 bytes, as many as fit in a pack's 20 MiB (each name is stored twice),
    // every one of them read before the missing manifest refuses the pack.
    std::vector<Entry> entries;
    // 150 names stored twice make about 19,500,000 bytes, which leaves room under 20,971,520 for
    // the presets and headers. With the number and the ending each name has at most 65,016 bytes,
    // just under the 65,535 that a zip entry can record.
    for (int i = 0; i < 150; ++i)
        entries.push_back({ "P" + std::to_string(i) + " " + std::string(65000, 'n') + ".murkhollow", preset });
    const juce::File names = pack(entries);
    ASSERT_LE(names.getSize(), vspack::maxPackFileBytes);
    vspack::InstallResult r;
    EXPECT_LT(seconds([&] { r = install(names); }), 1.0);
    EXPECT_EQ(r.error, "NO PACK.JSON");
}

TEST_F(Installer, TwoInstancesInstallingAtOnceLeaveOneWholePack)
{
    // The two packs share a name but no preset file, so a folder mixed from both would show in its
    // file names.
    const juce::File a = pack({ { "pack.json", packtest::manifest("Same", "One") },
                                { "A1.murkhollow", preset },
                                { "A2.murkhollow", preset } });
    const juce::File b = pack({ { "pack.json", packtest::manifest("Same", "Two") }, { "B1.murkhollow", preset } });
    // Both threads count here, so a plain int would be a data race.
    std::atomic<int> failures { 0 };
    auto run = [&](const juce::File& f) {
        for (int i = 0; i < 15; ++i)
            if (!install(f).ok)
                ++failures;
    };
    // Each thread gets its own copy of the file, but run still refers to failures, so both have to
    // be joined before that is read.
    std::thread first(run, a), second(run, b);
    first.join();
    second.join();
    // An install that meets the other's lock has to wait for it and not give up, so all 30
    // succeed.
    EXPECT_EQ(failures.load(), 0);
    const juce::File packs = vspack::packsFolder();
    EXPECT_EQ(packtest::childNames(packs), juce::StringArray({ ".install-lock", "Same" }));
    const auto names = packtest::childNames(packs.getChildFile("Same"));
    // Either pack may be the last one in, so both outcomes are right as long as the folder is
    // wholly one of them.
    EXPECT_TRUE(names == juce::StringArray({ "A1.murkhollow", "A2.murkhollow", "pack.json" })
                || names == juce::StringArray({ "B1.murkhollow", "pack.json" }))
        << names.joinIntoString(",");
}

// The install of the pack that MURK_TRACED_PACK names, which the check below runs under strace.
TEST(InstallerChild, InstallsThePackItIsGiven)
{
    // Unset in an ordinary run, where the test skips and installs nothing. It does not use the
    // Installer fixture, because a temporary home of its own would put the pack where the calling
    // test does not look for it.
    const char* path = std::getenv("MURK_TRACED_PACK");
    if (path == nullptr)
        GTEST_SKIP() << "run by Installer.AStagedPackReachesTheDiskBeforeItIsSwappedIn";
    const auto r = vspack::installPack(juce::File(juce::String::fromUTF8(path)), "STATE");
    EXPECT_TRUE(r.ok) << r.error;
}

TEST_F(Installer, AStagedPackReachesTheDiskBeforeItIsSwappedIn)
{
    MURK_NEED_PROGRAMS("strace");
    // A power cut may lose what was not synced: the staged files, then the staged folder's
    // entries, reach the disk before the swap, and the swap itself after it.
    ASSERT_TRUE(install(pack({ { "pack.json", packtest::manifest("Dusk", "Old") }, { "A.murkhollow", preset } })).ok);
    // Goes over the "Dusk" installed just before, so the trace holds a real replacement, and two
    // presets show that each file is synced and not just one.
    const juce::File newer = pack({ { "pack.json", packtest::manifest("Dusk", "New") },
                                    { "B.murkhollow", preset },
                                    { "C.murkhollow", preset } });
    // Zeroed and read one byte short, because readlink does not end the path with a zero.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string trace = home.folder().getChildFile("trace.txt").getFullPathName().toStdString();
    const std::string output = home.folder().getChildFile("child.txt").getFullPathName().toStdString();
    // The option -f follows the child's threads, and -y prints the path behind each descriptor,
    // which the search for syncs below relies on. Only syncs and renames are traced.
    murktest::runProgram({ "strace", "-f", "-qq", "-y", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2", "-o", trace,
                           self, "--gtest_filter=InstallerChild.InstallsThePackItIsGiven" },
                         { "MURK_TRACED_PACK=" + newer.getFullPathName().toStdString() }, output, 120);
    // A child that skipped its test would not fail either, so the line of one passed test is asked
    // for as proof that the install ran.
    ASSERT_NE(murktest::readText(output).find("[  PASSED  ] 1 test"), std::string::npos) << murktest::readText(output);
    EXPECT_EQ(vspack::installedPacks()[0].author, "New");

    // Where each path was synced and the staged folder was moved in, by line of the trace.
    const juce::File packs = vspack::packsFolder();
    const juce::String target = packs.getChildFile("Dusk").getFullPathName();
    juce::StringArray lines;
    lines.addLines(juce::String::fromUTF8(murktest::readText(trace).c_str()));
    std::map<juce::String, int> synced;
    int swap = -1;
    juce::String staging;
    for (int i = 0; i < lines.size(); ++i)
    {
        const juce::String& line = lines[i];
        // In a line such as fsync(7</x/pack.json>) = 0, the text between the first < and the last
        // > is the path, /x/pack.json. Only calls that returned 0 count, and emplace keeps the
        // first line for a path that is synced again.
        if (line.contains("fsync(") && line.contains(") = 0"))
            synced.emplace(line.fromFirstOccurrenceOf("<", false, false).upToLastOccurrenceOf(">", false, false), i);
        // Moving the old pack aside names the target too, but only the move that brings the new
        // one in also names .incoming-. The first quoted text in that line is the source, and so
        // the staging folder.
        if (line.contains("rename") && line.contains("\"" + target + "\"") && line.contains(".incoming-"))
        {
            swap = i;
            staging = line.fromFirstOccurrenceOf("\"", false, false).upToFirstOccurrenceOf("\"", false, false);
        }
    }
    ASSERT_GE(swap, 0) << murktest::readText(trace);
    // Gives -1 for a path that was never synced.
    auto syncedAt = [&](const juce::String& path) { return synced.count(path) != 0 ? synced[path] : -1; };
    const int manifest = syncedAt(staging + "/pack.json");
    for (const char* file : { "/B.murkhollow", "/C.murkhollow" })
    {
        // Checked apart from the order, since the -1 of a file that was never synced would also be
        // less than the manifest's line.
        EXPECT_GE(syncedAt(staging + file), 0) << file;
        EXPECT_LT(syncedAt(staging + file), manifest) << file;
    }
    // The folder's entries: once before the manifest that marks the copy complete, once after it.
    int folderSyncs = 0;
    // The closing > right after the path keeps out the files in the folder, whose paths go on
    // after it.
    for (int i = 0; i < swap; ++i)
        if (lines[i].contains("fsync(") && lines[i].contains("<" + staging + ">"))
            ++folderSyncs;
    EXPECT_EQ(folderSyncs, 2);
    EXPECT_GE(manifest, 0);
    // Were the manifest not on disk before the move, a power cut could leave a Dusk folder that
    // has no whole manifest.
    EXPECT_LT(manifest, swap);
    int packsSynced = -1;
    // Starts behind the swap, because an earlier sync of the packs folder says nothing of this
    // move. The rename is a change to that folder's entries, so the folder itself has to be synced
    // for the move to outlast a power cut.
    for (int i = swap + 1; i < lines.size() && packsSynced < 0; ++i)
        if (lines[i].contains("fsync(") && lines[i].contains("<" + packs.getFullPathName() + ">"))
            packsSynced = i;
    EXPECT_GT(packsSynced, swap) << "the swap is synced";
}

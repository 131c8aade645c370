/*
 * Checks how the preset browser's list is built, filtered, counted, starred and rescanned. The
 * fixture writes own presets and packs to disk, then calls buildItems() to collect them with a
 * small in-memory factory library, and refilter() to turn the items into visible rows. The tests
 * change the model's public search, category, tag and scope fields, which take effect only at the
 * next refilter(), and then read rows back by index. Row numbers therefore belong to the latest
 * refilter(), while positions in model.items hold until the items are rebuilt. The last test runs
 * the same model over the library that ships with the program.
 */
#include "support/PackFixture.h"
#include "browser/PackInstaller.h"
#include "browser/PresetListModel.h"
#include "processor/PluginProcessor.h"
#include "processor/factory/FactoryLibrary.h"
#include "support/TempHome.h"
#include <gtest/gtest.h>

using vsbrowse::Item;
using vsbrowse::PresetListModel;
using velt::factory::Library;

namespace
{
// A small factory library: names that sort naturally, a category outside the vocabulary, accented
// names, a producer, and a factory preset named like an own preset.
const std::string vocabulary = "categories: Init, Bass, Leads, Pads\ntags: MONO, DARK, WET, PRODUCER\n";
// The order here fixes factoryIndex: Zed Bass is 0, bass 10 is 1, Bass 9 is 2, up to Init at 7. It
// is deliberately unsorted, so list position and factoryIndex differ. When adding accented names,
// remember that a hex escape swallows any hex digits that follow it; these work because a space or
// an "m" comes next.
const std::string batch = "[Zed Bass]\ncategory: Bass\ntags: MONO\n"
                          "[bass 10]\ncategory: Bass\ntags: MONO DARK\n"
                          "[Bass 9]\ncategory: Bass\n"
                          "[Caf\xc3\xa9 Noir]\ncategory: Leads\ntags: DARK\n"
                          "[Gold Lead]\ncategory: Leads\nabout: By Mira Vale: a lead\ntags: WET\n"
                          "[\xc3\x84mber Pad]\ncategory: Pads\ntags: WET\n"
                          "[Odd]\ncategory: Weird\n"
                          "[Init]\ncategory: Init\n";

// The library is built on the first call and shared by every test in the fixture. Being static, it
// outlives each model that is given a reference to it.
const Library& fixtureLibrary()
{
    // Lengths are passed explicitly, and the pointers lead into the namespace-level strings above,
    // which are never modified.
    static const Library library({ { "VOCABULARY.txt", vocabulary.data(), (int) vocabulary.size() },
                                   { "000-a.presets", batch.data(), (int) batch.size() } });
    return library;
}

// juce::String's plain char constructor expects ASCII, so names with accents must be decoded as
// UTF-8 explicitly.
juce::String s(const char* utf8) { return juce::String::fromUTF8(utf8); }

class ListModel : public ::testing::Test
{
protected:
    // Declared before the model so that it is constructed first and destroyed last. The exact
    // counts in the tests hold only if no other presets or packs are found in the user folders.
    murktest::TempHome home;
    PresetListModel model { fixtureLibrary() };

    void SetUp() override
    {
        const juce::File own = VeltspireProcessor::userPresetFolder();
        own.createDirectory();
        // "Bass 9" repeats a factory name, so tests can tell whether the model identifies an item
        // by more than its name.
        for (const char* name : { "Mine", "Bass 9" })
            own.getChildFile(juce::String(name) + ".murkhollow").replaceWithText(packtest::presetXml());
        // Pad 10 is written first and has no entry in the manifest, so it shows both the sorting
        // inside a pack and the fallback category "User". The pack names differ in case to show
        // that "pack a" sorts before "Pack B".
        writePack("Pack B", "Ann Smith", { "Pad 10", "Pad 9" },
                  "\"presets\": { \"Pad 9\": { \"category\": \"Pads\", \"tags\": [\"DARK\", \"PRODUCER\"] } }");
        writePack("pack a", "Bo", { "Solo" }, {});
        writePack("Hollow", "Cy", {}, {}); // no presets: no heading
        // The folders must be filled before this call. Rows exist only after refilter(), so both
        // calls are needed, in this order.
        model.buildItems();
        model.refilter();
    }

    // Writes one pack folder: a manifest plus one preset file per name. The last argument is extra
    // JSON text for the manifest, and may be empty.
    void writePack(const juce::String& name, const juce::String& author, const juce::StringArray& presets,
                   const std::string& rest)
    {
        const juce::File folder = vspack::packsFolder().getChildFile(name);
        folder.createDirectory();
        folder.getChildFile("pack.json").replaceWithText(packtest::manifest(name.toStdString(), author.toStdString(), rest));
        for (const auto& p : presets)
            folder.getChildFile(p + ".murkhollow").replaceWithText(packtest::presetXml());
    }

    // The visible rows as names; a heading as "# pack".
    juce::StringArray shown() const
    {
        juce::StringArray names;
        for (int r = 0; r < model.getNumRows(); ++r)
        {
            // Unlike current() in rowNamed(), this is used without a null check, because r stays
            // below getNumRows(). Heading rows are returned too.
            const Item* item = model.itemAtRow(r);
            names.add(item->isHeading ? "# " + item->name : item->name);
        }
        return names;
    }

    std::vector<juce::String> shownList() const
    {
        const juce::StringArray names = shown();
        return { names.begin(), names.end() };
    }

    // Finds the first visible row with this name and kind, or -1. Kind 0 is a factory preset and
    // kind 1 an own or pack preset, which separates the two "Bass 9" rows. The result goes stale
    // at the next refilter().
    int rowNamed(const juce::String& name, int kind) const
    {
        for (int r = 0; r < model.getNumRows(); ++r)
            if (const Item* item = model.current(r); item != nullptr && item->name == name && item->kind == kind)
                return r;
        return -1;
    }
};
} // namespace

TEST_F(ListModel, BuildsFactoryOwnAndPackEntriesInOrder)
{
    EXPECT_TRUE(model.modelBuilt);
    EXPECT_EQ(model.factoryCount, 8);
    // 8 factory, 2 own and 3 pack presets. The two headings are not counted, so 15 rows are shown
    // for 13 presets.
    EXPECT_EQ(model.presetCount, 13);
    // The empty first entry stands for no category filter. Init and the unknown "Weird" get no
    // choice of their own, so "Bass" is choice 1.
    EXPECT_EQ(model.categoryChoices, juce::StringArray({ "", "Bass", "Leads", "Pads" }));
    EXPECT_EQ(model.tagChoices, juce::StringArray({ "MONO", "DARK", "WET", "PRODUCER" }));
    EXPECT_EQ(model.tagOn, std::vector<bool>(4, false));

    // Grouped by the vocabulary's categories (an unknown one with Init), names in natural order.
    EXPECT_EQ(shownList(), std::vector<juce::String>({ "Init", "Odd", "Bass 9", "bass 10", "Zed Bass", s("Caf\xc3\xa9 Noir"),
                                           "Gold Lead", s("\xc3\x84mber Pad"), "Bass 9", "Mine", "# pack a", "Solo",
                                           "# Pack B", "Pad 9", "Pad 10" }));
    EXPECT_EQ(model.shownCount, 13);

    // Position 6 in the sorted list, but 4 in the library's own order. Its group key 2 is the
    // place of Leads in the vocabulary, counted from 0.
    const Item& gold = model.items[6];
    EXPECT_EQ(gold.kind, 0);
    EXPECT_EQ(gold.factoryIndex, 4);
    EXPECT_EQ(gold.producer, "Mira Vale");
    // The batch gives only WET. PRODUCER comes from the "By Mira Vale:" opening of the about text
    // and is placed first.
    EXPECT_EQ(gold.tags, juce::StringArray({ "PRODUCER", "WET" }));
    EXPECT_EQ(gold.groupKey, 2);
    EXPECT_EQ(gold.searchText, "gold lead leads producer wet");
    EXPECT_EQ(model.items[1].groupKey, 0); // "Odd" of category Weird

    const Item& mine = model.items[9];
    EXPECT_EQ(mine.kind, 1);
    EXPECT_EQ(mine.category, "User");
    // The key lies far above any vocabulary index, in line with own presets coming after the
    // factory groups.
    EXPECT_EQ(mine.groupKey, 1000);
    EXPECT_EQ(mine.searchText, "mine user");
    EXPECT_EQ(mine.file, VeltspireProcessor::userPresetFolder().getChildFile("Mine.murkhollow"));

    const Item& heading = model.items[12];
    EXPECT_TRUE(heading.isHeading);
    EXPECT_EQ(heading.packName, "Pack B");
    EXPECT_EQ(heading.producer, "Ann Smith");
    const Item& pad9 = model.items[13];
    // Points back to the pack's heading in model.items, so the heading can be shown whenever one
    // of its presets is.
    EXPECT_EQ(pad9.headingIndex, 12);
    EXPECT_EQ(pad9.category, "Pads");
    // PRODUCER is added to every pack preset, and the manifest's own PRODUCER does not make a
    // second entry. The search text below still holds the word twice, which does no harm to
    // matching.
    EXPECT_EQ(pad9.tags, juce::StringArray({ "PRODUCER", "DARK" }));
    EXPECT_EQ(pad9.searchText, "pad 9 user producer pack b ann smith pads dark producer");
    const Item& pad10 = model.items[14];
    EXPECT_EQ(pad10.category, "User");
    EXPECT_EQ(pad10.tags, juce::StringArray({ "PRODUCER" }));
    // With no category or tags from the manifest, the text ends in the space that would have
    // preceded them.
    EXPECT_EQ(pad10.searchText, "pad 10 user producer pack b ann smith ");
}

TEST_F(ListModel, SearchTagsCategoriesAndScopes)
{
    struct Case
    {
        juce::String search, category;
        // Indices into tagChoices, so { 1, 3 } means DARK and PRODUCER. An item must carry all of
        // them.
        std::vector<int> tags;
        // 0 shows everything, 1 favourites, 2 own and pack presets, 3 the factory library.
        int scope;
        std::vector<juce::String> rows;
    };
    const juce::String cafe = s("Caf\xc3\xa9 Noir"), amber = s("\xc3\x84mber Pad");
    // Taken before any filter is set, as the expected result for a search holding only separators.
    const std::vector<juce::String> everything = shownList();
    // Words are split at spaces and commas and matched without regard to case, accented letters
    // included. A heading appears only when a preset of its pack passes: "pad 9" keeps Pad 9 under
    // "# Pack B" but drops Pad 10 and the whole of "pack a".
    const std::vector<Case> cases = {
        { " , ,", {}, {}, 0, everything },
        { "BASS", {}, {}, 0, { "Bass 9", "bass 10", "Zed Bass", "Bass 9" } },
        { s("CAF\xc3\x89"), {}, {}, 0, { cafe } },
        { s("\xc3\xa4MBER"), {}, {}, 0, { amber } },
        { s("noir,caf\xc3\xa9"), {}, {}, 0, { cafe } },
        { s("noir  CAF\xc3\xa9 bass"), {}, {}, 0, {} }, // every word must occur
        { "user", {}, {}, 0, { "Bass 9", "Mine", "# pack a", "Solo", "# Pack B", "Pad 9", "Pad 10" } },
        { "producer", {}, {}, 0, { "Gold Lead", "# pack a", "Solo", "# Pack B", "Pad 9", "Pad 10" } },
        { "mira", {}, {}, 0, {} }, // a factory preset's producer name is not searched
        { "ann", {}, {}, 0, { "# Pack B", "Pad 9", "Pad 10" } },
        { "pad 9", {}, {}, 0, { "# Pack B", "Pad 9" } },
        { {}, "Bass", {}, 0, { "Bass 9", "bass 10", "Zed Bass" } },
        { {}, "Pads", {}, 0, { amber, "# Pack B", "Pad 9" } },
        { {}, "pads", {}, 0, {} }, // the category is compared exactly
        { {}, {}, { 1 }, 0, { "bass 10", cafe, "# Pack B", "Pad 9" } },
        { {}, {}, { 1, 3 }, 0, { "# Pack B", "Pad 9" } },
        { {}, {}, { 0, 1 }, 0, { "bass 10" } },
        { {}, {}, {}, 2, { "Bass 9", "Mine", "# pack a", "Solo", "# Pack B", "Pad 9", "Pad 10" } },
        { {}, {}, {}, 3, { "Init", "Odd", "Bass 9", "bass 10", "Zed Bass", cafe, "Gold Lead", amber } },
        { "pad", {}, {}, 3, { amber } },
        { {}, {}, {}, 1, {} }, // no favourites yet
    };
    for (const auto& c : cases)
    {
        model.search = c.search;
        model.categoryFilter = c.category;
        // Every field is set afresh for each case, since the model carries its filters over from
        // the previous one.
        model.tagOn.assign(4, false);
        for (int t : c.tags)
            model.tagOn[(size_t) t] = true;
        model.scope = c.scope;
        model.refilter();
        const juce::String label = "'" + c.search + "' " + c.category + " scope " + juce::String(c.scope);
        EXPECT_EQ(shownList(), c.rows) << label;
        int presets = 0;
        for (const auto& r : c.rows)
            presets += r.startsWith("# ") ? 0 : 1;
        EXPECT_EQ(model.shownCount, presets) << label;
    }
}

TEST_F(ListModel, CountTextsAndLoadedRow)
{
    EXPECT_EQ(model.countAnnouncement(), "13 presets match.");
    model.search = "mine";
    model.refilter();
    EXPECT_EQ(model.countAnnouncement(), "1 preset matches.");
    EXPECT_EQ(model.searchDescription(), "Type to filter the list by name, category or tag. 1 preset matches.");
    model.search = "nothing like it";
    model.refilter();
    EXPECT_EQ(model.countAnnouncement(), "No presets match.");

    model.search = {};
    model.categoryFilter = "Bass";
    model.refilter();
    EXPECT_EQ(model.categoryCountText(1), "3");
    // Only the chip of the active category shows a count. Chip 0, the inactive ones and the
    // out-of-range 4 and -1 all give an empty text.
    for (int chip : { 0, 2, 3, 4, -1 })
        EXPECT_EQ(model.categoryCountText(chip), "") << chip;

    model.categoryFilter = {};
    model.refilter();
    // An empty name means the loaded preset is the factory one at that index. With a name, as
    // below, the own or pack preset is looked up instead and index 0 does not lead to "Init".
    EXPECT_EQ(model.rowOfLoaded(2, {}, {}), 2); // the factory "Bass 9", third in the library
    EXPECT_EQ(model.current(2)->kind, 0);
    EXPECT_EQ(model.itemAtRow(model.rowOfLoaded(4, {}, {}))->name, "Gold Lead");
    EXPECT_EQ(model.itemAtRow(model.rowOfLoaded(0, "Bass 9", {}))->kind, 1);
    EXPECT_EQ(model.rowOfLoaded(0, "Pad 9", "Pack B"), 13);
    // Without its pack name, Pad 9 would have to be an own preset, and there is none.
    EXPECT_EQ(model.rowOfLoaded(0, "Pad 9", {}), -1);
    model.search = "zed";
    model.refilter();
    EXPECT_EQ(model.rowOfLoaded(4, {}, {}), -1); // filtered out
    EXPECT_EQ(model.itemAtRow(-1), nullptr);
    EXPECT_EQ(model.itemAtRow(1), nullptr);
    EXPECT_EQ(model.current(5), nullptr);
}

TEST_F(ListModel, SelectionIsKeptByKindAndKey)
{
    const int factoryRow = rowNamed("Bass 9", 0);
    const int ownRow = rowNamed("Bass 9", 1);
    ASSERT_GE(factoryRow, 0);
    ASSERT_GT(ownRow, factoryRow);
    model.search = "9";
    // refilter() takes the selected row of the old list and returns where the same item sits in
    // the new one. The own "Bass 9" moves from row 8 to row 1 here.
    EXPECT_EQ(model.itemAtRow(model.refilter(ownRow))->kind, 1);
    model.search = "bass 9";
    // rowNamed() still reads the rows of the previous search "9", because the new search text
    // applies only once refilter() runs.
    const int again = model.refilter(rowNamed("Bass 9", 0));
    ASSERT_GE(again, 0);
    EXPECT_EQ(model.current(again)->kind, 0);
    EXPECT_EQ(model.current(again)->name, "Bass 9");
    model.search = "mine";
    EXPECT_EQ(model.refilter(again), -1); // no longer shown
    EXPECT_EQ(model.refilter(0), 0);      // "Mine" itself
    // A heading row is no selection.
    model.search = {};
    model.refilter();
    // Row 12 is "# Pack B". It stays visible, yet the result is -1.
    EXPECT_EQ(model.refilter(12), -1);
}

TEST_F(ListModel, FavouritesAndTheFavsScope)
{
    const int ownRow = rowNamed("Bass 9", 1);
    const auto on = model.toggleFavouriteRow(ownRow);
    // In the full list a star does not change which rows are shown, so no refilter is needed and
    // the row numbers below stay valid.
    EXPECT_TRUE(on.done && on.favourite && on.saved && !on.refilterNeeded);
    EXPECT_EQ(on.lcdText, "FAVOURITE Bass 9");
    EXPECT_EQ(on.announcement, "Bass 9 is a favourite.");
    const int packRow = rowNamed("Pad 9", 1);
    EXPECT_TRUE(model.toggleFavouriteRow(packRow).favourite);
    EXPECT_FALSE(model.toggleFavouriteRow(12).done); // a heading
    EXPECT_FALSE(model.toggleFavouriteRow(99).done);
    // The stored key is "U " plus the name, with the pack's name and a slash in front for pack
    // presets. Renaming a preset or pack would therefore give a different key.
    EXPECT_EQ(model.favourites, juce::StringArray({ "U Bass 9", "U Pack B/Pad 9" }));
    EXPECT_TRUE(model.isFav(*model.current(ownRow)));
    EXPECT_FALSE(model.isFav(*model.current(rowNamed("Bass 9", 0)))); // the factory one of that name

    model.scope = PresetListModel::scopeFavs;
    model.refilter();
    EXPECT_EQ(shown(), juce::StringArray({ "Bass 9", "# Pack B", "Pad 9" }));
    const auto off = model.toggleFavouriteRow(0);
    EXPECT_FALSE(off.favourite);
    // With only favourites shown, the unstarred row no longer belongs in the list. It stays there
    // until the caller refilters.
    EXPECT_TRUE(off.refilterNeeded);
    EXPECT_EQ(off.lcdText, "UNSTARRED Bass 9");
    EXPECT_EQ(off.announcement, "Bass 9 is no longer a favourite.");
    EXPECT_EQ(model.refilter(0), -1);
    EXPECT_EQ(shown(), juce::StringArray({ "# Pack B", "Pad 9" }));

    // A favourites file that cannot be written is reported, and nothing is starred.
    const juce::File product = vsbrowse::Favourites::file().getParentDirectory();
    ASSERT_TRUE(vsbrowse::Favourites::file().deleteFile());
    // Puts a non-empty directory where the favourites file should be, so that saving fails.
    ASSERT_TRUE(vsbrowse::Favourites::file().getChildFile("x").createDirectory());
    model.scope = PresetListModel::scopeAll;
    model.refilter();
    const auto failed = model.toggleFavouriteRow(rowNamed("Mine", 1));
    EXPECT_TRUE(failed.done);
    EXPECT_FALSE(failed.saved || failed.favourite || failed.refilterNeeded);
    EXPECT_EQ(failed.lcdText, "FAVOURITES NOT SAVED");
    // The star must not stay in memory either, or the list would show something that was never
    // stored.
    EXPECT_FALSE(model.isFav(*model.current(rowNamed("Mine", 1))));
    EXPECT_TRUE(product.isDirectory());
}

TEST_F(ListModel, RescanKeepsTheFactoryPart)
{
    // A copy, not a reference, because the rescan changes model.items.
    const Item firstBefore = model.items[0];
    VeltspireProcessor::userPresetFolder().getChildFile("Added.murkhollow").replaceWithText(packtest::presetXml());
    vspack::packsFolder().getChildFile("pack a").deleteRecursively();
    model.rescanUserItems();
    model.refilter();
    EXPECT_EQ(model.factoryCount, 8);
    EXPECT_EQ(model.items[0].name, firstBefore.name);
    // Still 13: "Added" came in and "Solo" went out with its pack.
    EXPECT_EQ(model.presetCount, 13);
    EXPECT_EQ(shown().joinIntoString("|").fromFirstOccurrenceOf(s("\xc3\x84mber Pad|"), false, false),
              "Added|Bass 9|Mine|# Pack B|Pad 9|Pad 10");
}

TEST(ListModelFactory, TheShippedPresets)
{
    murktest::TempHome home;
    const Library& library = Library::get();
    PresetListModel model;
    model.buildItems();
    model.refilter();
    // Asserted rather than expected, since the loop below indexes this many items.
    ASSERT_EQ(model.factoryCount, 1380);
    EXPECT_EQ(model.shownCount, 1380);
    EXPECT_EQ(model.categoryChoices,
              juce::StringArray({ "", "Bass", "Leads", "Keys", "Plucks", "Sequences", "Arps", "Pads",
                                  "Textures and drones", "FX", "Percussion", "Bells and metal", "Mad" }));
    EXPECT_EQ(model.tagChoices, juce::StringArray({ "MONO", "LEGATO", "POLY", "SEQ", "ARP", "DARK", "BRIGHT", "WET",
                                                    "MOVING", "DIRTY", "PRODUCER" }));

    // Grouped by category in vocabulary order, names in natural order inside each group, each
    // factory preset once.
    std::vector<bool> seen(1380, false);
    for (int i = 0; i < 1380; ++i)
    {
        const Item& item = model.items[(size_t) i];
        ASSERT_EQ(item.kind, 0);
        // indexOf() gives -1 for a category outside the vocabulary, and jmax turns that into 0,
        // the first group.
        EXPECT_EQ(item.groupKey, juce::jmax(0, library.vocabularyCategories.indexOf(item.category))) << item.name;
        seen[(size_t) item.factoryIndex] = true;
        if (i > 0)
        {
            const Item& before = model.items[(size_t) i - 1];
            // The comparison ignores case and reads digits as numbers, so "Bass 9" comes before
            // "bass 10". Equal names are allowed.
            ASSERT_TRUE(before.groupKey < item.groupKey
                        || (before.groupKey == item.groupKey && before.name.compareNatural(item.name, false) <= 0))
                << before.name << " / " << item.name;
        }
    }
    // There are as many items as slots, so a full set of marks proves that no factory preset is
    // missing or listed twice.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 1380);

    // Counts of the filters against the library itself.
    auto countWhere = [&](auto pred) {
        return (int) std::count_if(library.entries.begin(), library.entries.end(), pred);
    };
    model.search = "PRODUCER";
    model.refilter();
    // The search also covers names and categories, so the two counts agree only while no untagged
    // preset has the word there.
    EXPECT_EQ(model.shownCount, countWhere([](const Library::Entry& e) { return e.tags.contains("PRODUCER"); }));
    EXPECT_GT(model.shownCount, 0);

    model.search = {};
    model.tagOn[0] = model.tagOn[5] = true; // MONO and DARK
    model.categoryFilter = "Bass";
    model.refilter();
    EXPECT_EQ(model.shownCount, countWhere([](const Library::Entry& e) {
                  return e.category == "Bass" && e.tags.contains("MONO") && e.tags.contains("DARK");
              }));
    EXPECT_GT(model.shownCount, 0);
    EXPECT_EQ(model.categoryCountText(1), juce::String(model.shownCount));

    // Several words, any order, any case; a factory program is found as the loaded row.
    const Item& some = model.items[700];
    juce::StringArray words;
    words.addTokens(some.name, " ", "");
    words.removeEmptyStrings();
    std::reverse(words.begin(), words.end());
    model.tagOn.assign(model.tagOn.size(), false);
    model.categoryFilter = {};
    model.search = words.joinIntoString(", ").toUpperCase();
    model.scope = PresetListModel::scopeFactory;
    model.refilter();
    // Other presets may contain the same words, so the row is found by factory index rather than
    // assumed to be the first.
    const int row = model.rowOfLoaded(some.factoryIndex, {}, {});
    ASSERT_GE(row, 0) << model.search;
    EXPECT_EQ(model.itemAtRow(row)->name, some.name);
}

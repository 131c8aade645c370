/*
 * Gathers factory, own and pack presets into the flat vector items, from which refilter writes
 * into rows the indices of those that pass the filters. Selection and starring work on row
 * numbers, which itemAtRow and current turn back into items. buildItems comes first, because
 * rescanUserItems keeps just the first factoryCount items. Since rows holds bare indices, refilter
 * has to run after either of them and after a change of search, category, tags or scope; until
 * then rows describes the previous state.
 */
#include "browser/PresetListModel.h"
#include "browser/InstalledPacks.h"
#include "processor/PluginProcessor.h"
#include "processor/factory/FactoryLibrary.h"

#include <algorithm>

namespace vsbrowse
{
namespace
{
juce::juce_wchar lowerChar(juce::juce_wchar c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // Capitals whose small letter lies 32 higher: 0xc9 gives 0xe9. 0xd7 is the multiplication sign
    // and 0x3a2 is unassigned, so neither may be shifted.
    if ((c >= 0xc0 && c <= 0xde && c != 0xd7) || (c >= 0x391 && c <= 0x3ab && c != 0x3a2) || (c >= 0x410 && c <= 0x42f))
        return c + 32;
    if (c >= 0x400 && c <= 0x40f)
        return c + 80;
    // This capital's small letter lies back in Latin-1, so no offset or pairing rule covers it.
    if (c == 0x178)
        return 0xff;
    // Here capitals are even and the small letter follows: 0x100 gives 0x101, and 0x101 stays as
    // it is. 0x130 is left out because 0x131, the dotless i, is not its small letter.
    if ((c >= 0x100 && c <= 0x137 && c != 0x130) || (c >= 0x14a && c <= 0x177))
        return c | 1;
    // In these ranges the parity is reversed: 0x141 gives 0x142, while an even code is already
    // small.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e))
        return (c & 1) != 0 ? c + 1 : c;
    return juce::CharacterFunctions::toLowerCase(c);
}

// Tags combine with AND and compare case-sensitively. An empty wanted list passes everything,
// which is how no active tag means no tag filter.
bool allTagsIn(const juce::StringArray& wanted, const juce::StringArray& tags)
{
    for (const auto& t : wanted)
        if (!tags.contains(t))
            return false;
    return true;
}
} // namespace

juce::String PresetListModel::lowerText(const juce::String& text)
{
    juce::String out;
    out.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        out += lowerChar(*p);
    return out;
}

PresetListModel::PresetListModel() : PresetListModel(velt::factory::Library::get()) {}

// Keeps a reference, so lib must outlive the model. Only the filter choices are set up here; items
// stays empty until buildItems.
PresetListModel::PresetListModel(const velt::factory::Library& lib) : library(lib)
{
    categoryChoices.add({});
    for (const auto& c : library.vocabularyCategories)
        if (!c.equalsIgnoreCase("Init"))
            categoryChoices.add(c);
    tagChoices = library.vocabularyTags;
    tagOn.assign((size_t) tagChoices.size(), false);
}

void PresetListModel::buildItems()
{
    items.clear();
    items.reserve(library.entries.size() + 32);
    for (size_t i = 0; i < library.entries.size(); ++i)
    {
        const auto& e = library.entries[i];
        Item item;
        item.kind = 0;
        // Stays the position in library.entries after the sort below, so it can still be compared
        // with the processor's program number.
        item.factoryIndex = (int) i;
        item.name = e.name;
        item.category = e.category;
        item.tags = e.tags;
        item.producer = e.producer;
        // indexOf gives -1 for a category outside the vocabulary; the clamp sorts such an entry
        // with the first category.
        item.groupKey = juce::jmax(0, library.vocabularyCategories.indexOf(e.category));
        item.searchText = lowerText(e.name + " " + e.category + " " + e.tags.joinIntoString(" "));
        items.push_back(std::move(item));
    }
    // Natural, case-insensitive order puts "Pad 2" before "Pad 10"; equal names keep their library
    // order.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.groupKey != b.groupKey)
            return a.groupKey < b.groupKey;
        return a.name.compareNatural(b.name, false) < 0;
    });
    modelBuilt = true;
    // factoryCount must be set before the rescan, which truncates items to it.
    factoryCount = presetCount = (int) items.size();
    rescanUserItems();
}

void PresetListModel::rescanUserItems()
{
    items.resize((size_t) factoryCount);
    for (const auto& f : VeltspireProcessor::userPresetFiles())
    {
        Item item;
        item.kind = 1;
        item.file = f;
        item.name = f.getFileNameWithoutExtension();
        item.category = "User";
        item.groupKey = 1000;
        item.searchText = lowerText(item.name + " user");
        items.push_back(std::move(item));
    }
    for (const auto& pack : vspack::installedPacks())
    {
        if (pack.files.isEmpty())
            continue;
        Item heading;
        heading.kind = 1;
        heading.isHeading = true;
        heading.name = heading.packName = pack.name;
        heading.producer = pack.author;
        heading.groupKey = 1001;
        // Taken before the push, so it is the heading's own index: with 100 factory and 3 own
        // presets, h is 103 and the pack's presets start at 104. An index also survives the
        // vector's reallocation, which a pointer would not.
        const int h = (int) items.size();
        items.push_back(std::move(heading));
        for (int k = 0; k < pack.files.size(); ++k)
        {
            // metas may be shorter than files; a preset without an entry gets default data.
            const vspack::PresetMeta meta = k < pack.metas.size() ? pack.metas.getReference(k) : vspack::PresetMeta();
            Item item;
            item.kind = 1;
            item.file = pack.files.getReference(k);
            item.name = item.file.getFileNameWithoutExtension();
            item.packName = pack.name;
            item.producer = pack.author;
            item.headingIndex = h;
            item.groupKey = 1001;
            item.category = meta.category.isNotEmpty() ? meta.category : juce::String("User");
            item.tags.add("PRODUCER");
            for (const auto& t : meta.tags)
                item.tags.addIfNotAlreadyThere(t);
            // The word "user" goes in even when the pack gives a category, so typing it finds own
            // and pack presets alike.
            item.searchText = lowerText(item.name + " user producer " + pack.name + " " + pack.author + " "
                                        + (meta.category.isNotEmpty() ? meta.category + " " : juce::String())
                                        + meta.tags.joinIntoString(" "));
            items.push_back(std::move(item));
        }
    }
    presetCount = (int) std::count_if(items.begin(), items.end(), [](const Item& i) { return !i.isHeading; });
}

PresetListModel::Key PresetListModel::keyOf(const Item& item) const
{
    // The kind keeps an own preset named "12" apart from factory index 12.
    return { item.kind, item.kind == 0 ? juce::String(item.factoryIndex) : favName(item) };
}

int PresetListModel::refilter(int selectedRow)
{
    // Must be read before rows is cleared, as selectedRow refers to the old view.
    Key remembered;
    if (const Item* selected = current(selectedRow))
        remembered = keyOf(*selected);

    // "Warm, PAD" becomes "warm" and "pad". An item must contain each word somewhere in its search
    // text, in any order and also inside longer words.
    juce::StringArray tokens;
    tokens.addTokens(lowerText(search), " \t,", "");
    tokens.removeEmptyStrings();
    juce::StringArray activeTags;
    for (int t = 0; t < tagChoices.size(); ++t)
        if (t < (int) tagOn.size() && tagOn[(size_t) t])
            activeTags.add(tagChoices[t]);

    rows.clear();
    shownCount = 0;
    int lastHeading = -1;
    for (int i = 0; i < (int) items.size(); ++i)
    {
        const Item& item = items[(size_t) i];
        if (item.isHeading)
            continue;
        // Pack presets are kind 1 too, so the user scope includes them.
        if ((scope == scopeUser && item.kind != 1) || (scope == scopeFactory && item.kind != 0))
            continue;
        if (categoryFilter.isNotEmpty() && item.category != categoryFilter)
            continue;
        if (!allTagsIn(activeTags, item.tags))
            continue;
        if (!std::all_of(tokens.begin(), tokens.end(), [&](const juce::String& t) { return item.searchText.contains(t); }))
            continue;
        if (scope == scopeFavs && !isFav(item))
            continue;
        // Adds a pack's heading once, before its first preset that passes. This relies on a pack's
        // presets being adjacent in items: with heading 103 and only 105 passing, rows gets 103
        // and 105 and shownCount grows by 1.
        if (item.headingIndex >= 0 && item.headingIndex != lastHeading)
        {
            rows.push_back(item.headingIndex);
            lastHeading = item.headingIndex;
        }
        rows.push_back(i);
        ++shownCount;
    }

    if (remembered.kind < 0)
        return -1;
    for (int r = 0; r < (int) rows.size(); ++r)
    {
        const Item& item = items[(size_t) rows[(size_t) r]];
        // The heading test matters: the heading of pack "Dusk" has the key "Dusk/Dusk", the same
        // as a preset "Dusk" inside it.
        if (!item.isHeading && item.kind == remembered.kind && keyOf(item).key == remembered.key)
            return r;
    }
    return -1;
}

const Item* PresetListModel::itemAtRow(int row) const
{
    if (row < 0 || row >= (int) rows.size())
        return nullptr;
    const int index = rows[(size_t) row];
    // Checked against items as well, since a rescan can shorten items while rows is still the old
    // one.
    return index >= 0 && index < (int) items.size() ? &items[(size_t) index] : nullptr;
}

int PresetListModel::firstPresetRow() const
{
    for (int r = 0; r < (int) rows.size(); ++r)
        if (current(r) != nullptr)
            return r;
    return -1;
}

const Item* PresetListModel::current(int selectedRow) const
{
    const Item* item = itemAtRow(selectedRow);
    return item != nullptr && !item->isHeading ? item : nullptr;
}

int PresetListModel::rowOfLoaded(int currentProgram, const juce::String& userPresetName, const juce::String& packName) const
{
    for (int r = 0; r < (int) rows.size(); ++r)
    {
        const Item* item = itemAtRow(r);
        if (item == nullptr || item->isHeading)
            continue;
        // A user preset name takes precedence over currentProgram. Only visible rows are searched,
        // so a loaded preset that is filtered out gives -1.
        if (userPresetName.isNotEmpty())
        {
            if (item->kind == 1 && item->name == userPresetName && item->packName == packName)
                return r;
        }
        else if (item->kind == 0 && item->factoryIndex == currentProgram)
            return r;
    }
    return -1;
}

juce::String PresetListModel::countAnnouncement() const
{
    if (shownCount == 0)
        return "No presets match.";
    if (shownCount == 1)
        return "1 preset matches.";
    return juce::String(shownCount) + " presets match.";
}

juce::String PresetListModel::searchDescription() const
{
    return "Type to filter the list by name, category or tag. " + countAnnouncement();
}

juce::String PresetListModel::categoryCountText(int chip) const
{
    // Chip 0 is the empty choice for all categories and gets no count.
    if (chip > 0 && chip < categoryChoices.size() && categoryChoices[chip] == categoryFilter)
        return juce::String(shownCount);
    return {};
}

juce::String PresetListModel::favName(const Item& item)
{
    // The pack prefix keeps "Dusk/Lead" and an own "Lead" as separate favourites.
    return item.packName.isNotEmpty() ? item.packName + "/" + item.name : item.name;
}

bool PresetListModel::isFav(const Item& item) const
{
    return favourites.contains(Favourites::entry(item.kind == 1, favName(item)));
}

PresetListModel::FavouriteChange PresetListModel::toggleFavouriteRow(int row)
{
    FavouriteChange change;
    const Item* item = current(row);
    if (item == nullptr)
        return change;
    const juce::String name = item->name;
    const auto toggled = favourites.toggle(item->kind == 1, favName(*item));
    change.done = true;
    change.favourite = toggled.favourite;
    change.saved = toggled.saved;
    // Returning here leaves refilterNeeded false, so the row stays in view after a failed save.
    if (!toggled.saved)
    {
        change.lcdText = "FAVOURITES NOT SAVED";
        change.announcement = "Favourites could not be saved.";
        return change;
    }
    change.lcdText = (toggled.favourite ? "FAVOURITE " : "UNSTARRED ") + name;
    change.announcement = name + (toggled.favourite ? " is a favourite." : " is no longer a favourite.");
    // Only unstarring inside the favourites scope can take a row out of the view.
    change.refilterNeeded = scope == scopeFavs && !toggled.favourite;
    return change;
}
} // namespace vsbrowse

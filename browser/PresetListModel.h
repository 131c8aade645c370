#pragma once
#include "browser/Favourites.h"
#include <cstdint>
#include <vector>

namespace velt::factory
{
class Library;
}

namespace vsbrowse
{
// One entry of the preset list: a factory preset, an own preset, a pack heading or a pack preset.
struct Item
{
    std::uint8_t kind = 0; // 0 factory preset; 1 file-based (own preset, pack heading, pack preset)
    int factoryIndex = -1; // index in the factory library; -1 for every other entry
    juce::File file;       // an own or pack preset's file
    juce::String name;     // preset name, or the pack name for a heading
    juce::String category; // factory category; "User" for own presets and undescribed pack presets
    juce::String searchText; // lower-case text that search words are matched against
    juce::String packName;   // for a pack heading and its presets
    juce::String producer;   // a factory preset's producer; the pack's author for a pack and its presets
    bool isHeading = false;
    int headingIndex = -1; // for a pack preset, the index in items of its pack's heading
    juce::StringArray tags;
    int groupKey = 0; // factory: the category's place in the vocabulary; own 1000; packs 1001
};

// The model behind the preset drawer's list: every factory, own and pack preset, and the rows that
// the search text, category, tags, scope and favourites leave visible. The drawer owns one and does
// the showing: after refilter it selects the row refilter returns, updates its keys and chips from
// the texts below and starts its count announcement. Message thread.
class PresetListModel
{
public:
    enum Scope
    {
        scopeAll = 0,
        scopeFavs = 1,
        scopeUser = 2,
        scopeFactory = 3
    };

    // What starring or unstarring a row did, for the drawer to show and say.
    struct FavouriteChange
    {
        bool done = false;          // the row showed a preset
        bool favourite = false;     // the preset is a favourite now
        bool saved = false;         // the favourites file holds the change
        bool refilterNeeded = false; // the row leaves the Favs view: refilter keeping the selection
        juce::String lcdText;       // for the LCD
        juce::String announcement;  // for a screen reader
    };

    // The factory library the model lists; the process's own one by default.
    PresetListModel();
    explicit PresetListModel(const velt::factory::Library& library);

    // The model and the filter state.
    std::vector<Item> items;
    std::vector<int> rows;
    Favourites favourites;
    juce::StringArray categoryChoices; // "", then the vocabulary's categories except "Init"
    juce::StringArray tagChoices;      // the vocabulary's tags
    juce::String categoryFilter;       // empty: all categories
    std::vector<bool> tagOn;           // one per tagChoices entry
    int scope = scopeAll;
    juce::String search; // as typed
    bool modelBuilt = false;
    int factoryCount = 0;
    int shownCount = 0;  // preset rows (not headings) in the view
    int presetCount = 0; // items that are not headings

    // Builds the whole model: the factory part (sorted by category and name), then rescanUserItems.
    void buildItems();
    // Keeps the factory items and rebuilds the own and pack presets from the disk.
    void rescanUserItems();
    // Recomputes rows and shownCount. Given the row selected before (or -1), returns the row that now
    // shows the same entry, or -1 when none does.
    int refilter(int selectedRow = -1);

    const Item* itemAtRow(int row) const;
    // The item of a selected row; null for no selection, a row out of range or a heading.
    const Item* current(int selectedRow) const;
    // The row showing the preset the processor has loaded (its current factory program, or its
    // user preset and pack names), or -1.
    int rowOfLoaded(int currentProgram, const juce::String& userPresetName, const juce::String& packName) const;
    int getNumRows() const { return (int) rows.size(); }
    // The first row that shows a preset (a pack's heading may come first), or -1.
    int firstPresetRow() const;

    // "No presets match.", "1 preset matches." or "N presets match.".
    juce::String countAnnouncement() const;
    // The search field's accessible description, count included.
    juce::String searchDescription() const;
    // The count a category chip shows: shownCount on the chip of the active category, else empty.
    juce::String categoryCountText(int chip) const;

    // The favourite key: pack + "/" + name for a pack preset, else the name.
    static juce::String favName(const Item& item);
    bool isFav(const Item& item) const;
    // Stars or unstars the preset of a row (nothing for a heading or a row out of range).
    FavouriteChange toggleFavouriteRow(int row);

    // Lower case that does not depend on the C library's locale (accented Latin, Greek, Cyrillic).
    static juce::String lowerText(const juce::String& text);

private:
    const velt::factory::Library& library;
    // The entry a row shows, as refilter finds it again: kind and factory index or favourite key.
    struct Key
    {
        int kind = -1;
        juce::String key;
    };
    Key keyOf(const Item& item) const;
};
} // namespace vsbrowse

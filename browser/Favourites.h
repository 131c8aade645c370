#pragma once
#include <juce_core/juce_core.h>

namespace vsbrowse
{
// The starred presets, one entry per favourite in file order: "F " + name for a factory preset,
// "U " + name for an own preset, "U " + pack + "/" + name for a pack preset. Kept in
// "favourites.txt" beside the user preset folder, shared by every instance; every change reads the
// file first and writes it at once.
class Favourites : public juce::StringArray
{
public:
    // The file is read only up to this size; a larger one reads as unreadable (an empty list).
    static constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;
    // Longer than any entry a preset can give (a pack folder's name, "/" and a file name, each at
    // most 255 bytes): a line is cut to this many characters before it is cleaned.
    static constexpr int maxEntryLength = 1024;

    struct Toggle
    {
        bool favourite = false; // the entry is in the list now
        bool saved = false;     // the file holds the change
    };

    // The parent of the user preset folder, child "favourites.txt".
    static juce::File file();
    // ("U " when own, else "F ") + key.
    static juce::String entry(bool own, const juce::String& key);
    // A key with a line break (or another control character) would split into two entries.
    static bool storable(const juce::String& key);

    // Clears the list and reads the file (a missing or unreadable file, or anything but a regular
    // file, gives an empty list at once).
    void load();
    // Writes the list through a temporary file moved over the old one; false when that fails.
    bool save() const;

    // Adds the entry, or removes every copy of it. A key that cannot be stored, or a change the
    // file does not take, leaves the list as the file has it and reports saved false.
    Toggle toggle(bool own, const juce::String& key);
    // Removes every copy of the entry; false when the file could not be written.
    bool remove(bool own, const juce::String& key);
    // Renames the first entry for oldKey in place; without one nothing is written. False when the
    // new key cannot be stored or the file could not be written.
    bool rename(bool own, const juce::String& oldKey, const juce::String& newKey);

private:
    bool saveOrReload();
};
} // namespace vsbrowse

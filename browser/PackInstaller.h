#pragma once
#include "browser/PackJson.h"
#include "processor/OutsideFile.h"

// Producer packs: a ".murkpack" zip of preset files and a "pack.json" manifest, checked completely
// and installed as one folder under the packs folder, replacing an earlier install of the same name
// as a whole. Message thread.
namespace vspack
{
constexpr juce::int64 maxPackFileBytes = 20971520; // the archive file, and its presets together
constexpr juce::int64 maxEntryBytes = veltspire::outside::maxPresetFileBytes; // one entry, as recorded and as read
constexpr int maxPresets = 500;

struct InstallResult
{
    bool ok = false;
    juce::String name; // the installed pack's name and folder name; empty on refusal
    int count = 0;     // preset files written; 0 on refusal
    juce::String error; // on refusal, a text in the LCD character set; empty on success
};

// What a pack says about one of its presets: a vocabulary category (or empty) and vocabulary tags,
// without duplicates, in first-mention order.
struct PresetMeta
{
    juce::String category;
    juce::StringArray tags;
};

// The folder of installed producer packs: the user preset folder's child "Packs"
// (VeltspireProcessor::packsFolder). It is not created here and need not exist.
juce::File packsFolder();

// Checks the pack file and installs it; every preset's root element must have `stateTag` (compared
// ignoring case). A refusal leaves the packs folder as it was. The pack is staged in a folder
// ".incoming-<token>" beside the packs, synced to the disk, and swapped in; an install already there
// waits in ".old-<token>" until the new one is in. What an install cut short left behind is put
// right first (finishInterruptedInstalls).
InstallResult installPack(const juce::File& file, const juce::String& stateTag);

// Puts right what an install cut short (a killed host, a power cut) left in the packs folder: a
// complete staged copy takes its pack's place, a previous install whose pack is missing comes
// back, and the other leftovers are removed. Nothing happens while another install holds the packs
// folder (it does the same when it is done). The installed-packs listing calls it, so a pack shows
// again without another install.
void finishInterruptedInstalls();

// The manifest of a pack folder (installed, staged or previous), parsed; void when it is missing,
// not a regular file, larger than an entry may be, or not JSON.
juce::var readPackManifest(const juce::File& folder);

// The text upper-cased, with every character the LCD cannot draw replaced by "?".
juce::String lcdSafe(const juce::String& text);

// A pack or preset name made safe as a folder or file name directly inside its parent, or empty when
// none is left: control characters, a leading "~" or ".", names of dots only and device names give
// empty.
juce::String cleanName(const juce::String& text);

// One line of plain text of at most maxLength characters: control characters become blanks.
juce::String plainText(const juce::String& text, int maxLength);

// Reads the stream to its end into the block; false as soon as the data would pass `limit` bytes.
bool readLimited(juce::InputStream& stream, juce::int64 limit, juce::MemoryBlock& block);

// The vocabulary's own spelling of a word, matched ignoring case; empty when it is not there.
juce::String vocabularySpelling(const juce::StringArray& words, const juce::String& text);
} // namespace vspack

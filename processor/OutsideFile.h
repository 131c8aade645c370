#pragma once
#include <juce_core/juce_core.h>

// Reading a file that came from outside (a preset, a pack, its manifest, the favourites, a saved
// state). Only a regular file is opened: opening a FIFO waits for a writer, a device may act on
// being opened or never end (a link to /dev/zero). The file is checked before it is opened, opened
// without waiting, checked again on what was opened, and read with a cap, so that every such read
// answers at once and holds no more than the cap in memory. Links are followed.
namespace veltspire::outside
{
// A preset file, and so each file of a producer pack.
constexpr juce::int64 maxPresetFileBytes = 2097152;

enum class Status
{
    ok,
    missing,    // nothing of that name
    notRegular, // a folder, a FIFO, a device, a socket
    tooBig,     // more than the cap
    failed      // could not be opened or read, or grew while it was read
};

struct Contents
{
    Status status = Status::failed;
    juce::MemoryBlock bytes; // the whole file when status is ok, else empty

    bool ok() const { return status == Status::ok; }
};

// The bytes of the regular file `file` when it holds at most `maxBytes` bytes.
Contents readFile(const juce::File& file, juce::int64 maxBytes);

// The text from its first character that is not white space on, cut to at most `maxCharacters`
// characters: a name or a line from outside is cut to what can be kept before it is cleaned, so
// that cleaning it costs no more than a short one, however long it is.
juce::String leadingText(const juce::String& text, int maxCharacters);
} // namespace veltspire::outside

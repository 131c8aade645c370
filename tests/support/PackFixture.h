#pragma once
#include <juce_core/juce_core.h>
#include <map>
#include <string>
#include <vector>

// Building producer pack archives for the tests, well formed (through juce::ZipFile::Builder) or
// malformed byte by byte, and taking a whole folder's state to compare before and after.
namespace packtest
{
// One file of a pack: its name in the archive and its bytes.
struct Entry
{
    std::string name;
    std::string data;
};

// A preset file as the processor writes it.
std::string presetXml(const std::string& extra = {});

// A manifest: format 1, the name and author given, then `rest` (more members, "," separated).
std::string manifest(const std::string& name, const std::string& author = "Ann Author", const std::string& rest = {});

// Writes a well-formed archive (deflated entries) and returns its file.
juce::File writePack(const juce::File& file, const std::vector<Entry>& entries);

// An entry written by hand, with every field of its records under the test's control.
struct RawEntry
{
    std::string name;
    std::string data;
    bool deflate = false;
    long long recordedSize = -1;     // the uncompressed size in the records; -1: the true size
    juce::uint32 externalAttributes = 0;
    bool brokenLocalHeader = false;  // the local header's signature spoiled
    std::string stored {};           // when not empty, the bytes stored in place of the data
};
juce::File writeRawPack(const juce::File& file, const std::vector<RawEntry>& entries);

// A pack folder written by hand (as an install, or a kill in the middle of one, leaves it): the
// manifest when not empty, and a preset file of each name.
juce::File packFolder(const juce::File& folder, const juce::String& manifest, const juce::StringArray& files);

// Every file and folder below `folder` (hidden ones included) by relative path: sizes and contents.
std::map<juce::String, juce::String> folderState(const juce::File& folder);

// The names of the files directly inside a folder, sorted.
juce::StringArray childNames(const juce::File& folder);
} // namespace packtest

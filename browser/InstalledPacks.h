#pragma once
#include "browser/PackInstaller.h"

namespace vspack
{
// One installed producer pack as the preset browser lists it.
struct Pack
{
    juce::String name;   // the pack folder's name
    juce::String author; // "author" of its manifest, as text
    juce::String about;  // "about" of its manifest, as text (empty when missing)
    juce::File folder;
    juce::Array<juce::File> files; // its preset files, in natural name order
    juce::Array<PresetMeta> metas; // one per file: metas[i] describes files[i]
};

// The packs installed under packsFolder(), in natural name order; read from the disk at every
// call. Folders whose names begin with "." (installs in progress, or left behind) and folders
// without a readable manifest object are not packs. Categories and tags that the factory vocabulary
// does not know are dropped. Message thread.
juce::Array<Pack> installedPacks();
} // namespace vspack

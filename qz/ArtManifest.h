#pragma once
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <vector>

namespace qz
{

// The layered JSON description of an art set: rectangles of the pieces, filmstrip frame counts,
// the glyph order, knob angles and the design size. Newer layers win key by key.
class ArtManifest
{
public:
    // Parses the bytes as one JSON object and appends it as the newest layer; anything that is not
    // an object is skipped silently.
    void addLayer(const void* data, int size);

    // The value at a dotted path from the newest layer that holds a non-null value there, or void.
    juce::var lookup(const juce::String& key) const;

    juce::Rectangle<float> rect(const juce::String& name, juce::Rectangle<float> fallback) const;
    bool hasRect(const juce::String& name) const;
    int frames(const juce::String& artName, int fallback) const;
    juce::String glyphOrder(const juce::String& fallback) const;
    juce::Range<float> knobAngles(juce::Range<float> fallback) const;
    juce::Point<int> designSize(juce::Point<int> fallback) const;

    std::vector<juce::var> layers; // oldest first
};

} // namespace qz

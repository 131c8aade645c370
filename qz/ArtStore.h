#pragma once
#include "qz/ArtManifest.h"
#include <juce_graphics/juce_graphics.h>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace qz
{

// One set of embedded art: the resource identifiers, their count and the data lookup.
struct ArtSource
{
    using Lookup = const char* (*)(const char* identifier, int& size);

    const char* const* names = nullptr; // also the key under which the cache keeps the store
    int32_t count = 0;
    Lookup lookup = nullptr;
};

// One piece of art at up to three pixel densities (@1x, @2x, @3x), decoded lazily per density.
class ArtImage
{
public:
    struct Slot
    {
        const void* data = nullptr; // PNG bytes, not owned
        int32_t size = 0;
        mutable juce::Image decoded; // filled by the first draw at this density
    };

    void addResource(int scale, const void* data, int size);

    const juce::Image& forScale(float pixelScale) const;
    int scaleFor(float pixelScale) const;
    juce::Point<int> designSize() const;

    bool draw(juce::Graphics& g, juce::Rectangle<float> area, float pixelScale,
              juce::RectanglePlacement placement) const;
    bool drawFrame(juce::Graphics& g, juce::Rectangle<float> area, float pixelScale, int frame, int frameCount) const;
    bool drawRotated(juce::Graphics& g, juce::Rectangle<float> area, float pixelScale, float angle) const;

    const juce::Image& decode(int scale) const;
    juce::Image decodeCopy(int scale) const;
    void adoptDecoded(int scale, juce::Image image) const;
    int64_t releaseDecoded() const;

    Slot slots[4]; // indexed by scale; slot 0 is never used
    int32_t maxScale = 0;
};

struct Skin;

// Every piece of art and the manifest of one art source.
class ArtStore
{
public:
    explicit ArtStore(const ArtSource& source);

    const ArtImage* find(const juce::String& name) const;
    Skin makeSkin() const;
    int64_t releaseDecoded() const;

    std::map<std::string, std::unique_ptr<ArtImage>> images;
    ArtManifest manifest;
};

// One store per art source for the whole process; shared by the editors through
// juce::SharedResourcePointer, so it lives from the first editor to the last.
class ArtStoreCache
{
public:
    ArtStore& forSource(const ArtSource& source);

    juce::CriticalSection lock;
    std::map<const void*, std::unique_ptr<ArtStore>> stores;
};

// What an editor draws through: the kit's standard pieces, a copy of the manifest, the store
// and the editor's UI scale.
struct Skin
{
    const ArtImage* knob = nullptr;
    const ArtImage* toggle = nullptr;
    const ArtImage* button = nullptr;
    const ArtImage* lamp = nullptr;
    const ArtImage* bezel = nullptr;
    const ArtImage* glyphs = nullptr;
    const ArtImage* panel = nullptr;
    const ArtImage* lettering = nullptr;
    const ArtImage* selector = nullptr;
    ArtManifest manifest;
    const ArtStore* store = nullptr;
    float scale = 1.0f;

    const ArtImage* art(const juce::String& name) const;
    float pixelScale(juce::Graphics& g) const;
};

} // namespace qz

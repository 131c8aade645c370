#pragma once
#include "qz/ArtManifest.h"
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
    // As `draw`, for a context whose origin lies on the pixel grid (a component with no transform
    // on it or above it, see onPixelGrid): the art resampled for this placement is kept, and later
    // paints copy its pixels instead of resampling the art again.
    bool drawOnGrid(juce::Graphics& g, juce::Rectangle<float> area, float pixelScale,
                    juce::RectanglePlacement placement, float opacity) const;
    bool drawFrame(juce::Graphics& g, juce::Rectangle<float> area, float pixelScale, int frame, int frameCount) const;
    bool drawRotated(juce::Graphics& g, juce::Rectangle<float> area, float pixelScale, float angle) const;
    // As `drawRotated`, for a context whose origin lies on the pixel grid (see onPixelGrid), from
    // the kept turns (`turnOnGrid`): every draw at one size and place within a pixel shares them (a
    // row of knobs with one cap). The step turns the art's rim by half a pixel and the centre keeps
    // its place to a quarter of a pixel, so no pixel of the art lies more than a quarter of a pixel
    // from where the exact angle and place would put it.
    // `step`, when given, is set to the angle step of the turn drawn (0 when it was not kept).
    bool drawTurnedOnGrid(juce::Graphics& g, juce::Rectangle<float> area, float pixelScale, float angle,
                          float* step = nullptr) const;


    const juce::Image& decode(int scale) const;
    juce::Image decodeCopy(int scale) const;
    void adoptDecoded(int scale, juce::Image image) const;
    int64_t releaseDecoded() const;

    // Covers a whole-pixel rectangle with the art stretched over it, at full opacity, on the pixel
    // grid (as `drawOnGrid`). For a backdrop such as the panel.
    bool fill(juce::Graphics& g, juce::Rectangle<int> area, float pixelScale) const;

    Slot slots[4]; // indexed by scale; slot 0 is never used
    int32_t maxScale = 0;

    // The art as drawn at placements that are not whole-pixel copies, resampled onto the pixel
    // grid as it is first needed, strip by strip, so that later paints copy its pixels instead of
    // resampling the art: the art pixels' transform to the context's pixels less the whole pixels,
    // the result, and which of its strips of `stripRows` lines are made.
    struct Placed
    {
        int scale = 0;
        juce::AffineTransform rest;
        juce::Image image;
        std::vector<bool> made;
        uint32_t used = 0;
    };
    static constexpr size_t placedKept = 4;
    static constexpr int stripRows = 32;
    mutable std::vector<Placed> placed;
    mutable uint32_t placedClock = 0;

    // The art placed by `transform` (from its pixels at `pixelScale` to those of a context whose
    // origin lies on the pixel grid, less the whole pixel `pixel`): a turn, kept. It is made once,
    // when that transform is first met, and later calls with the same transform and scale find it,
    // whatever the whole pixel: callers that turn the art to a few angles about a few places share
    // it. Cut to its visible pixels, with where they lie in bands of rows (for repainting only
    // those). Null when there is nothing to draw. `at` is the pixel of the turn's top left.
    struct Turn
    {
        juce::Image image;
        juce::Point<int> offset; // its top left from `pixel`
        juce::RectangleList<int> shape; // its visible pixels by bands of rows, on the image
        uint32_t used = 0;
    };
    const Turn* turnOnGrid(float pixelScale, const juce::AffineTransform& transform, juce::Point<int> pixel,
                           juce::Point<int>& at) const;

    // The kept turns. All art of the process keeps at most `turnedBytesKept` of them, the turn drawn
    // least lately giving way first. A copy of the art keeps none of them.
    struct TurnKey
    {
        int scale = 0;
        float m[6] {};
        bool operator<(const TurnKey& o) const;
    };
    class TurnSets
    {
    public:
        TurnSets() = default;
        TurnSets(const TurnSets&) {}
        TurnSets& operator=(const TurnSets&);
        ~TurnSets();
        // Gives up every turn; returns their bytes.
        int64_t clear();
        int64_t bytes() const { return held; }
        size_t size() const { return turns.size(); }

        Turn* find(const TurnKey& key);
        // Keeps a turn, after making room for it in the art of the process.
        Turn& keep(const TurnKey& key, Turn turn);

    private:
        friend struct TurnLedger;
        std::map<TurnKey, Turn> turns;
        int64_t held = 0;
    };
    static constexpr int64_t turnedBytesKept = 24 << 20;
    mutable TurnSets turned;
    // The turned art of all art of the process, in bytes.
    static int64_t turnedBytes();

private:
    // The copy for the art at that transform (art pixels to the context's pixels) and the whole
    // pixel of its top left, nothing made in it yet when none was kept (the least used of
    // `placedKept` gives way).
    Placed& placedFor(int scale, const juce::Image& source, const juce::AffineTransform& device,
                      juce::Point<int>& at) const;
};

// Whether a component paints with its origin on the pixel grid: neither it nor a parent has a
// transform.
bool onPixelGrid(const juce::Component& component);

struct Skin;

// Draws the image with the transform, as juce::Graphics::drawImageTransformed does, but only the
// part of it that the graphics' clip can show: the software renderer's cost of a scaled or turned
// image follows the whole image, however small the clip.
void drawVisiblePart(juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform);

// Copies the image with its top left at a whole pixel of a context whose origin lies on the pixel
// grid (`at` in the context's pixels: its units times its pixel scale), at that opacity; only the
// part under the clip, in strips of a few lines, so that a clip of many small rectangles costs
// the renderer no more than the pixels it copies.
void copyOnGrid(juce::Graphics& g, const juce::Image& image, juce::Point<int> at, float opacity);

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

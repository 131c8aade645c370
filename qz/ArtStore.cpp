#include "qz/ArtStore.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <png.h>

namespace qz
{

namespace
{
bool isScaleDigit(juce::juce_wchar c) { return c >= '1' && c <= '3'; }

// Art larger than this in either direction is refused rather than allocated.
constexpr png_uint_32 maxArtSide = 16384;

// Decodes PNG bytes into a premultiplied ARGB image (RGB when every pixel is opaque), or a null image when they do not decode.
// JUCE's own PNG reader cannot recover from a libpng error (it ends the process), so PNG data
// goes through libpng's simplified reader, which reports failures as return values.
juce::Image decodePng(const void* data, size_t size)
{
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, data, size) == 0)
        return {};
    if (png.width == 0 || png.height == 0 || png.width > maxArtSide || png.height > maxArtSide)
    {
        png_image_free(&png);
        return {};
    }

    // The bytes of JUCE's ARGB pixels in memory are B, G, R, A on a little-endian machine.
    png.format = PNG_FORMAT_BGRA;
    juce::Image image(juce::Image::ARGB, static_cast<int>(png.width), static_cast<int>(png.height), false);
    bool ok = false, opaque = true;
    {
        juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        ok = pixels.pixelStride == 4
             && png_image_finish_read(&png, nullptr, pixels.data, static_cast<png_int_32>(pixels.lineStride), nullptr) != 0;
        if (ok)
            for (int y = 0; y < pixels.height; ++y)
            {
                auto* row = reinterpret_cast<juce::PixelARGB*>(pixels.getLinePointer(y));
                for (int x = 0; x < pixels.width; ++x)
                {
                    opaque = opaque && row[x].getAlpha() == 0xff;
                    row[x].premultiply();
                }
            }
    }
    png_image_free(&png);
    if (!ok)
        return {};
    // Art without a single see-through pixel (the full-face panel) is kept without its alpha
    // channel: drawn into the window it is then copied rather than blended, pixel by pixel.
    return opaque ? image.convertedToFormat(juce::Image::RGB) : image;
}

// Every decode of art data goes through here.
juce::Image decodeArt(const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    // Art is PNG only; data of any other kind (which JUCE's readers might take for a JPEG or a
    // GIF and fail on just as badly) stays undecoded.
    return decodePng(data, static_cast<size_t>(size));
}
} // namespace

// Splits a resource identifier such as "capAmp2x_png" into art name, scale and lower-case extension.
static bool splitResourceName(const juce::String& identifier, juce::String& name, int& scale, juce::String& extension)
{
    const int underscore = identifier.lastIndexOfChar('_');
    if (underscore <= 0)
        return false;

    const auto ext = identifier.substring(underscore + 1).toLowerCase();
    auto base = identifier.substring(0, underscore);
    int s = 1;
    const int n = base.length();
    if (n >= 3 && base[n - 3] == '_' && isScaleDigit(base[n - 2]) && base[n - 1] == 'x')
    {
        s = static_cast<int>(base[n - 2] - '0');
        base = base.dropLastCharacters(3);
    }
    else if (n > 2 && isScaleDigit(base[n - 2]) && base[n - 1] == 'x')
    {
        s = static_cast<int>(base[n - 2] - '0');
        base = base.dropLastCharacters(2);
    }
    if (base.isEmpty())
        return false;
    name = base;
    scale = s;
    extension = ext;
    return true;
}

// ---------------------------------------------------------------------------------------------
// ArtImage

void ArtImage::addResource(int scale, const void* data, int size)
{
    if (scale < 1 || scale > 3 || data == nullptr || size <= 0)
        return;
    slots[scale].data = data;
    slots[scale].size = size;
    if (scale > maxScale)
        maxScale = scale;
}

int ArtImage::scaleFor(float pixelScale) const
{
    if (maxScale == 0)
        return 0;
    // Whole numbers up to 0.001 below the pixel scale still count as that number. The ceiling is
    // limited before it becomes an int, so a huge or NaN pixel scale cannot overflow the conversion.
    const float ceiling = std::ceil(pixelScale - 0.001f);
    const int wanted = ceiling >= 3.0f ? 3 : (ceiling >= 2.0f ? 2 : (ceiling >= 1.0f ? 1 : 0));
    const int first = juce::jlimit(1, 3, wanted);
    int order[3] = { first, 0, 0 };
    if (wanted >= 3)
    {
        order[1] = 2;
        order[2] = 1;
    }
    else if (wanted == 2)
    {
        order[1] = 3;
        order[2] = 1;
    }
    else
    {
        order[1] = 2;
        order[2] = 3;
    }
    for (int s : order)
        if (slots[s].data != nullptr)
            return s;
    return 0;
}

const juce::Image& ArtImage::forScale(float pixelScale) const
{
    static const juce::Image none;
    const int s = scaleFor(pixelScale);
    if (s == 0)
        return none;
    return decode(s);
}

const juce::Image& ArtImage::decode(int scale) const
{
    auto& slot = slots[scale];
    if (slot.decoded.isNull() && slot.data != nullptr)
        slot.decoded = decodeArt(slot.data, slot.size);
    return slot.decoded;
}

juce::Image ArtImage::decodeCopy(int scale) const
{
    if (scale < 1 || scale > 3 || slots[scale].data == nullptr)
        return {};
    return decodeArt(slots[scale].data, slots[scale].size);
}

void ArtImage::adoptDecoded(int scale, juce::Image image) const
{
    if (scale < 1 || scale > 3 || !slots[scale].decoded.isNull() || !image.isValid())
        return;
    slots[scale].decoded = std::move(image);
}

int64_t ArtImage::releaseDecoded() const
{
    int64_t bytes = 0;
    for (auto& slot : slots)
    {
        if (slot.decoded.isValid())
            bytes += static_cast<int64_t>(slot.decoded.getWidth()) * slot.decoded.getHeight() * 4;
        slot.decoded = juce::Image();
    }
    for (const auto& p : placed)
        bytes += static_cast<int64_t>(p.image.getWidth()) * p.image.getHeight() * 4;
    placed.clear();
    bytes += turned.clear();
    return bytes;
}

juce::Point<int> ArtImage::designSize() const
{
    if (maxScale == 0)
        return {};
    const auto& image = decode(maxScale);
    if (!image.isValid())
        return {};
    return { image.getWidth() / maxScale, image.getHeight() / maxScale };
}

void drawVisiblePart(juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform)
{
    if (g.isClipEmpty())
        return;
    const auto whole = image.getBounds();
    // Resampling reads a pixel or two round each one it fills: the part keeps a margin, so that
    // every pixel inside the clip comes out as from the whole image.
    constexpr float margin = 4.0f;
    const auto needed = g.getClipBounds()
                            .toFloat()
                            .transformedBy(transform.inverted())
                            .expanded(margin)
                            .getSmallestIntegerContainer()
                            .getIntersection(whole);
    if (needed.isEmpty())
        return;
    if (needed == whole)
        g.drawImageTransformed(image, transform, false);
    else
        g.drawImageTransformed(image.getClippedImage(needed),
                               juce::AffineTransform::translation((float) needed.getX(), (float) needed.getY())
                                   .followedBy(transform),
                               false);
}

void copyOnGrid(juce::Graphics& g, const juce::Image& image, juce::Point<int> at, float opacity)
{
    if (!image.isValid() || g.isClipEmpty())
        return;
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!(physical > 0.0f))
        return;
    // The part of the image under the clip, in strips of a few lines: each strip is cut to the
    // clip's shape on its own lines only (the renderer cuts a drawn image to the clip line by line,
    // with every rectangle of the clip, over the image's whole height).
    const auto clip = (g.getClipBounds().toFloat() * physical).getSmallestIntegerContainer().expanded(1);
    const auto part = (juce::Rectangle<int>(at.x, at.y, image.getWidth(), image.getHeight()).getIntersection(clip))
                      - at;
    if (part.isEmpty())
        return;
    // A 64th of a pixel past the whole pixel, so that rounding errors in the pixel scale keep the
    // renderer on its copying path.
    constexpr float nudge = 1.0f / 64.0f;
    constexpr int rows = 32;
    juce::Graphics::ScopedSaveState state(g);
    g.setOpacity(opacity);
    for (int y = part.getY(); y < part.getBottom(); y += rows)
    {
        const juce::Rectangle<int> strip(part.getX(), y, part.getWidth(), juce::jmin(rows, part.getBottom() - y));
        if (!g.clipRegionIntersects(((strip + at).toFloat() / physical).getSmallestIntegerContainer()))
            continue;
        g.drawImageTransformed(image.getClippedImage(strip),
                               juce::AffineTransform::translation((float) (at.x + strip.getX()) + nudge,
                                                                  (float) (at.y + strip.getY()) + nudge)
                                   .scaled(1.0f / physical),
                               false);
    }
}

namespace
{
// Whether the renderer copies an image at this transform pixel for pixel (it does for a move by
// less than an eighth of a pixel past the whole pixel grid); the whole pixel it copies to.
bool copiesAt(const juce::AffineTransform& t, juce::Point<int>& at)
{
    if (!(t.mat00 == 1.0f && t.mat11 == 1.0f && t.mat01 == 0.0f && t.mat10 == 0.0f))
        return false;
    at = { (int) std::floor(t.mat02), (int) std::floor(t.mat12) };
    return t.mat02 - (float) at.x < 0.125f && t.mat12 - (float) at.y < 0.125f;
}
} // namespace

ArtImage::Placed& ArtImage::placedFor(int scale, const juce::Image& source, const juce::AffineTransform& device,
                                     juce::Point<int>& at) const
{
    const auto bounds = source.getBounds().toFloat().transformedBy(device);
    const auto whole = bounds.getSmallestIntegerContainer();
    at = whole.getPosition();
    const auto rest = device.translated((float) -whole.getX(), (float) -whole.getY());
    ++placedClock;
    for (auto& p : placed)
        if (p.scale == scale && p.rest == rest && p.image.isValid())
        {
            p.used = placedClock;
            return p;
        }
    if (placed.size() >= placedKept)
        placed.erase(std::min_element(placed.begin(), placed.end(),
                                      [](const Placed& a, const Placed& b) { return a.used < b.used; }));
    const bool covers = !source.hasAlphaChannel() && whole.toFloat() == bounds;
    Placed p;
    p.scale = scale;
    p.rest = rest;
    p.image = juce::Image(covers ? juce::Image::RGB : juce::Image::ARGB, juce::jmax(1, whole.getWidth()),
                          juce::jmax(1, whole.getHeight()), true);
    p.made.assign((size_t) ((p.image.getHeight() + stripRows - 1) / stripRows), false);
    p.used = placedClock;
    placed.push_back(std::move(p));
    return placed.back();
}

bool ArtImage::draw(juce::Graphics& g, juce::Rectangle<float> area, float pixelScale,
                    juce::RectanglePlacement placement) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return false;
    const auto& image = forScale(pixelScale);
    if (image.isNull())
        return false;
    drawVisiblePart(g, image, placement.getTransformToFit(image.getBounds().toFloat(), area));
    return true;
}

bool ArtImage::drawOnGrid(juce::Graphics& g, juce::Rectangle<float> area, float pixelScale,
                          juce::RectanglePlacement placement, float opacity) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return false;
    const auto& image = forScale(pixelScale);
    if (image.isNull())
        return false;
    // The grid's pixels are the context's units times its pixel scale.
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto device = placement.getTransformToFit(image.getBounds().toFloat(), area).scaled(physical);
    juce::Point<int> at;
    if (copiesAt(device, at))
    {
        copyOnGrid(g, image, at, opacity);
        return true;
    }
    if (!(physical > 0.0f) || g.isClipEmpty())
        return true;
    // The strips of the copy that the clip meets, each resampled the first time (as the renderer
    // would resample it in place: the same fractions of a pixel), then copied.
    auto& copy = placedFor(scaleFor(pixelScale), image, device, at);
    if (physical != 1.0f)
    {
        // Strips do not fall on whole units here: the copy is made whole at once.
        if (std::find(copy.made.begin(), copy.made.end(), false) != copy.made.end())
        {
            juce::Graphics ig(copy.image);
            ig.drawImageTransformed(image, copy.rest, false);
            std::fill(copy.made.begin(), copy.made.end(), true);
        }
        copyOnGrid(g, copy.image, at, opacity);
        return true;
    }
    for (int strip = 0; strip < (int) copy.made.size(); ++strip)
    {
        const juce::Rectangle<int> rows(0, strip * stripRows, copy.image.getWidth(),
                                        juce::jmin(stripRows, copy.image.getHeight() - strip * stripRows));
        if (!g.clipRegionIntersects(rows + at))
            continue;
        if (!copy.made[(size_t) strip])
        {
            juce::Graphics ig(copy.image);
            ig.reduceClipRegion(rows);
            drawVisiblePart(ig, image, copy.rest);
            copy.made[(size_t) strip] = true;
        }
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(rows + at);
        copyOnGrid(g, copy.image, at, opacity);
    }
    return true;
}

bool ArtImage::fill(juce::Graphics& g, juce::Rectangle<int> area, float pixelScale) const
{
    return drawOnGrid(g, area.toFloat(), pixelScale, juce::RectanglePlacement::stretchToFit, 1.0f);
}

bool ArtImage::drawFrame(juce::Graphics& g, juce::Rectangle<float> area, float pixelScale, int frame,
                         int frameCount) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || frameCount <= 0)
        return false;
    const auto& image = forScale(pixelScale);
    if (image.isNull())
        return false;
    const int cell = image.getWidth() / frameCount;
    if (cell <= 0)
        return false;
    const int x = frame < 0 ? 0 : cell * juce::jmin(frame, frameCount - 1);
    g.drawImage(image.getClippedImage({ x, 0, cell, image.getHeight() }), area,
                juce::RectanglePlacement::stretchToFit, false);
    return true;
}

bool ArtImage::drawRotated(juce::Graphics& g, juce::Rectangle<float> area, float pixelScale, float angle) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return false;
    const auto& image = forScale(pixelScale);
    if (image.isNull() || image.getWidth() <= 0)
        return false;
    const float w = static_cast<float>(image.getWidth());
    const float h = static_cast<float>(image.getHeight());
    const float k = area.getWidth() / w;
    const auto transform = juce::AffineTransform::translation(-w / 2.0f, -h / 2.0f)
                               .scaled(k)
                               .rotated(angle)
                               .translated(area.getX() + area.getWidth() / 2.0f, area.getY() + area.getHeight() / 2.0f);
    juce::Graphics::ScopedSaveState state(g);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImageTransformed(image, transform, false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Turned art kept for the pixel grid

// Every art image of the process that keeps turns, with their bytes together: a new turn that
// would pass the bound takes the place of the turn drawn least lately, in whatever art it is.
// Main thread only, as all painting.
struct TurnLedger
{
    std::vector<ArtImage::TurnSets*> holders;
    int64_t bytes = 0;
    uint32_t clock = 0;

    static TurnLedger& get()
    {
        // Never destroyed: art kept by objects of static duration may still go after it would.
        static TurnLedger* const ledger = new TurnLedger;
        return *ledger;
    }

    void dropOldest()
    {
        ArtImage::TurnSets* holder = nullptr;
        std::map<ArtImage::TurnKey, ArtImage::Turn>::iterator oldest;
        for (auto* h : holders)
            for (auto it = h->turns.begin(); it != h->turns.end(); ++it)
                if (holder == nullptr || it->second.used < oldest->second.used)
                {
                    holder = h;
                    oldest = it;
                }
        if (holder == nullptr)
            return;
        const int64_t b = bytesOf(oldest->second.image);
        holder->turns.erase(oldest);
        holder->held -= b;
        bytes -= b;
    }

    static int64_t bytesOf(const juce::Image& image) { return (int64_t) image.getWidth() * image.getHeight() * 4; }
};

ArtImage::TurnSets& ArtImage::TurnSets::operator=(const TurnSets&)
{
    clear();
    return *this;
}

ArtImage::TurnSets::~TurnSets()
{
    clear();
    auto& holders = TurnLedger::get().holders;
    holders.erase(std::remove(holders.begin(), holders.end(), this), holders.end());
}

int64_t ArtImage::TurnSets::clear()
{
    const int64_t b = held;
    TurnLedger::get().bytes -= held;
    held = 0;
    turns.clear();
    return b;
}

bool ArtImage::TurnKey::operator<(const TurnKey& o) const
{
    if (scale != o.scale)
        return scale < o.scale;
    for (int i = 0; i < 6; ++i)
        if (m[i] != o.m[i])
            return m[i] < o.m[i];
    return false;
}

ArtImage::Turn* ArtImage::TurnSets::find(const TurnKey& key)
{
    const auto found = turns.find(key);
    return found != turns.end() ? &found->second : nullptr;
}

ArtImage::Turn& ArtImage::TurnSets::keep(const TurnKey& key, Turn turn)
{
    auto& ledger = TurnLedger::get();
    if (std::find(ledger.holders.begin(), ledger.holders.end(), this) == ledger.holders.end())
        ledger.holders.push_back(this);
    const int64_t b = TurnLedger::bytesOf(turn.image);
    while (ledger.bytes > 0 && ledger.bytes + b > turnedBytesKept)
    {
        const int64_t before = ledger.bytes;
        ledger.dropOldest();
        if (ledger.bytes == before)
            break;
    }
    turn.used = ++ledger.clock;
    held += b;
    ledger.bytes += b;
    auto& kept = turns[key];
    kept = std::move(turn);
    return kept;
}

int64_t ArtImage::turnedBytes() { return TurnLedger::get().bytes; }

namespace
{
// The visible pixels of an image by bands of rows: per band, the columns from the first to the
// last pixel that is not clear.
juce::RectangleList<int> visibleBands(const juce::Image& image, int rows)
{
    juce::RectangleList<int> bands;
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int top = 0; top < pixels.height; top += rows)
    {
        const int bottom = juce::jmin(pixels.height, top + rows);
        int left = pixels.width, right = -1;
        for (int y = top; y < bottom; ++y)
        {
            const auto* row = reinterpret_cast<const juce::PixelARGB*>(pixels.getLinePointer(y));
            for (int x = 0; x < left; ++x)
                if (row[x].getAlpha() != 0)
                {
                    left = x;
                    break;
                }
            for (int x = pixels.width - 1; x > right; --x)
                if (row[x].getAlpha() != 0)
                {
                    right = x;
                    break;
                }
        }
        if (right >= left)
            bands.addWithoutMerging({ left, top, right - left + 1, bottom - top });
    }
    return bands;
}

} // namespace

const ArtImage::Turn* ArtImage::turnOnGrid(float pixelScale, const juce::AffineTransform& transform,
                                           juce::Point<int> pixel, juce::Point<int>& at) const
{
    const auto& image = forScale(pixelScale);
    if (image.isNull() || image.getWidth() <= 0 || image.getHeight() <= 0 || transform.isSingularity())
        return nullptr;
    const auto reach = image.getBounds().toFloat().transformedBy(transform);
    constexpr float limit = 1.0e6f;
    if (!(std::abs(reach.getX()) < limit && std::abs(reach.getY()) < limit && reach.getWidth() < limit
          && reach.getHeight() < limit))
        return nullptr;
    TurnKey key;
    key.scale = scaleFor(pixelScale);
    const float m[6] = { transform.mat00, transform.mat01, transform.mat02,
                         transform.mat10, transform.mat11, transform.mat12 };
    std::copy(m, m + 6, key.m);
    auto* turn = turned.find(key);
    if (turn == nullptr)
    {
        const auto whole = reach.getSmallestIntegerContainer();
        juce::Image made(juce::Image::ARGB, juce::jmax(1, whole.getWidth()), juce::jmax(1, whole.getHeight()), true);
        {
            juce::Graphics mg(made);
            mg.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            mg.drawImageTransformed(image, transform.translated((float) -whole.getX(), (float) -whole.getY()), false);
        }
        // Cut to the pixels that show.
        constexpr int bandRows = 32;
        auto bands = visibleBands(made, bandRows);
        const auto shows = bands.getBounds();
        Turn fresh;
        if (!shows.isEmpty())
        {
            fresh.image = shows == made.getBounds() ? made : made.getClippedImage(shows).createCopy();
            bands.offsetAll(-shows.getX(), -shows.getY());
            fresh.shape = std::move(bands);
        }
        fresh.offset = whole.getPosition() + shows.getPosition();
        turn = &turned.keep(key, std::move(fresh));
    }
    turn->used = ++TurnLedger::get().clock;
    at = pixel + turn->offset;
    return turn;
}

bool ArtImage::drawTurnedOnGrid(juce::Graphics& g, juce::Rectangle<float> area, float pixelScale, float angle,
                                float* stepUsed) const
{
    if (stepUsed != nullptr)
        *stepUsed = 0.0f;
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return false;
    const auto& image = forScale(pixelScale);
    if (image.isNull() || image.getWidth() <= 0)
        return false;
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!(physical > 0.0f))
        return drawRotated(g, area, pixelScale, angle);
    if (g.isClipEmpty())
        return true;
    // Turned as `drawRotated` turns it, about the area's centre and as wide as the area; the centre
    // to a quarter of a pixel, the angle to the step that turns the rim by half a pixel.
    const float w = (float) image.getWidth(), h = (float) image.getHeight();
    const float k = area.getWidth() * physical / w;
    const auto centre = area.getCentre() * physical;
    const float step = 1.0f / juce::jmax(1.0f, w * k);
    if (!(std::abs(centre.x) < 1.0e6f && std::abs(centre.y) < 1.0e6f && std::abs(angle / step) < 1.0e6f))
        return drawRotated(g, area, pixelScale, angle);
    const juce::Point<int> pixel { (int) std::floor(centre.x), (int) std::floor(centre.y) };
    const auto place = (((centre - pixel.toFloat()) * 4.0f).roundToInt()).toFloat() / 4.0f;
    const auto transform = juce::AffineTransform::translation(-w / 2.0f, -h / 2.0f)
                               .scaled(k)
                               .rotated(std::round(angle / step) * step)
                               .translated(place.x, place.y);
    juce::Point<int> at;
    const auto* turn = turnOnGrid(pixelScale, transform, pixel, at);
    if (turn == nullptr)
        return drawRotated(g, area, pixelScale, angle);
    if (turn->image.isValid())
        copyOnGrid(g, turn->image, at, 1.0f);
    if (stepUsed != nullptr)
        *stepUsed = step;
    return true;
}

bool onPixelGrid(const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (c->isTransformed())
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// ArtStore

ArtStore::ArtStore(const ArtSource& source)
{
    if (source.names == nullptr || source.count <= 0 || source.lookup == nullptr)
        return;

    // The manifest layers: "common" first, then "art", whatever the order of the list.
    for (const char* layerName : { "common", "art" })
    {
        for (int i = 0; i < source.count; ++i)
        {
            if (source.names[i] == nullptr)
                continue;
            juce::String name, extension;
            int scale = 0;
            if (!splitResourceName(juce::String::fromUTF8(source.names[i]), name, scale, extension))
                continue;
            if (extension != "json" || name != layerName)
                continue;
            int size = 0;
            if (const char* data = source.lookup(source.names[i], size))
                manifest.addLayer(data, size);
        }
    }

    for (int i = 0; i < source.count; ++i)
    {
        if (source.names[i] == nullptr)
            continue;
        juce::String name, extension;
        int scale = 0;
        if (!splitResourceName(juce::String::fromUTF8(source.names[i]), name, scale, extension) || extension != "png")
            continue;
        int size = 0;
        const char* data = source.lookup(source.names[i], size);
        if (data == nullptr || size <= 0)
            continue;
        auto& image = images[name.toStdString()];
        if (image == nullptr)
            image = std::make_unique<ArtImage>();
        image->addResource(scale, data, size);
    }
}

const ArtImage* ArtStore::find(const juce::String& name) const
{
    const auto it = images.find(name.toStdString());
    if (it == images.end() || it->second == nullptr || it->second->maxScale == 0)
        return nullptr;
    return it->second.get();
}

Skin ArtStore::makeSkin() const
{
    Skin skin;
    skin.knob = find("knob");
    skin.toggle = find("toggle");
    skin.button = find("button");
    skin.lamp = find("lamp");
    skin.bezel = find("bezel");
    skin.glyphs = find("glyphs");
    skin.panel = find("panel");
    skin.lettering = find("lettering");
    skin.selector = find("selector");
    skin.manifest = manifest;
    skin.store = this;
    skin.scale = 1.0f;
    return skin;
}

int64_t ArtStore::releaseDecoded() const
{
    int64_t bytes = 0;
    for (const auto& entry : images)
        if (entry.second != nullptr)
            bytes += entry.second->releaseDecoded();
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// ArtStoreCache and Skin

ArtStore& ArtStoreCache::forSource(const ArtSource& source)
{
    const juce::ScopedLock hold(lock);
    const void* key = static_cast<const void*>(source.names);
    auto& store = stores[key];
    if (store == nullptr)
        store = std::make_unique<ArtStore>(source);
    return *store;
}

const ArtImage* Skin::art(const juce::String& name) const
{
    return store != nullptr ? store->find(name) : nullptr;
}

float Skin::pixelScale(juce::Graphics& g) const
{
    return g.getInternalContext().getPhysicalPixelScaleFactor() * scale;
}

} // namespace qz

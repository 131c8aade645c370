#include "qz/ArtStore.h"
#include <cmath>
#include <cstring>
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

bool ArtImage::draw(juce::Graphics& g, juce::Rectangle<float> area, float pixelScale,
                    juce::RectanglePlacement placement) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return false;
    const auto& image = forScale(pixelScale);
    if (image.isNull())
        return false;
    g.drawImage(image, area, placement, false);
    return true;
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

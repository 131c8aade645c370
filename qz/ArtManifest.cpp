/*
 * Answers layout and artwork queries from a stack of JSON objects. addLayer() appends parsed
 * objects, and lookup() follows a dotted key through them from the newest to the oldest, so a
 * later layer need hold only what it changes. The typed getters build a key, ask lookup() and
 * return the caller's fallback when no layer has a value.
 */
#include "qz/ArtManifest.h"

namespace qz
{

namespace
{
bool isRectValue(const juce::var& v)
{
    const auto* array = v.getArray();
    // Elements past the fourth are ignored.
    return array != nullptr && array->size() >= 4;
}
} // namespace

void ArtManifest::addLayer(const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return;
    const auto text = juce::String::fromUTF8(static_cast<const char*>(data), size);
    juce::var parsed;
    if (juce::JSON::parse(text, parsed).failed())
        return;
    // Members are found by name, so a root that is an array or a plain value is refused and the
    // layers stay as they were.
    if (parsed.getDynamicObject() == nullptr)
        return;
    layers.push_back(parsed);
}

juce::var ArtManifest::lookup(const juce::String& key) const
{
    // Split at every dot, keeping empty parts; an empty key has no parts at all.
    juce::StringArray parts;
    if (key.isNotEmpty())
    {
        int start = 0;
        for (;;)
        {
            // "layout.panel" becomes "layout" and "panel"; "a..b" keeps an empty middle part,
            // which makes the key fail in each layer.
            const int dot = key.indexOfChar(start, '.');
            if (dot < 0)
            {
                parts.add(key.substring(start));
                break;
            }
            parts.add(key.substring(start, dot));
            start = dot + 1;
        }
    }

    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer)
    {
        juce::var current = *layer;
        // An empty key has no parts to fail on, so it returns the newest layer itself.
        bool found = true;
        for (const auto& part : parts)
        {
            auto* object = current.getDynamicObject();
            // No member can have an empty name, so an empty part never matches.
            if (object == nullptr || part.isEmpty() || !object->hasProperty(juce::Identifier(part)))
            {
                found = false;
                break;
            }
            current = object->getProperty(juce::Identifier(part));
        }
        // A JSON null parses to a void value, so it does not hide an older layer's value.
        if (found && !current.isVoid())
            return current;
    }
    return {};
}

juce::Rectangle<float> ArtManifest::rect(const juce::String& name, juce::Rectangle<float> fallback) const
{
    const auto v = lookup("layout." + name);
    // The shape is tested after the layer is chosen, so a malformed newer rectangle gives the
    // fallback, not an older layer's rectangle.
    if (!isRectValue(v))
        return fallback;
    return { static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), static_cast<float>(v[3]) };
}

bool ArtManifest::hasRect(const juce::String& name) const
{
    return isRectValue(lookup("layout." + name));
}

int ArtManifest::frames(const juce::String& artName, int fallback) const
{
    const auto v = lookup("frames." + artName);
    if (v.isVoid())
        return fallback;
    // A stored count of 0 or less becomes 1; the fallback above is returned unchanged.
    return juce::jmax(1, static_cast<int>(v));
}

juce::String ArtManifest::glyphOrder(const juce::String& fallback) const
{
    const auto v = lookup("glyphs.order");
    return v.isVoid() ? fallback : v.toString();
}

juce::Range<float> ArtManifest::knobAngles(juce::Range<float> fallback) const
{
    const auto start = lookup("knob.startDegrees");
    const auto end = lookup("knob.endDegrees");
    // Both ends are required, though they may come from different layers.
    if (start.isVoid() || end.isVoid())
        return fallback;
    constexpr float degreesToRadians = 0.017453292f;
    const float a = static_cast<float>(start) * degreesToRadians;
    const float b = static_cast<float>(end) * degreesToRadians;
    // An end below the start is raised to it: 30 and 10 degrees give an empty range at about 0.524
    // radians.
    return { a, juce::jmax(a, b) };
}

juce::Point<int> ArtManifest::designSize(juce::Point<int> fallback) const
{
    const auto w = lookup("design.width");
    const auto h = lookup("design.height");
    // One dimension alone is not combined with the fallback's other one.
    if (w.isVoid() || h.isVoid())
        return fallback;
    return { static_cast<int>(w), static_cast<int>(h) };
}

} // namespace qz

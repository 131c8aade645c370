// The preset list's rows: a pack heading or a preset on two lines, and what a screen reader hears.
#include "browser/LcdDraw.h"
#include "browser/LcdFont.h"
#include "browser/PackInstaller.h"
#include "browser/PresetDrawer.h"

namespace
{
bool ownPreset(const vsbrowse::Item& item)
{
    return item.kind == 1 && item.packName.isEmpty();
}

bool hasProducerLine(const vsbrowse::Item& item)
{
    // Pack presets carry a producer too, but their factoryIndex is -1; their author is on the
    // heading instead.
    return item.factoryIndex >= 0 && item.producer.isNotEmpty();
}
} // namespace

bool PresetDrawer::isLoaded(const vsbrowse::Item& item) const
{
    if (item.isHeading)
        return false;
    // Follows the same rule as the model's rowOfLoaded: a factory program counts as loaded only
    // while no user preset name is set.
    if (item.kind == 0)
        return processor.userPresetName.isEmpty() && processor.currentProgram == item.factoryIndex;
    return processor.userPresetName.isNotEmpty() && processor.userPresetName == item.name
           && processor.packName == item.packName;
}

juce::String PresetDrawer::tagLine(const vsbrowse::Item& item, float dot, float maxWidth) const
{
    juce::String line = ownPreset(item) ? "USER" : "";
    if (!ownPreset(item))
        for (const auto& tag : item.tags)
        {
            const auto candidate = line.isEmpty() ? tag : line + " " + tag;
            // Stops at the first tag that does not fit rather than trying later, shorter ones, so
            // the line is an unbroken run from the start of the tag list.
            if (lcdfont::width(candidate, dot) > maxWidth)
                break;
            line = candidate;
        }
    // Covers "USER" being too wide, and a negative maxWidth.
    return lcdfont::width(line, dot) > maxWidth ? juce::String() : line;
}

void PresetDrawer::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    namespace lcd = vsbrowse::lcd;
    const auto* item = model.itemAtRow(row);
    if (item == nullptr)
        return;
    const float s = scale;
    // At scale 1 and width 300, W is 293, the name width N below is 257 and the second line's
    // width L is 245. The clamp keeps W from going negative in a very narrow list.
    const float W = juce::jmax(0.0f, (float) width - 7.0f * s);
    const float boxHeight = juce::jmax(0.0f, (float) height - 2.0f * s);
    const float dot = 2.0f * s;
    const float p = lcd::displayDot(2.0f * s);
    const auto put = [&](const juce::String& text, juce::Rectangle<float> r, juce::Colour colour, bool glow) {
        lcd::text(g, text, r, dot, juce::Justification::centredLeft, colour, glow, dot);
    };

    // Returns before the selection colours are applied, so a heading looks the same selected or
    // not.
    if (item->isHeading)
    {
        g.setColour(lcd::rule.withAlpha(0.45f));
        g.fillRect(0.0f, 0.0f, W, boxHeight);
        g.setColour(lcd::amber);
        g.fillRect(0.0f, 0.0f, 3.0f * s, boxHeight);
        put(vspack::lcdSafe(item->name), { 10.0f * s, 2.0f * s, W - 14.0f * s, 16.0f * s }, lcd::amber, false);
        put(vspack::lcdSafe("BY " + item->producer), { 10.0f * s, 20.0f * s, W - 14.0f * s, 16.0f * s }, lcd::mid, false);
        return;
    }

    juce::Colour textColour = lcd::ink;
    // Selection inverts the row: an ink box with glass-coloured text. Glow is passed only for
    // unselected rows.
    if (selected)
    {
        g.setColour(lcd::ink);
        g.fillRoundedRectangle(0.0f, 0.0f, W, boxHeight, s);
        textColour = lcd::glass;
    }
    else
    {
        g.setColour(lcd::rule.withAlpha(0.55f));
        g.fillRect(0.0f, (float) height - s, W, s);
    }
    const float y1 = 2.0f * s, y2 = 20.0f * s;
    if (isLoaded(*item))
        put(">", { 3.0f * s, y1, 14.0f * s, 16.0f * s }, textColour, !selected);
    const bool fav = model.isFav(*item);
    put(fav ? "*" : "^", { 16.0f * s, y1, 14.0f * s, 16.0f * s },
        selected ? lcd::glass : (fav ? lcd::amber : lcd::dim), false);

    const float N = W - 36.0f * s;
    const auto producerColour = selected ? lcd::amber.darker(0.6f) : lcd::amber;
    const auto tagColour = selected ? lcd::glass : (ownPreset(*item) ? lcd::amber : lcd::label);
    const bool producer = hasProducerLine(*item);
    // Drawn after the selection box, which would otherwise cover the bar.
    if (producer)
    {
        g.setColour(producerColour);
        g.fillRect(0.0f, 0.0f, 3.0f * s, boxHeight);
    }

    // The second line has two uses. If the name fits in N, it shows producer and tags; if not, the
    // name wraps onto it and neither is drawn.
    if (lcdfont::width(item->name, p) <= N)
    {
        put(item->name, { 32.0f * s, y1, N, 16.0f * s }, textColour, !selected);
        const float L = N - 12.0f * s;
        if (producer)
        {
            const auto by = vspack::lcdSafe("BY " + item->producer);
            put(by, { 44.0f * s, y2, L, 16.0f * s }, producerColour, false);
            const float P = lcdfont::width(by, p);
            // Works on a copy, because the model's item must keep its PRODUCER tag for filtering;
            // next to the "BY" text the tag would be redundant.
            auto rest = *item;
            rest.tags.removeString("PRODUCER");
            // With L at 245 and a "BY" text 100 wide, room is 135 and the tags run from x 154 to
            // 289. A long producer name can make room negative; tagLine then returns an empty
            // string and no tags are drawn.
            const float room = L - P - 10.0f * s;
            const auto tags = tagLine(rest, p, room);
            if (tags.isNotEmpty())
                put(tags, { 44.0f * s + P + 10.0f * s, y2, room, 16.0f * s }, tagColour, false);
        }
        else
            put(tagLine(*item, p, L), { 44.0f * s, y2, L, 16.0f * s }, tagColour, false);
        return;
    }
    // Only two lines fit in a row, so further wrapped text is dropped.
    const auto lines = lcd::wrap(item->name, N, p);
    if (lines.size() > 0)
        put(lines[0], { 32.0f * s, y1, N, 16.0f * s }, textColour, !selected);
    if (lines.size() > 1)
        put(lines[1], { 32.0f * s, y2, N, 16.0f * s }, textColour, !selected);
}

juce::String PresetDrawer::getNameForRow(int row)
{
    const auto* item = model.itemAtRow(row);
    if (item == nullptr)
        return {};
    if (item->isHeading)
        return "Pack " + item->name + " by " + item->producer;
    // The pack test comes first because pack presets are kind 1 as well and would otherwise be
    // called your own.
    const juce::String where = item->packName.isNotEmpty() ? "from the pack " + item->packName + " by " + item->producer
                               : item->kind == 1           ? juce::String("your own preset")
                                                           : item->category.toLowerCase();
    auto text = item->name + ", " + where;
    if (hasProducerLine(*item))
        text += ", by " + item->producer;
    // Speaks the whole tag list, including tags the painted row had no space for. A starred
    // factory preset might read "Glass Bell, keys, bright soft, favourite".
    if (!item->tags.isEmpty())
        text += ", " + item->tags.joinIntoString(" ").toLowerCase();
    if (model.isFav(*item))
        text += ", favourite";
    return text;
}

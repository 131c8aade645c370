/*
 * Turns text into filled rectangles using the glyph table, along two separate paths. For drawIn()
 * and drawAt(), drawable() first reduces the text to characters that have a glyph and measure()
 * counts its dot columns; drawIn() then settles the dot size and the cut, and hands over to
 * drawAt(), which paints on whole device pixels. draw() goes its own way: it looks the glyphs up
 * itself, scales freely and leaves the missing-glyph count untouched.
 */
#include "browser/LcdFont.h"
#include <cmath>

namespace lcdfont
{

namespace
{
// Device pixels per logical unit of the context, never below a quarter.
float deviceScale(juce::Graphics& g)
{
    // Callers divide by this scale, so the floor keeps one device pixel a finite size.
    return juce::jmax(0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

// A size rounded to whole device pixels, at least one.
float snapDot(float dot, float k)
{
    // At k = 2 a dot of 1.3 becomes round(2.6) / 2 = 1.5, and a dot of 0.1 becomes 0.5 rather than
    // nothing.
    return juce::jmax(std::round(dot * k), 1.0f) / k;
}
} // namespace

const Glyph* findGlyph(juce::juce_wchar character)
{
    if (character <= 0 || character > 127)
        return nullptr;
    for (const auto& glyph : blockyGlyphs)
        if (static_cast<juce::juce_wchar>(glyph.character) == character)
            return &glyph;
    return nullptr;
}

int& missingGlyphs()
{
    static int count = 0;
    return count;
}

juce::String drawable(const juce::String& text, bool countMissing)
{
    const auto upper = text.toUpperCase();
    juce::String out;
    out.preallocateBytes(upper.getNumBytesAsUTF8());
    for (auto p = upper.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (findGlyph(c) != nullptr)
            out << juce::String::charToString(c);
        else
        {
            out << "?";
            if (countMissing)
                ++missingGlyphs();
        }
    }
    return out;
}

namespace detail
{
float measure(const juce::String& text, Style)
{
    int columns = 0, glyphs = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        if (const auto* glyph = findGlyph(p.getAndAdvance()))
        {
            columns += glyphWidth(*glyph);
            ++glyphs;
        }
    // Gaps lie only between glyphs: "AB" is 5 + 5 + 1 = 11 columns, a lone "A" stays 5.
    if (glyphs >= 2)
        columns += glyphs - 1;
    return static_cast<float>(columns);
}
} // namespace detail

float width(const juce::String& text, float dot)
{
    return detail::measure(drawable(text, false)) * dot;
}

float drawAt(juce::Graphics& g, const juce::String& text, float x, float y, float dot, juce::Colour ink,
             juce::Colour glow)
{
    const auto s = drawable(text, true);
    const float k = deviceScale(g);
    const float p = 1.0f / k;
    // The same rounding as snapDot(), so a dot already snapped by drawIn() keeps its size and the
    // width measured there still holds.
    dot = juce::jmax(std::round(dot * k) / k, p);
    float cx = std::round(x * k) / k;
    const float top = std::round(y * k) / k;
    const bool withGlow = !glow.isTransparent();

    juce::RectangleList<float> inkRects, glowRects;
    bool drewAny = false;
    for (auto c = s.getCharPointer(); !c.isEmpty();)
    {
        const auto* glyph = findGlyph(c.getAndAdvance());
        if (glyph == nullptr)
            continue;
        drewAny = true;
        const int w = glyphWidth(*glyph);
        for (int r = 0; r < glyphRows; ++r)
        {
            const char* row = glyph->rows[r];
            for (int a = 0; a < w;)
            {
                if (row[a] != '#')
                {
                    ++a;
                    continue;
                }
                // A run spans columns a up to but not including b: "##.##" gives 0 to 2 and 3 to
                // 5, two rectangles.
                int b = a;
                while (b < w && row[b] == '#')
                    ++b;
                const juce::Rectangle<float> run(cx + static_cast<float>(a) * dot, top + static_cast<float>(r) * dot,
                                                 static_cast<float>(b - a) * dot, dot);
                if (run.getWidth() > 0.0f && dot > 0.0f)
                {
                    inkRects.add(run);
                    if (withGlow)
                        glowRects.add(run.expanded(p));
                }
                a = b;
            }
        }
        cx += static_cast<float>(w + 1) * dot;
    }
    // A blank has a glyph without lit dots, so a text of blanks still returns its right edge; only
    // an empty one ends here.
    if (!drewAny)
        return x;
    // The glow rectangles also cover the lit dots, so they must go down before the ink.
    if (withGlow)
    {
        g.setColour(glow);
        g.fillRectList(glowRects);
    }
    g.setColour(ink);
    g.fillRectList(inkRects);
    // Takes off the gap added after the last glyph: "A" from 10 at dot 2 moves cx to 22 and
    // returns 20.
    return cx - dot;
}

void drawIn(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float dot,
            juce::Justification justification, juce::Colour ink, juce::Colour glow, float minDot)
{
    // drawAt() reduces this text again, but "?" has a glyph, so nothing is counted twice.
    auto s = drawable(text, true);
    const float k = deviceScale(g);
    const float p = 1.0f / k;
    dot = snapDot(dot, k);
    const float smallest = snapDot(juce::jmax(0.0f, minDot), k);

    float w = detail::measure(s) * dot;
    while (w > area.getWidth() && w > 0.0f)
    {
        // The small tolerance lets rounding errors pass, so the dot can still land on the smallest
        // size. With k = 2 and minDot 1, "ABC" (17 columns) in a width of 20 goes from 34 at dot 2
        // to 25.5, then 17, and fits.
        if (dot - p < smallest - 0.0001f)
            break;
        dot -= p;
        w = detail::measure(s) * dot;
    }
    // Reached with work to do only when the smallest dot is still too wide; an empty text ends it
    // even if the area has no width.
    while (w > area.getWidth() && s.isNotEmpty())
    {
        s = s.dropLastCharacters(1);
        w = detail::measure(s) * dot;
    }

    float x = area.getX();
    if (justification.testFlags(juce::Justification::horizontallyCentred))
        x = area.getX() + area.getWidth() / 2.0f - w / 2.0f;
    else if (justification.testFlags(juce::Justification::right))
        x = area.getRight() - w;
    const float y = area.getY() + area.getHeight() / 2.0f - 3.5f * dot;
    drawAt(g, s, x, y, dot, ink, glow);
}

void draw(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, Style, juce::Colour ink,
          juce::Colour glow, int)
{
    const auto upper = text.toUpperCase();
    juce::Array<const Glyph*> glyphs;
    int columns = 0;
    for (auto c = upper.getCharPointer(); !c.isEmpty();)
        if (const auto* glyph = findGlyph(c.getAndAdvance()))
        {
            glyphs.add(glyph);
            columns += glyphWidth(*glyph);
        }
    if (glyphs.size() >= 2)
        columns += glyphs.size() - 1;
    // Without any glyph there is nothing to draw, and the column count is a divisor below.
    if (columns <= 0)
        return;

    const float c = static_cast<float>(columns);
    // Seven rows in 7.4 dots of height leave a little room for the glow; a long text is limited by
    // the width instead.
    const float dot = juce::jmin(area.getHeight() / 7.4f, area.getWidth() / c);
    const float y0 = area.getY() + area.getHeight() * 0.5f - 3.5f * dot;
    float x = area.getX() + area.getWidth() - c * dot;

    // Each path is filled once as a whole, so overlapping blocks of a translucent glow do not add
    // up to darker patches.
    juce::Path inkPath, glowPath;
    // Ink 1.3 dots wide overlaps its right neighbour and closes the row, while 0.92 of height
    // leaves a thin dark line between rows.
    const float inkW = juce::jmax(0.0f, 1.3f * dot), inkH = juce::jmax(0.0f, 0.92f * dot);
    const float glowW = juce::jmax(0.0f, 2.0f * dot), glowH = juce::jmax(0.0f, 1.7f * dot);
    for (const auto* glyph : glyphs)
    {
        const int w = glyphWidth(*glyph);
        for (int r = 0; r < glyphRows; ++r)
            for (int j = 0; j < w; ++j)
                if (glyph->rows[r][j] == '#')
                {
                    const float dx = x + static_cast<float>(j) * dot;
                    const float dy = y0 + static_cast<float>(r) * dot;
                    // The offsets centre both blocks on each other: across, ink runs from 0 to 1.3
                    // and glow from -0.35 to 1.65, both around 0.65.
                    inkPath.addRectangle(dx, dy + 0.04f * dot, inkW, inkH);
                    glowPath.addRectangle(dx - 0.35f * dot, dy - 0.35f * dot, glowW, glowH);
                }
        x += static_cast<float>(w + 1) * dot;
    }
    if (!glow.isTransparent())
    {
        g.setColour(glow);
        g.fillPath(glowPath);
    }
    g.setColour(ink);
    g.fillPath(inkPath);
}

} // namespace lcdfont

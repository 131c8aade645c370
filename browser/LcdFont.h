#pragma once
#include <juce_graphics/juce_graphics.h>
#include <cstddef>

// The LCD's dot-matrix font: square dots, seven rows, drawn as filled rectangles. Every LCD text of
// the face, the route list, the preset drawer and the LCD dialog goes through it.
namespace lcdfont
{

// One glyph: its character and seven rows, top first; '#' is a lit dot, '.' a dark one. All rows
// of a glyph have the same length, the glyph's width in dots.
struct Glyph
{
    char character;
    const char* rows[7];
};

inline constexpr int glyphRows = 7;

// The shared LCD character set, in table order. Texts built from user or pack names are reduced
// to it; anything else shows as "?".
inline constexpr const char* characterSet = "0123456789.:-+%/ ABCDEFGHIJKLMNOPQRSTUVWXYZ*^<>_()?,'!&";

// clang-format off
inline constexpr Glyph blockyGlyphs[] = {
    { '0', { ".###.", "#...#", "#...#", "#.#.#", "#...#", "#...#", ".###." } },
    { '1', { "..#..", "###..", "..#..", "..#..", "..#..", "..#..", "#####" } },
    { '2', { "####.", "....#", "....#", ".###.", "#....", "#....", "#####" } },
    { '3', { "#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###." } },
    { '4', { "#..#.", "#..#.", "#..#.", "#####", "...#.", "...#.", "...#." } },
    { '5', { "#####", "#....", "####.", "....#", "....#", "....#", "####." } },
    { '6', { ".###.", "#....", "#....", "####.", "#...#", "#...#", ".###." } },
    { '7', { "#####", "....#", "...#.", "..#..", "..#..", "..#..", "..#.." } },
    { '8', { ".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###." } },
    { '9', { ".###.", "#...#", "#...#", ".####", "....#", "....#", ".###." } },
    { '.', { "..", "..", "..", "..", "..", "##", "##" } },
    { ':', { "..", "##", "##", "..", "##", "##", ".." } },
    { '-', { "....", "....", "....", "####", "....", "....", "...." } },
    { '+', { ".....", "..#..", "..#..", "#####", "..#..", "..#..", "....." } },
    { '%', { "##..#", "##..#", "...#.", "..#..", ".#...", "#..##", "#..##" } },
    { '/', { "....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#...." } },
    { ' ', { "..", "..", "..", "..", "..", "..", ".." } },
    { 'A', { "..#..", ".#.#.", "#...#", "#...#", "#####", "#...#", "#...#" } },
    { 'B', { "####.", "#...#", "#...#", "####.", "#...#", "#...#", "####." } },
    { 'C', { ".####", "#....", "#....", "#....", "#....", "#....", ".####" } },
    { 'D', { "####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####." } },
    { 'E', { "#####", "#....", "#....", "####.", "#....", "#....", "#####" } },
    { 'F', { "#####", "#....", "#....", "####.", "#....", "#....", "#...." } },
    { 'G', { ".####", "#....", "#....", "#..##", "#...#", "#...#", ".###." } },
    { 'H', { "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" } },
    { 'I', { "###", ".#.", ".#.", ".#.", ".#.", ".#.", "###" } },
    { 'J', { "..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.." } },
    { 'K', { "#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#" } },
    { 'L', { "#....", "#....", "#....", "#....", "#....", "#....", "#####" } },
    { 'M', { "#...#", "##.##", "#.#.#", "#...#", "#...#", "#...#", "#...#" } },
    { 'N', { "#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#" } },
    { 'O', { ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." } },
    { 'P', { "####.", "#...#", "#...#", "####.", "#....", "#....", "#...." } },
    { 'Q', { ".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#" } },
    { 'R', { "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#" } },
    { 'S', { ".####", "#....", "#....", ".###.", "....#", "....#", "####." } },
    { 'T', { "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.." } },
    { 'U', { "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".####" } },
    { 'V', { "#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.." } },
    { 'W', { "#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", "#####" } },
    { 'X', { "#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#" } },
    { 'Y', { "#...#", "#...#", "#...#", ".####", "....#", "....#", "####." } },
    { 'Z', { "#####", "....#", "...#.", "#####", ".#...", "#....", "#####" } },
    { '*', { "...#...", "..###..", "#######", ".#####.", "..###..", ".##.##.", "##...##" } },
    { '^', { "...#...", "..#.#..", "###.###", ".#...#.", "..#.#..", ".#.#.#.", "##...##" } },
    { '<', { "...#", "..#.", ".#..", "#...", ".#..", "..#.", "...#" } },
    { '>', { "#...", ".#..", "..#.", "...#", "..#.", ".#..", "#..." } },
    { '_', { ".....", ".....", ".....", ".....", ".....", ".....", "#####" } },
    { '(', { "..#", ".#.", "#..", "#..", "#..", ".#.", "..#" } },
    { ')', { "#..", ".#.", "..#", "..#", "..#", ".#.", "#.." } },
    { '?', { ".###.", "#...#", "....#", "..##.", "..#..", ".....", "..#.." } },
    { ',', { "..", "..", "..", "..", "##", "##", "#." } },
    { '\'', { "##", "##", "#.", "..", "..", "..", ".." } },
    { '!', { "##", "##", "##", "##", "##", "..", "##" } },
    { '&', { ".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#" } },
};
// clang-format on

inline constexpr int glyphCount = static_cast<int>(sizeof(blockyGlyphs) / sizeof(blockyGlyphs[0]));
static_assert(glyphCount == 55, "the LCD font has 55 glyphs");

// The width of a glyph in dots: the length of its rows.
constexpr int glyphWidth(const Glyph& glyph)
{
    int n = 0;
    while (glyph.rows[0][n] != '\0')
        ++n;
    return n;
}

// The glyph of a character, or null when the font has none.
const Glyph* findGlyph(juce::juce_wchar character);

// The drawing style of draw() and detail::measure(); the LCD uses one.
enum class Style
{
    blocky
};

// Characters that drawable() replaced with "?" while asked to count them; a diagnostic only.
int& missingGlyphs();

// The text as the font can show it: upper-cased, every character without a glyph (any code point
// above 127 among them) replaced by "?", counted in missingGlyphs() when countMissing is set.
juce::String drawable(const juce::String& text, bool countMissing);

namespace detail
{
// Width in dot columns: the widths of the characters that have a glyph plus one gap between each
// two of them. Does not upper-case: pass it the result of drawable().
float measure(const juce::String& text, Style style = Style::blocky);
} // namespace detail

// Width of the text, as drawable() shows it, at the dot size.
float width(const juce::String& text, float dot);

// Draws the text with its glyph tops at y, from x, with the dots snapped to device pixels; each
// horizontal run of lit dots is one rectangle, the glow (when not transparent) one device pixel
// bigger on every side. Returns the right edge of the last glyph, or x when nothing was drawn.
float drawAt(juce::Graphics& g, const juce::String& text, float x, float y, float dot, juce::Colour ink,
             juce::Colour glow);

// Fits the text into the area: the dot shrinks by device pixels down to minDot, then characters go
// from the end; placed by the justification's horizontal flags and centred vertically.
void drawIn(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float dot,
            juce::Justification justification, juce::Colour ink, juce::Colour glow, float minDot);

// The face's path: the text right-aligned at the largest dot that fits the area, dots as slightly
// widened blocks with a soft glow; characters without a glyph are left out. The trailing option has
// one value throughout.
void draw(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, Style style, juce::Colour ink,
          juce::Colour glow, int option = 0);

} // namespace lcdfont

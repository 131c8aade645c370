/*
 * Holds the drawing steps that the LCD views share: keys, lit blocks, panels, text and word
 * wrapping. drawPanel() layers a bezel, a dark inner panel and the glass, and returns the glass
 * area for the caller to draw in; the bezel comes from the skin's art when that covers the area,
 * otherwise from paintDrawerFrame(). Sizes are design units multiplied by the scale u, and widths
 * that shrink are held at zero, so tiny areas give empty shapes instead of negative ones.
 */
#include "browser/LcdDraw.h"
#include "browser/LcdFont.h"
#include "qz/EditorBase.h"
#include <cmath>

namespace vsbrowse
{

namespace
{
const juce::Colour keyBody { 0xff24201c }, keyRim { 0xff0c0a08 }, keyCap { 0xff3a342e }, cream { 0xffc8beaa };
const juce::Colour panelFill { 0xff181512 }, panelRim { 0xff100c08 }, glassRim { 0xff222e28 };
const juce::Colour frameBody { 0xff2a2520 }, frameRim { 0xff7a6e5e }, wellFill { 0xff15120f }, wellRim { 0xff4a4238 };

juce::Rectangle<float> shrunk(juce::Rectangle<float> r, float by)
{
    return { r.getX() + by, r.getY() + by, juce::jmax(0.0f, r.getWidth() - 2.0f * by),
             juce::jmax(0.0f, r.getHeight() - 2.0f * by) };
}

void centredCaption(juce::Graphics& g, const juce::String& caption, juce::Rectangle<float> r, float u,
                    juce::Colour colour)
{
    lcdfont::drawIn(g, caption, r, 2.0f * u, juce::Justification::centred, colour, juce::Colours::transparentBlack,
                    2.0f * u);
}

// Draws the four corners of the bezel art onto the four quarters of the area, at s area units per
// art unit; false when the art has no image for the scale.
bool drawBezelCorners(juce::Graphics& g, const qz::ArtImage& art, juce::Point<int> designSize,
                      juce::Rectangle<float> area, float s, float pixelScale)
{
    // The image is picked by pixel scale, so its resolution can differ from the design size; m
    // below converts design units to image pixels.
    const auto& image = art.forScale(pixelScale);
    if (image.isNull())
        return false;
    const float W = static_cast<float>(designSize.x), H = static_cast<float>(designSize.y);
    const float m = static_cast<float>(image.getWidth()) / W;
    // The seams fall on whole art units and the right and bottom pieces take the remainder: an
    // area 101 units wide is split into 50 and 51.
    const float hw = std::floor(area.getWidth() / s / 2.0f), hh = std::floor(area.getHeight() / s / 2.0f);
    const float rw = area.getWidth() / s - hw, rh = area.getHeight() / s - hh;
    struct Piece
    {
        juce::Rectangle<float> source;
        juce::Point<float> placed;
    };
    // Left pieces reach one unit under the right ones and top pieces one unit under the bottom
    // ones. The later pieces cover that overlap, so no gap shows at the seams.
    const Piece pieces[] = {
        { { 0.0f, 0.0f, hw + 1.0f, hh + 1.0f }, { 0.0f, 0.0f } },
        { { W - rw, 0.0f, rw, hh + 1.0f }, { hw, 0.0f } },
        { { 0.0f, H - rh, hw + 1.0f, rh }, { 0.0f, hh } },
        { { W - rw, H - rh, rw, rh }, { hw, hh } },
    };
    juce::Graphics::ScopedSaveState state(g);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    for (const auto& piece : pieces)
    {
        // Rounded outwards to whole pixels so that a piece loses no edge, then limited to the
        // image.
        const auto left = static_cast<int>(std::floor(piece.source.getX() * m));
        const auto top = static_cast<int>(std::floor(piece.source.getY() * m));
        const auto right = static_cast<int>(std::ceil(piece.source.getRight() * m));
        const auto bottom = static_cast<int>(std::ceil(piece.source.getBottom() * m));
        const auto pixels = juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom)
                                .getIntersection(image.getBounds());
        if (pixels.isEmpty())
            continue;
        const float dx = area.getX() + piece.placed.x * s, dy = area.getY() + piece.placed.y * s;
        // Dividing by m and multiplying by s keeps an art unit at s area units whatever the
        // image's resolution, so corners are cropped to fit and not stretched.
        const float dw = static_cast<float>(pixels.getWidth()) / m * s;
        const float dh = static_cast<float>(pixels.getHeight()) / m * s;
        g.drawImageTransformed(image.getClippedImage(pixels),
                               juce::AffineTransform::scale(dw / static_cast<float>(pixels.getWidth()),
                                                            dh / static_cast<float>(pixels.getHeight()))
                                   .translated(dx, dy));
    }
    return true;
}
} // namespace

namespace lcd
{

juce::Colour textGlow()
{
    return glass.interpolatedWith(glow, 0.22f);
}

float displayDot(float dot)
{
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const float d = primary != nullptr && primary->scale > 1.0 ? static_cast<float>(primary->scale) : 1.0f;
    // Rounds to whole physical pixels and converts back: a dot of 2.3 at a display scale of 1.5 is
    // 3.45 pixels, rounded to 3, which gives 2. At least one pixel remains, so small text does not
    // vanish.
    return juce::jmax(std::round(dot * d), 1.0f) / d;
}

void text(juce::Graphics& g, const juce::String& s, juce::Rectangle<float> r, float dot,
          juce::Justification justification, juce::Colour colour, bool withGlow, float minDot)
{
    lcdfont::drawIn(g, s, r, dot, justification, colour, withGlow ? textGlow() : juce::Colours::transparentBlack,
                    minDot);
}

void softKey(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& caption, float u, bool on,
             bool enabled, bool highlighted, bool down, bool lit)
{
    g.setColour(keyBody);
    g.fillRoundedRectangle(r, 2.5f * u);
    g.setColour(keyRim);
    g.drawRoundedRectangle(shrunk(r, 0.6f * u), 2.5f * u, 1.2f * u);

    // Leaves 1.2 units of key body above the cap and 2.8 below; a pressed cap moves down one unit
    // and still stays within the body.
    juce::Rectangle<float> cap(r.getX() + 1.5f * u, r.getY() + 1.2f * u, juce::jmax(0.0f, r.getWidth() - 3.0f * u),
                               juce::jmax(0.0f, (r.getHeight() - 1.2f * u) - 2.8f * u));
    if (down)
        cap.translate(0.0f, u);
    // A disabled key does not react to the pointer.
    const bool hot = highlighted && enabled;
    juce::Colour captionColour;
    // A lit key looks the same whether on, off or disabled; without it, disabled takes precedence
    // over on.
    if (lit)
    {
        g.setColour(hot ? glow : ink);
        captionColour = glass;
    }
    else
    {
        g.setColour(hot ? keyCap.brighter(0.15f) : keyCap);
        captionColour = !enabled ? keyOff : (on ? amber : cream);
    }
    g.fillRoundedRectangle(cap, 2.0f * u);
    centredCaption(g, caption, cap, u, captionColour);
}

void litBlock(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& caption, float u, bool highlighted,
              bool down)
{
    // The rectangle is a copy, so the block and its caption move together and the caller's area is
    // unchanged.
    if (down)
        r.translate(0.0f, u);
    g.setColour(highlighted || down ? glow : ink);
    g.fillRoundedRectangle(r, 2.5f * u);
    centredCaption(g, caption, r, u, glass);
}

juce::Rectangle<float> drawPanel(juce::Graphics& g, const qz::EditorBase& editor, juce::Rectangle<float> area,
                                 float bezel, float keys, float u)
{
    // The art counts as drawn for a bezel of 13 units, so a bezel of 6.5 uses it at half size.
    const float s = (bezel / 13.0f) * u;
    bool drawn = false;
    if (const auto* art = editor.skin.art("menuBezel"); art != nullptr && s > 0.0f)
    {
        const auto size = art->designSize();
        // The corners are cut from the art without stretching, so art smaller than the area could
        // not fill it and the drawn frame is used instead.
        if (size.x > 0 && size.y > 0 && static_cast<float>(size.x) >= area.getWidth() / s
            && static_cast<float>(size.y) >= area.getHeight() / s)
            drawn = drawBezelCorners(g, *art, size, area, s, editor.skin.pixelScale(g) * bezel / 13.0f);
    }
    if (!drawn)
        paintDrawerFrame(g, area, u);

    const auto inner = shrunk(area, bezel * u);
    g.setColour(panelFill);
    g.fillRoundedRectangle(inner, 4.0f * u);
    g.setColour(panelRim);
    g.drawRoundedRectangle(inner, 4.0f * u, 1.4f * u);

    // The key strip is taken off the bottom of the inner panel. At a height of 138 units, with a
    // bezel of 13 and keys of 40, the inner panel is 112 high and the glass 112 - 40 - 2.4 = 69.6.
    const float glassHeight = juce::jmax(0.0f, inner.getHeight() - keys * u);
    const juce::Rectangle<float> glassArea(inner.getX() + 1.2f * u, inner.getY() + 1.2f * u,
                                           juce::jmax(0.0f, inner.getWidth() - 2.4f * u),
                                           juce::jmax(0.0f, glassHeight - 2.4f * u));
    g.setColour(glass);
    g.fillRoundedRectangle(glassArea, 4.0f * u);
    g.setColour(glassRim);
    g.drawRoundedRectangle(shrunk(glassArea, 0.5f * u), 4.0f * u, u);
    return glassArea;
}

juce::StringArray wrap(const juce::String& text, float maxWidth, float dot)
{
    auto words = juce::StringArray::fromTokens(text, " ", "");
    words.removeEmptyStrings();
    juce::StringArray lines;
    juce::String line;
    for (const auto& word : words)
    {
        // The first word of a line is taken unmeasured, so a word wider than the line gets a line
        // to itself; callers that need every line to fit cut such words beforehand, as
        // messageLines() does.
        if (line.isEmpty())
        {
            line = word;
            continue;
        }
        const auto candidate = line + " " + word;
        // The whole candidate is measured, blank included, in the form in which the font will draw
        // it.
        if (lcdfont::detail::measure(lcdfont::drawable(candidate, false)) * dot > maxWidth)
        {
            lines.add(line);
            line = word;
        }
        else
            line = candidate;
    }
    if (line.isNotEmpty())
        lines.add(line);
    return lines;
}

} // namespace lcd

void paintDrawerFrame(juce::Graphics& g, juce::Rectangle<float> area, float u)
{
    g.setColour(juce::Colours::black.withAlpha(0.18f));
    // The three translucent layers overlap, so the shadow darkens inwards in steps of two units.
    for (float by : { 0.0f, 2.0f * u, 4.0f * u })
        g.fillRoundedRectangle(shrunk(area, by), 12.0f * u);

    const auto body = shrunk(area, 4.0f * u);
    g.setColour(frameBody);
    g.fillRoundedRectangle(body, 10.0f * u);
    g.setColour(frameRim);
    g.drawRoundedRectangle(body, 10.0f * u, 2.5f * u);

    // The well is inset by 6 units on each side, with 26 more at the top that leave a strip of the
    // frame's body showing.
    const juce::Rectangle<float> well(body.getX() + 6.0f * u, body.getY() + 6.0f * u + 26.0f * u,
                                      juce::jmax(0.0f, body.getWidth() - 12.0f * u),
                                      juce::jmax(0.0f, (body.getHeight() - 12.0f * u) - 26.0f * u));
    g.setColour(wellFill);
    g.fillRoundedRectangle(well, 6.0f * u);
    g.setColour(wellRim);
    g.drawRoundedRectangle(well, 6.0f * u, 1.5f * u);
}

} // namespace vsbrowse

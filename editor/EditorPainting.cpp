// The editor's own painting: the backdrop, the frame's lit pieces, empty bays, the dimmed steps
// past the sequence length, the fader caps, the LCD and the two small LCD-style buttons.
#include "browser/LcdDraw.h"
#include "browser/LcdFont.h"
#include "editor/FaceColours.h"
#include "editor/FaceGeometry.h"
#include "editor/FaceTexts.h"
#include "editor/PluginEditor.h"
#include "editor/SlotView.h"
#include "processor/PluginProcessor.h"
#include <cmath>

namespace
{
using vsbrowse::lcd::glass;
const juce::Colour rim { 0xff3c342a };
const juce::Colour rimLit { 0xffffe9a8 };
using vsface::lcdGlow;
using vsface::lcdInk;
const juce::Colour stepShade = juce::Colour(0xff1a1611).withAlpha(0.42f);
const juce::Colour recess { 0xff0a0705 };

// The union of two rectangles where either may be empty.
juce::Rectangle<float> unionOf(juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.getUnion(b);
}

// Saves the state and maps design units onto the editor's pixels.
struct DesignSpace
{
    // The state member is built before the transform is added, so when this object goes out of
    // scope the transform and any later clip are undone together. With a scale of 1.5 and the
    // design area at (10, 20), design point (16, 56) lands on pixel (34, 104).
    DesignSpace(juce::Graphics& gIn, const VeltspireEditor& e) : g(gIn), state(gIn)
    {
        const auto o = e.getDesignArea().getPosition();
        g.addTransform(juce::AffineTransform::scale(e.getUiScale()).translated((float) o.x, (float) o.y));
    }
    juce::Graphics& g;
    juce::Graphics::ScopedSaveState state;
};

// Fills the rectangle; one on whole pixels takes the renderer's faster path for whole pixels.
void fillAligned(juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto whole = r.toNearestInt();
    if (whole.toFloat() == r)
        g.fillRect(whole);
    else
        g.fillRect(r);
}

// A shading band fading from `alpha` at `from` to nothing at `to`, along x or y. Each line of
// pixels across the fade has one colour, so the band is filled line by line in solid colours,
// which costs a fraction of a per-pixel gradient fill.
void fillBand(juce::Graphics& g, juce::Rectangle<float> band, juce::Point<float> from, juce::Point<float> to, float alpha)
{
    if (band.isEmpty())
        return;
    const bool across = from.y == to.y; // fades along x
    const float start = across ? from.x : from.y, end = across ? to.x : to.y;
    const float length = std::abs(end - start);
    const float lo = across ? band.getX() : band.getY(), hi = across ? band.getRight() : band.getBottom();
    if (length <= 0.0f)
        return;
    // Starts on a whole pixel so the strips match pixel lines; the first and last are cut to the
    // band. A band from 10.4 to 12 gives strips 10.4 to 11 and 11 to 12.
    for (float p = std::floor(lo); p < hi; p += 1.0f)
    {
        const float a = juce::jmax(p, lo), b = juce::jmin(p + 1.0f, hi);
        // t is how far the strip's middle lies along the fade, and taking the distance without its
        // sign lets a fade run either way. With alpha 0.62 over 22 pixels, the first strip has t =
        // 0.5 / 22 and alpha about 0.61.
        const float t = juce::jlimit(0.0f, 1.0f, std::abs((a + b) * 0.5f - start) / length);
        g.setColour(recess.withAlpha(alpha * (1.0f - t)));
        fillAligned(g, across ? juce::Rectangle<float>(a, band.getY(), b - a, band.getHeight())
                              : juce::Rectangle<float>(band.getX(), a, band.getWidth(), b - a));
    }
}
} // namespace

// An even tint goes down first, then four bands that each fade inwards from one edge and add up
// where they overlap in the corners. u is pixels per design unit and sets how deep the bands
// reach.
void drawRecess(juce::Graphics& g, juce::Rectangle<float> area, float u)
{
    g.setColour(recess.withAlpha(0.30f));
    fillAligned(g, area);
    const float top = juce::jmax(0.0f, 22.0f * u), left = juce::jmax(0.0f, 16.0f * u);
    const float right = juce::jmax(0.0f, 9.0f * u), bottom = juce::jmax(0.0f, 7.0f * u);
    const float x = area.getX(), y = area.getY(), r = area.getRight(), b = area.getBottom();
    // The band is cut to the area but the fade keeps its full length: with 11 pixels of fade in an
    // area 8 high, the shading is cut off, not squeezed.
    fillBand(g, area.withHeight(juce::jmin(top, area.getHeight())), { x, y }, { x, y + top }, 0.62f);
    fillBand(g, area.withWidth(juce::jmin(left, area.getWidth())), { x, y }, { x + left, y }, 0.48f);
    fillBand(g, area.withLeft(juce::jmax(x, r - right)), { r, y }, { r - right, y }, 0.30f);
    fillBand(g, area.withTop(juce::jmax(y, b - bottom)), { x, b }, { x, b - bottom }, 0.25f);
}

// Draws from stored state such as lamp.lit and shownType, back to front: the shade over unused
// steps covers the lamps, and the fader caps go on top of the shade.
void VeltspireEditor::paint(juce::Graphics& g)
{
    qz::EditorBase::paint(g);
    g.reduceClipRegion(getDesignArea());

    // Lets a small repaint skip the pieces it does not touch. The two extra design units allow for
    // what is drawn slightly outside a piece's own rectangle.
    const auto meets = [this, &g](juce::Rectangle<float> design) {
        return g.clipRegionIntersects(vsface::enclosingPixels(toScreen(vsface::grownBy(design, 2.0f))));
    };

    for (const auto& lamp : panelLits)
        if (lamp.lit)
        {
            const auto r = rect(lamp.name);
            if (meets(r))
                drawLayer(g, lamp.name, r, {}, 1.0f);
        }

    const float s = getUiScale();
    for (int slot = 0; slot < 12; ++slot)
    {
        const auto* view = slotViews[(size_t) slot].get();
        if (view == nullptr)
            continue;
        // A bay shows where its plate is absent: the slot is empty, or its plate is being dragged
        // or is zoomed.
        if ((slot == draggedSlot || slot == zoomedSlot || view->shownType == 0) && meets(view->rect))
            drawBay(g, slot, toScreen(view->rect), s);
    }

    const int n = juce::roundToInt(param("seq_steps"));
    // With 12 steps set this shades 13 to 16, and with 16 it shades nothing.
    for (int k = juce::jmax(1, n + 1); k <= 16; ++k)
    {
        const auto a = unionOf(rect("seqLamp" + juce::String(k) + "Lit"), rect("seqS" + juce::String(k) + "Lit"));
        const juce::Rectangle<float> shade { a.getX() - 4.0f, a.getY() - 2.0f, a.getWidth() + 8.0f, a.getHeight() + 4.0f };
        // a is tested for emptiness, not shade, because the margins would make an empty rectangle
        // 8 by 4.
        if (a.isEmpty() || !meets(shade))
            continue;
        g.setColour(stepShade);
        g.fillRoundedRectangle(toScreen(shade), 3.0f * s);
    }

    for (int step = 0; step < 16; ++step)
    {
        const auto cap = faderCapRect(step);
        if (meets(cap))
            drawLayer(g, "seqFaderCap", cap, {}, 1.0f);
    }

    if (meets(rect("lcd")))
        paintLcd(g);
    if (meets(rect("presetButton")))
    {
        paintPresetButton(g);
        paintPresetTags(g);
    }
    // The button's rectangle plus two units on each side, so that its border is covered too.
    if (meets({ 14.0f, 54.0f, 240.0f, 32.0f }))
        paintRoutesButton(g);
}

void VeltspireEditor::drawBay(juce::Graphics& g, int slot, juce::Rectangle<float> area, float scale) const
{
    if (skin.panel == nullptr || skin.panel->maxScale == 0 || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;
    if (!juce::isPositiveAndBelow(slot, 12))
        return;
    const auto& image = skin.panel->forScale(skin.pixelScale(g));
    if (!image.isValid())
        return;
    const auto design = rect(slotRects[slot]);
    // The panel picture spans 1280 design units, so k is picture pixels per unit: a picture 2560
    // wide gives 2, and a bay at x 100 is read from x 200.
    const float k = (float) image.getWidth() / 1280.0f;
    const auto source = vsface::enclosingPixels(design * k).getIntersection(image.getBounds());
    if (!source.isEmpty())
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.setOpacity(1.0f);
        g.drawImage(image.getClippedImage(source), area, juce::RectanglePlacement::stretchToFit, false);
    }
    // Pixels per design unit as the area was really sized: 300 pixels for a 200-unit bay give 1.5.
    // When the bay would be a pixel wide or less on screen, the division is avoided.
    const float u = scale * design.getWidth() > 1.0f ? area.getWidth() / design.getWidth() : area.getWidth() * scale;
    drawRecess(g, area, u);
}

void VeltspireEditor::paintPresetButton(juce::Graphics& g)
{
    DesignSpace space(g, *this);
    const auto r = rect("presetButton");
    g.setColour(glass);
    g.fillRoundedRectangle(r, 5.0f);
    g.setColour(rim);
    g.drawRoundedRectangle({ r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f }, 5.0f, 1.5f);
    g.setColour(lcdInk.withMultipliedAlpha(0.9f));
    const float cy = r.getY() + r.getHeight() / 2.0f;
    for (const auto& p : { juce::Point<float>(10.0f, -8.0f), { 10.0f, 0.0f }, { 18.0f, -8.0f }, { 18.0f, 0.0f } })
        g.fillRect(r.getX() + p.x, cy + p.y, 6.0f, 6.0f);
    // Set after the four squares, which it would cut off. It also keeps a long name inside the
    // button.
    g.reduceClipRegion(vsface::roundedRect({ r.getX() + 26.5f, r.getY() + 11.5f, r.getWidth() - 33.0f, r.getHeight() - 14.0f }));
    lcdfont::draw(g, shownPresetName, { r.getX() + 28.0f, r.getY() + 13.0f, r.getWidth() - 36.0f, r.getHeight() - 17.0f },
                  lcdfont::Style::blocky, lcdInk.withMultipliedAlpha(0.9f), lcdGlow.withMultipliedAlpha(0.2f));
}

void VeltspireEditor::paintPresetTags(juce::Graphics& g)
{
    if (shownTags.isEmpty())
        return;
    // A fresh space is needed: the one in paintPresetButton() ended with that call, and its clip
    // would have hidden most of this upper strip.
    DesignSpace space(g, *this);
    const auto r = rect("presetButton");
    g.reduceClipRegion(vsface::roundedRect({ r.getX() + 26.5f, r.getY() + 1.0f, r.getWidth() - 33.0f, 11.0f }));
    lcdfont::draw(g, shownTags, { r.getX() + 28.0f, r.getY() + 2.5f, r.getWidth() - 36.0f, 8.0f }, lcdfont::Style::blocky,
                  lcdInk.withMultipliedAlpha(0.8f), lcdGlow.withMultipliedAlpha(0.15f));
}

void VeltspireEditor::paintRoutesButton(juce::Graphics& g)
{
    DesignSpace space(g, *this);
    g.setColour(glass);
    g.fillRoundedRectangle({ 16.0f, 56.0f, 236.0f, 28.0f }, 5.0f);
    g.setColour(routingView ? rimLit : rim);
    g.drawRoundedRectangle({ 16.5f, 56.5f, 235.0f, 27.0f }, 5.0f, routingView ? 2.2f : 1.5f);
    g.setColour(lcdInk.withMultipliedAlpha(0.9f));
    g.fillRoundedRectangle({ 27.0f, 65.0f, 8.0f, 10.0f }, 2.0f);
    g.fillRect(juce::Rectangle<float>(28.5f, 62.0f, 1.6f, 3.5f));
    g.fillRect(juce::Rectangle<float>(31.9f, 62.0f, 1.6f, 3.5f));
    int used = 0;
    // tick() counts in the same way to decide when to repaint this button, so the two loops have
    // to agree on what a used route is.
    for (int r = 0; r < 16; ++r)
        if (processor.route(r).source != 0)
            ++used;
    g.reduceClipRegion(juce::Rectangle<int>(42, 68, 203, 14));
    lcdfont::draw(g, vsface::routesButtonText(used), { 44.0f, 69.0f, 200.0f, 11.0f }, lcdfont::Style::blocky,
                  lcdInk.withMultipliedAlpha(0.9f), lcdGlow.withMultipliedAlpha(0.2f));
}

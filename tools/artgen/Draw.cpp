/*
 * Paints a synthesizer's front panel, its module plates, knob caps, mascot and small parts as
 * vector art on a juce::Graphics. drawPanel lays the bare metal and then walks the list of frame
 * elements, drawPlate does the same for one module's parts, and drawPiece picks a standalone piece
 * by name. They share helpers such as raised, sunken, dial and label, and work painter's fashion:
 * a later fill covers an earlier one, so the order of calls is part of the picture. loadFonts has
 * to succeed before text is drawn, because label takes its typefaces from the two shared pointers
 * it fills. label also records each string it is given in a shared set, which texts hands out.
 */
#include "tools/artgen/Draw.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace artgen
{
namespace
{
using juce::Colour;
using juce::ColourGradient;
using juce::Graphics;
using juce::Path;
using Rect = juce::Rectangle<float>;

// The kit's palette, and the few colours of the art built on it.
const Colour background { 0xff1f1d1b };
const Colour panelGrey { 0xff2a2724 };
const Colour outline { 0xff4a453f };
const Colour ink { 0xfff2e9dc };
const Colour inkDim { 0xff9a918a };
const Colour accent { 0xffff7a3d };
const Colour accentSoft { 0xff8a4a2a };
const Colour amber { 0xffffb347 };
const Colour cream { 0xffeae0c8 };
const Colour well { 0xff0e0c0a };
const Colour black = juce::Colours::black;
const Colour white = juce::Colours::white;

constexpr float pi = 3.14159265f;
// A knob sweeps 300 degrees, from -150 to +150, measured clockwise from straight up. The gap of 60
// degrees is at the bottom. dial spreads its ticks over this range with onDial, so both must keep
// the same zero and direction.
constexpr float knobStart = -150.0f * pi / 180.0f;
constexpr float knobEnd = 150.0f * pi / 180.0f;

// Both are null until loadFonts fills them, and font reads them on each call, so a later loadFonts
// changes the text drawn from then on.
juce::Typeface::Ptr boldFace, plainFace;
// The distinct strings handed to label so far. Repeats collapse into one entry, and nothing here
// empties the set, so it gathers over successive drawings.
std::set<std::string> textsSet;

// The edges go over to floats without being rounded to whole pixels, so fractional positions
// survive into the drawing.
Rect R(const Box& b) { return { (float) b.x, (float) b.y, (float) b.w, (float) b.h }; }

// The typeface carries no size of its own here, so the height is set afterwards. Callers that need
// letter spacing add it to the returned font before measuring with it.
juce::Font font(float height, bool bold = true)
{
    juce::Font f(bold ? boldFace : plainFace);
    f.setHeight(height);
    return f;
}

// A label set in the panel's printing: cream ink with a faint shadow under it. The text is squeezed
// sideways when it would not fit the rectangle.
void label(Graphics& g, const std::string& s, Rect r, float height, Colour c,
           juce::Justification j = juce::Justification::centred, bool bold = true, float kerning = 0.06f)
{
    // The string is recorded as passed, whatever squeezing follows. Callers that skip an element
    // outside the clip region never get here, so the set depends on what area was being painted.
    textsSet.insert(s);
    juce::Font f = font(height, bold);
    f.setExtraKerningFactor(kerning);
    // The spacing must already be set, since it adds to the measured width; measured without it, a
    // widely spaced label would seem to fit and then overrun.
    const float w = f.getStringWidthFloat(s);
    // The squeeze stops at 0.55 so that letters stay readable. Text 100 wide in a rectangle of 60
    // is scaled by 0.6, while text 200 wide would need 0.3 and gets 0.55, leaving it at 110, still
    // wider than its rectangle. The test for w above zero keeps an empty string out of the
    // division.
    if (w > r.getWidth() && w > 0)
        f.setHorizontalScale(juce::jmax(0.55f, r.getWidth() / w));
    g.setFont(f);
    // The shadow's alpha follows the text's own, so a faint label keeps a fainter shadow: the bay
    // names at 0.10 get 0.06. With a fixed 0.6 the shadow would be darker than the text it belongs
    // to. It goes down first, 7 percent of the height lower, and the text then covers most of it.
    g.setColour(black.withAlpha(0.6f * c.getFloatAlpha()));
    g.drawText(s, r.translated(0, height * 0.07f), j, false);
    g.setColour(c);
    g.drawText(s, r, j, false);
}

// A raised surface: shadow, a face lit from above, a bright top edge and a dark bottom edge.
void raised(Graphics& g, Rect r, float corner, Colour base, float shadow = 1.0f)
{
    // Three translucent layers, grown by 0.6, 1.4 and 2.2 and dropped by 1.0, 1.8 and 2.6, overlap
    // most near the surface, so the shadow thins outwards without a blur. A shadow of 0 makes the
    // layers fully transparent, which drawerBox uses to go without one.
    for (int i = 0; i < 3; ++i)
    {
        g.setColour(black.withAlpha(0.12f * shadow));
        g.fillRoundedRectangle(r.expanded(0.6f + i * 0.8f).translated(0, 1.0f + i * 0.8f), corner + 1 + i);
    }
    // Both gradient points share the same x, which makes the shading purely vertical; the value of
    // x itself does not matter. The same holds for the other gradients written with 0 twice.
    g.setGradientFill(ColourGradient(base.brighter(0.12f), 0, r.getY(), base.darker(0.22f), 0, r.getBottom(), false));
    g.fillRoundedRectangle(r, corner);
    g.setGradientFill(ColourGradient(white.withAlpha(0.22f), 0, r.getY(), black.withAlpha(0.45f), 0, r.getBottom(), false));
    // A stroke is centred on its path, so pulling the rectangle in by half the line width keeps
    // the one unit wide edge inside r.
    g.drawRoundedRectangle(r.reduced(0.5f), corner, 1.0f);
}

// A surface sunk into the one around it: dark at the top where the edge shades it, a light lip below.
void sunken(Graphics& g, Rect r, float corner, Colour base)
{
    // The shade fades over at most 14 units and the rest is plain base colour. A tall well
    // therefore has the same depth of shadow at its top as a short one, and a surface lower than
    // 14 fades over its whole height.
    g.setGradientFill(ColourGradient(base.darker(0.5f), 0, r.getY(), base, 0, r.getY() + juce::jmin(r.getHeight(), 14.0f), false));
    g.fillRoundedRectangle(r, corner);
    // The reverse of the edge in raised: dark above and light below. Swapping the two colours
    // would make the surface look as if it stood out.
    g.setGradientFill(ColourGradient(black.withAlpha(0.6f), 0, r.getY(), white.withAlpha(0.12f), 0, r.getBottom(), false));
    g.drawRoundedRectangle(r.reduced(0.4f), corner, 0.8f);
}

// Built from the outside in: a shadow slightly larger than the head, the domed head lit from the
// upper left, its rim, then the slot. The angle turns the slot alone, so the light stays in the
// same place on each screw.
void screw(Graphics& g, float cx, float cy, float r, float angle)
{
    g.setColour(black.withAlpha(0.45f));
    g.fillEllipse(cx - r * 1.15f + 0.3f, cy - r * 1.15f + 0.7f, r * 2.3f, r * 2.3f);
    g.setGradientFill(ColourGradient(Colour(0xffcfc9bf), cx - r * 0.5f, cy - r * 0.6f, Colour(0xff4a453f), cx + r * 0.6f,
                                     cy + r * 0.8f, true));
    g.fillEllipse(cx - r, cy - r, 2 * r, 2 * r);
    g.setColour(black.withAlpha(0.6f));
    g.drawEllipse(cx - r, cy - r, 2 * r, 2 * r, 0.4f);
    Path slot;
    // The slot is centred on the origin so that the rotation turns it about its own middle; the
    // move to cx, cy has to come after that, or the slot would swing round the canvas origin.
    slot.addRectangle(-r * 0.8f, -r * 0.14f, r * 1.6f, r * 0.28f);
    slot.applyTransform(juce::AffineTransform::rotation(angle).translated(cx, cy));
    g.setColour(Colour(0xff24211d));
    g.fillPath(slot);
    g.setColour(white.withAlpha(0.25f));
    // The pale copy sits 0.18 of the radius lower, and the dark slot is filled once more over it,
    // which leaves just a thin light lip. The shift is applied after the slot has been turned, so
    // the lip falls on the lower side at any angle.
    g.fillPath(slot, juce::AffineTransform::translation(0.0f, r * 0.18f));
    g.setColour(Colour(0xff24211d));
    g.fillPath(slot);
}

// Angle 0 is straight up and angles grow clockwise; the cosine is subtracted because y grows
// downwards. A quarter turn gives (cx + r, cy), and knobStart at -150 degrees gives (cx - 0.5r, cy
// + 0.87r), the lower left.
juce::Point<float> onDial(float cx, float cy, float r, float angle)
{
    return { cx + std::sin(angle) * r, cy - std::cos(angle) * r };
}

// The printed scale round a knob, and the soft shadow the cap throws.
void dial(Graphics& g, float cx, float cy, float r, Colour c, int ticks)
{
    // The gradient reaches zero alpha at 1.3r from its centre, exactly where the ellipse ends, so
    // the shadow has no visible rim. The centre sits 0.12r low, as light from above would throw
    // it.
    g.setGradientFill(ColourGradient(black.withAlpha(0.55f), cx + 0.5f, cy + r * 0.12f, black.withAlpha(0.0f), cx + 0.5f,
                                     cy + r * 0.12f + r * 1.3f, true));
    g.fillEllipse(cx - r * 1.3f + 0.5f, cy - r * 1.3f + r * 0.12f, r * 2.6f, r * 2.6f);
    // The fixed minimums take over on small knobs, where a share of the radius would be too thin
    // to see. For r = 10, the ticks run from 11.6 to 13.6 instead of 11.4 to 13.
    const float inner = r + juce::jmax(1.6f, r * 0.14f);
    const float outer = r + juce::jmax(3.6f, r * 0.3f);
    const float width = juce::jmax(0.7f, r * 0.06f);
    g.setColour(c);
    for (int i = 0; i < ticks; ++i)
    {
        // Dividing by ticks - 1 puts the first and last marks exactly on the ends of the sweep,
        // and means ticks must be at least 2. With 11 ticks the step is 30 degrees and number 5
        // points straight up.
        const float a = knobStart + (knobEnd - knobStart) * (float) i / (float) (ticks - 1);
        // The middle mark comes from an integer division, 11 / 2 = 5, so an odd number of ticks is
        // needed for the long mark to fall at the top.
        const bool major = i == 0 || i == ticks - 1 || i == ticks / 2;
        const auto p0 = onDial(cx, cy, inner, a);
        const auto p1 = onDial(cx, cy, major ? outer + 0.8f : outer, a);
        g.drawLine({ p0, p1 }, major ? width * 1.5f : width);
    }
}

// A round lamp; lit, it glows inside its own rectangle.
void lamp(Graphics& g, Rect b, bool lit, Colour glow = amber)
{
    // The lamp is as wide as the shorter side and centred, so a rectangle that is not square still
    // gives a round lamp.
    const float r = juce::jmin(b.getWidth(), b.getHeight()) / 2;
    const auto c = b.getCentre();
    g.setGradientFill(ColourGradient(Colour(0xff070605), c.x, c.y - r, Colour(0xff3a352f), c.x, c.y + r, false));
    g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    // The lens takes 72 percent of the radius. What is left shows as a dark bezel, and when lit
    // this is where the glow can be seen.
    const float lr = r * 0.72f;
    if (lit)
    {
        // The glow fades to nothing at r, the edge of the bezel, so a lit lamp changes no pixels
        // beyond an unlit one's circle and can be swapped for it in place.
        g.setGradientFill(ColourGradient(glow.withAlpha(0.9f), c.x, c.y, glow.withAlpha(0.0f), c.x + r, c.y, true));
        g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
        ColourGradient lens(Colour(0xfffff4d8), c.x - lr * 0.2f, c.y - lr * 0.3f, glow.darker(0.4f), c.x + lr, c.y + lr, true);
        // The middle stop keeps the lens from turning pale all over: near white at the hot spot,
        // the full glow colour at 45 percent of the way, then a darker rim.
        lens.addColour(0.45, glow);
        g.setGradientFill(lens);
    }
    else
    {
        g.setGradientFill(ColourGradient(Colour(0xff6a3a1e), c.x - lr * 0.2f, c.y - lr * 0.3f, Colour(0xff1e0f08), c.x + lr,
                                         c.y + lr, true));
    }
    // Filled with whichever gradient the branch above left set, so a colour change must not slip
    // in between.
    g.fillEllipse(c.x - lr, c.y - lr, 2 * lr, 2 * lr);
    g.setColour(white.withAlpha(lit ? 0.75f : 0.3f));
    g.fillEllipse(c.x - lr * 0.55f, c.y - lr * 0.62f, lr * 0.55f, lr * 0.38f);
}

// A key: a cap in its well with a lamp strip and its caption; lit, the strip and the caption glow.
void key(Graphics& g, Rect b, const std::string& caption, bool lit)
{
    // The rounding is a fifth of the height up to 3 units: a key 12 high gets 2.4, and keys from
    // 15 up get 3.
    const float corner = juce::jmin(3.0f, b.getHeight() * 0.2f);
    g.setColour(well);
    g.fillRoundedRectangle(b, corner);
    // The cap leaves 1.1 units of the well showing round it and half a unit more below, since
    // removeFromBottom shortens cap in place. The thicker dark line at the foot makes the cap look
    // raised.
    Rect cap = b.reduced(1.1f);
    cap.removeFromBottom(0.5f);
    if (lit)
        g.setGradientFill(ColourGradient(Colour(0xff6b4126), 0, cap.getY(), Colour(0xff3b2417), 0, cap.getBottom(), false));
    else
        g.setGradientFill(ColourGradient(Colour(0xff45403a), 0, cap.getY(), Colour(0xff2a2622), 0, cap.getBottom(), false));
    g.fillRoundedRectangle(cap, corner * 0.8f);
    g.setColour(white.withAlpha(lit ? 0.28f : 0.16f));
    g.drawLine(cap.getX() + corner, cap.getY() + 0.4f, cap.getRight() - corner, cap.getY() + 0.4f, 0.6f);

    // A small key has no room for a lamp strip: its whole cap lights up instead.
    if (b.getHeight() < 14)
    {
        if (lit)
        {
            g.setGradientFill(ColourGradient(Colour(0xffd07a34), 0, cap.getY(), Colour(0xff8a4420), 0, cap.getBottom(), false));
            g.fillRoundedRectangle(cap, corner * 0.8f);
            g.setColour(amber.withAlpha(0.8f));
            g.drawRoundedRectangle(cap.reduced(0.3f), corner * 0.8f, 0.6f);
        }
        // Captions are capitals and figures: the font may be a little taller than the cap.
        const float h = juce::jmin(cap.getHeight() * 1.08f, 9.5f);
        // The text area is almost as wide as the cap, since no strip takes space. The caption goes
        // last because the lit cap above is filled over the first one and would cover it.
        label(g, caption, cap.reduced(0.6f, 0).translated(0, 0.3f), h, lit ? Colour(0xfffffaf0) : Colour(0xffd6ccb8),
              juce::Justification::centred, true, 0.02f);
        return;
    }
    const float stripH = juce::jmax(1.6f, cap.getHeight() * 0.13f);
    Rect strip(cap.getX() + 2.5f, cap.getY() + 1.6f, cap.getWidth() - 5.0f, stripH);
    if (lit)
    {
        // The light spilling from the strip starts at its lower edge and fades to zero over 60
        // percent of the cap's height, the same span as the rectangle filled next. If the two
        // differed, the spill would end in a hard line.
        g.setGradientFill(ColourGradient(amber.withAlpha(0.55f), 0, strip.getBottom(), amber.withAlpha(0.0f), 0,
                                         strip.getBottom() + cap.getHeight() * 0.6f, false));
        g.fillRect(Rect(cap.getX() + 1, strip.getBottom(), cap.getWidth() - 2, cap.getHeight() * 0.6f));
        g.setColour(Colour(0xfffff0cc));
        g.fillRoundedRectangle(strip, stripH / 2);
        g.setColour(amber.withAlpha(0.6f));
        g.drawRoundedRectangle(strip.expanded(0.4f), stripH / 2, 0.8f);
    }
    else
    {
        g.setColour(Colour(0xff1a100a));
        g.fillRoundedRectangle(strip, stripH / 2);
    }
    Rect text = cap.withTrimmedTop(strip.getBottom() - cap.getY() + 0.3f).reduced(1.5f, 0);
    // Three limits meet here: 95 percent of the space under the strip, 46 percent of the key's
    // height but no less than 5.5, and 9 at the most. A key 16 high leaves about 9.7 under the
    // strip, so the limits are 9.2, 7.36 and 9, and the caption is 7.36 high.
    const float h = juce::jmin(text.getHeight() * 0.95f, juce::jmax(5.5f, b.getHeight() * 0.46f), 9.0f);
    label(g, caption, text, h, lit ? Colour(0xfffff3dc) : Colour(0xffd6ccb8), juce::Justification::centred, true, 0.04f);
}

// A jack socket: hexagonal nut, collar and hole, seen from the front.
void jackSocket(Graphics& g, float x, float y, float r, Colour ring)
{
    // The layers go from the widest to the narrowest: shadow at 1.12r, coloured ring at 1.02r, nut
    // at 0.86r, collar at 0.58r and hole at 0.34r. Each covers the middle of the one before, so
    // the sequence cannot be changed freely, and the socket reaches somewhat beyond the radius
    // passed in.
    g.setColour(black.withAlpha(0.5f));
    g.fillEllipse(x - r * 1.12f + r * 0.06f, y - r * 1.12f + r * 0.14f, r * 2.24f, r * 2.24f);
    g.setColour(ring);
    g.drawEllipse(x - r * 1.02f, y - r * 1.02f, r * 2.04f, r * 2.04f, r * 0.1f);
    Path nut;
    // Starting at pi / 6 turns the hexagon so that it has corners at the left and right and flat
    // sides at the top and bottom.
    nut.addPolygon({ x, y }, 6, r * 0.86f, pi / 6);
    g.setGradientFill(ColourGradient(Colour(0xffd9d4ca), x - 0.7f * r, y - 0.9f * r, Colour(0xff57524b), x + 0.7f * r,
                                     y + 0.9f * r, false));
    g.fillPath(nut);
    g.setColour(Colour(0xff1c1a17));
    g.strokePath(nut, juce::PathStrokeType(juce::jmax(0.5f, r * 0.05f)));
    const float cr = r * 0.58f;
    g.setGradientFill(ColourGradient(Colour(0xffb7b1a6), x - 0.4f * r, y - 0.5f * r, Colour(0xff66615a), x + 0.4f * r,
                                     y + 0.6f * r, false));
    g.fillEllipse(x - cr, y - cr, 2 * cr, 2 * cr);
    const float hr = r * 0.34f;
    g.setColour(black);
    g.fillEllipse(x - hr, y - hr, 2 * hr, 2 * hr);
    g.setColour(white.withAlpha(0.45f));
    g.fillEllipse(x - 0.5f * r, y - 0.6f * r, 0.22f * r, 0.14f * r);
}

// ------------------------------------------------------------------------------------------------
// The panel.

const Colour familyTint[5] = { Colour(0xff5c4a38), Colour(0xff633a2c), Colour(0xff434b39), Colour(0xff39434f),
                               Colour(0xff4c3b4e) };
// Runs in step with slotKeys and slotFamilies: frameElement finds an index in slotKeys, and bay
// uses it in both other tables. Adding or moving a slot means changing them together, along with
// the 12 in that search.
const char* const slotTitles[12] = { "SOURCE 1", "SOURCE 2", "SOURCE 3", "SHAPER", "FILTER 1", "FILTER 2",
                                     "MOD 1",    "MOD 2",    "MOD 3",    "FX 1",   "FX 2",     "FX 3" };

// slot must be a valid index from 0 to 11, because it is used on the tables unchecked.
void bay(Graphics& g, const Box& b, int slot)
{
    Rect r = R(b);
    const Colour floor(0xff191714);
    // The floor darkens over the top 30 units alone, in the manner of sunken but deeper, so the
    // bay looks further back than the wells.
    g.setGradientFill(ColourGradient(floor.darker(0.6f), 0, r.getY(), floor, 0, r.getY() + 30, false));
    g.fillRoundedRectangle(r, 3);
    // Mounting rails along the top and bottom, with their threaded holes.
    for (float y : { r.getY() + 3.0f, r.getBottom() - 11.0f })
    {
        Rect rail(r.getX() + 3, y, r.getWidth() - 6, 8);
        g.setGradientFill(ColourGradient(Colour(0xff3a3631), 0, rail.getY(), Colour(0xff201d1a), 0, rail.getBottom(), false));
        g.fillRoundedRectangle(rail, 1.5f);
        g.setColour(black.withAlpha(0.5f));
        g.drawRoundedRectangle(rail, 1.5f, 0.5f);
        // One hole for about each 26 units of rail, but at least two, because the spacing below
        // divides by holes - 1. A rail 130 long gets 5 holes, the outer ones 8 units from its ends
        // and the rest 28.5 apart.
        const int holes = juce::jmax(2, (int) (rail.getWidth() / 26));
        for (int i = 0; i < holes; ++i)
        {
            const float hx = rail.getX() + 8 + (rail.getWidth() - 16) * (float) i / (float) (holes - 1);
            g.setColour(Colour(0xff0b0a09));
            g.fillEllipse(hx - 1.8f, rail.getCentreY() - 1.8f, 3.6f, 3.6f);
            g.setColour(white.withAlpha(0.1f));
            g.drawEllipse(hx - 1.8f, rail.getCentreY() - 1.8f + 0.3f, 3.6f, 3.6f, 0.4f);
        }
    }
    // The family colour as a thin stripe, and the bay's name stamped into the floor.
    const Colour tint = familyTint[slotFamilies[slot]];
    g.setColour(tint.withAlpha(0.5f));
    g.fillRect(Rect(r.getX() + 10, r.getCentreY() + 11, r.getWidth() - 20, 1.2f));
    // White at a tenth of full strength reads as a stamp in the dark floor rather than as
    // printing. label scales its shadow down to match.
    label(g, slotTitles[slot], Rect(r.getX(), r.getCentreY() - 10, r.getWidth(), 18), 13, white.withAlpha(0.10f));
    g.setGradientFill(ColourGradient(black.withAlpha(0.8f), 0, r.getY(), white.withAlpha(0.14f), 0, r.getBottom(), false));
    g.drawRoundedRectangle(r.reduced(0.5f), 3, 1.0f);
}

// A block of the rack. The screws are set 5.5 units in from the corners at fixed, differing
// angles, so repeated drawings give the same picture; the low strip at the bottom of the panel
// turns them off.
void section(Graphics& g, Rect r, bool screws = true)
{
    raised(g, r, 5, Colour(0xff2e2a26), 0.8f);
    if (screws)
    {
        const float s = 5.5f;
        screw(g, r.getX() + s, r.getY() + s, 2.6f, 0.6f);
        screw(g, r.getRight() - s, r.getY() + s, 2.6f, 2.1f);
        screw(g, r.getX() + s, r.getBottom() - s, 2.6f, 1.2f);
        screw(g, r.getRight() - s, r.getBottom() - s, 2.6f, 0.2f);
    }
}

// The size 8.5 and the spacing 0.14 are repeated in headerRule, which measures this text before
// drawing it, so a change here needs the same change there.
void header(Graphics& g, const std::string& s, Rect r, juce::Justification j = juce::Justification::centredLeft)
{
    label(g, s, r, 8.5f, accent.withAlpha(0.9f), j, true, 0.14f);
}

// A rule with a header set into its gap, over a group of controls.
void headerRule(Graphics& g, const std::string& s, float x, float y, float w)
{
    // This must match the font that header uses, or the gap left in the rule will not fit the
    // text.
    juce::Font f = font(8.5f);
    f.setExtraKerningFactor(0.14f);
    // The 8 extra units leave 4 of clear space on each side of the text. With w = 152 and a
    // measured text of 32, tw is 40: each half of the rule is 56 long and the right one starts at
    // x + 96. The text plus this space has to be narrower than w for a rule to remain.
    const float tw = f.getStringWidthFloat(s) + 8;
    g.setColour(outline);
    g.fillRect(Rect(x + (w + tw) / 2, y + 4, (w - tw) / 2, 0.8f));
    g.fillRect(Rect(x, y + 4, (w - tw) / 2, 0.8f));
    header(g, s, Rect(x, y - 1, w, 10), juce::Justification::centred);
}

// Lets a partial repaint skip what lies outside its clip region. The margin of 8 units is for the
// shadows, tick marks and glows that spill over an element's box; testing the bare box would cut
// them off at the border of a repaint.
bool visible(Graphics& g, Rect r) { return g.clipRegionIntersects(r.getSmallestIntegerContainer().expanded(8)); }

// Draws the fixed part of one element in panel coordinates. Just keys and lamps look at lit, so
// the two states of the panel differ there alone.
void frameElement(Graphics& g, const FrameRect& f, bool lit)
{
    Rect r = R(f.box);
    if (!visible(g, r))
        return;
    switch (f.kind)
    {
    case Kind::knob:
    {
        const float rad = r.getWidth() / 2;
        // The scale and the cap's shadow are drawn here and no cap. Caps come from drawCap, which
        // lets them turn while the scale stays put.
        dial(g, r.getCentreX(), r.getCentreY(), rad, cream.withAlpha(0.75f), 11);
        label(g, f.caption, Rect(r.getCentreX() - 30, r.getBottom() + 6.5f, 60, 9), 7.5f, cream);
        break;
    }
    case Kind::key:
        key(g, r, f.caption, lit);
        break;
    case Kind::lamp:
    {
        lamp(g, r, lit);
        // Captions are step numbers, and the first of each group of four is picked out: "5" gives
        // (5 - 1) % 4 = 0, "6" gives 1. A caption that is not a number reads as 0 and gives -1, so
        // it is never a beat.
        const bool beat = (std::atoi(f.caption.c_str()) - 1) % 4 == 0;
        label(g, f.caption, Rect(r.getX() - 6, r.getBottom() + 1.5f, r.getWidth() + 12, 9), 7.5f,
              beat ? accent.withAlpha(0.9f) : inkDim);
        break;
    }
    case Kind::travel:
    {
        const float cx = r.getCentreX();
        for (int i = 0; i <= 8; ++i)
        {
            // Nine marks with 6 units left free at either end. In a travel 92 high they are 10
            // apart, with marks 0, 4 and 8 longer and the middle one brighter.
            const float y = r.getY() + 6 + (r.getHeight() - 12) * (float) i / 8.0f;
            const float len = (i == 0 || i == 4 || i == 8) ? 6.0f : 3.5f;
            g.setColour(cream.withAlpha(i == 4 ? 0.7f : 0.4f));
            g.fillRect(Rect(r.getX() - 1.5f, y - 0.4f, len, 0.8f));
            // Mirrors the mark on the left: both start 1.5 units outside the box and run inwards,
            // so a longer mark grows towards the slot and not away from it.
            g.fillRect(Rect(r.getRight() + 1.5f - len, y - 0.4f, len, 0.8f));
        }
        // The slot comes after the marks so that it would cover their inner ends if a narrow box
        // made them meet.
        sunken(g, Rect(cx - 3, r.getY() + 2, 6, r.getHeight() - 4), 3, Colour(0xff0c0b0a));
        break;
    }
    case Kind::jack:
        jackSocket(g, r.getCentreX(), r.getCentreY(), r.getWidth() / 2 * 0.9f, accentSoft);
        label(g, f.caption, Rect(r.getCentreX() - 34, r.getY() - 18.5f, 68, 9), 7, cream);
        break;
    case Kind::socket:
        jackSocket(g, r.getCentreX(), r.getCentreY(), r.getWidth() / 2, Colour(0xff7a6e5e));
        break;
    case Kind::lcd:
    {
        raised(g, r, 6, Colour(0xff34302b));
        sunken(g, r.reduced(2.5f), 4.5f, Colour(0xff171512));
        // The glass and the two wells below are in fixed panel coordinates and do not follow
        // f.box, although the bezel does. Moving the display in the layout means changing these
        // numbers too.
        Rect glass(824, 791, 263, 41);
        g.setColour(Colour(0xff0d1410));
        g.fillRoundedRectangle(glass, 3);
        {
            // The display's dot matrix, unlit, faintly through the glass.
            juce::Graphics::ScopedSaveState state(g);
            // The clip cuts dots that would cross the glass's edge. The saved state puts the old
            // clip back at the end of this block; without that, the shading that follows and the
            // rest of the panel would be confined to the glass.
            g.reduceClipRegion(glass.reduced(2).getSmallestIntegerContainer());
            g.setColour(Colour(0xff1a2620));
            // Dots 2 units square on a pitch of 3, which leaves dark lines one unit wide between
            // them.
            for (float y = glass.getY() + 3; y < glass.getBottom() - 2; y += 3)
                for (float x = glass.getX() + 3; x < glass.getRight() - 2; x += 3)
                    g.fillRect(Rect(x, y, 2, 2));
        }
        // A soft inner shadow along the glass's upper edge.
        g.setGradientFill(ColourGradient(black.withAlpha(0.5f), 0, glass.getY(), black.withAlpha(0.0f), 0, glass.getY() + 6, false));
        g.fillRoundedRectangle(glass.withHeight(6), 3);
        g.setGradientFill(ColourGradient(white.withAlpha(0.07f), 0, glass.getY(), white.withAlpha(0.0f), 0,
                                         glass.getY() + glass.getHeight() * 0.45f, false));
        g.fillRoundedRectangle(glass.withHeight(glass.getHeight() * 0.45f), 3);
        g.setColour(Colour(0xff222e28));
        g.drawRoundedRectangle(glass.reduced(0.5f), 3, 1.0f);
        // Wells for the areas on either side of the glass. They run from 790 to 822 and from 1089
        // to 1121, two units clear of the glass at 824 and 1087, and expanded(1) takes up one of
        // those units.
        for (Rect a : { Rect(790, 791, 32, 41), Rect(1089, 791, 32, 41) })
            sunken(g, a.expanded(1), 4, Colour(0xff0e0c0a));
        break;
    }
    case Kind::button:
        sunken(g, r.expanded(2.5f), 6, Colour(0xff14120f));
        break;
    case Kind::logo:
        sunken(g, r.expanded(2), 5, Colour(0xff1b1916));
        break;
    case Kind::slot:
    {
        // The slot's number is found from its name, since the element does not carry it. A name
        // that is not in slotKeys draws nothing.
        for (int i = 0; i < 12; ++i)
            if (f.name == slotKeys[i])
                bay(g, f.box, i);
        break;
    }
    // These kinds leave no mark on the panel itself. They are listed one by one and there is no
    // default, so a compiler's switch warning can point to a kind added later and not handled
    // here.
    case Kind::fader:
    case Kind::lcdText:
    case Kind::mascot:
    case Kind::panel:
        break;
    }
}

// Everything on the face that does not come from the element list. It has to be painted before the
// elements, as the opening fill covers the full design size.
void panelBase(Graphics& g)
{
    Rect all(0, 0, (float) designWidth, (float) designHeight);
    g.setGradientFill(ColourGradient(Colour(0xff2b2825), 0, 0, Colour(0xff1d1b19), 0, (float) designHeight, false));
    g.fillRect(all);
    // Fine horizontal brushing of the metal.
    for (int y = 0; y < designHeight; y += 3)
    {
        // Lines alternate between two faint strengths: y = 0 gives 0.02, y = 3 gives 0.012, y = 6
        // gives 0.02 again. An even strength would look like ruled paper.
        g.setColour(white.withAlpha(((y / 3) % 2) ? 0.012f : 0.02f));
        g.fillRect(Rect(0, (float) y, (float) designWidth, 1));
    }
    // The outer frame of the face.
    g.setColour(black.withAlpha(0.6f));
    g.drawRect(all, 2.0f);
    g.setColour(white.withAlpha(0.06f));
    // Pulled in by 2, the thickness of the dark frame, so the light line lies just inside it and
    // is not drawn over it.
    g.drawRect(all.reduced(2), 1.0f);

    // The left column: the presets, the yimble's niche, the grille.
    Rect left(4, 4, 290, 832);
    section(g, left);
    // A rack ear down the column's right edge, with its mounting slots.
    if (visible(g, Rect(260, 90, 30, 700)))
    {
        Rect ear(263, 94, 22, 690);
        sunken(g, ear, 4, Colour(0xff201d1a));
        for (int i = 0; i < 6; ++i)
        {
            // Six slots evenly spread with 30 units free at the ends: 94 + 30 = 124 for the first
            // centre, then 126 apart down to 754. The 5 is the number of gaps and must stay one
            // less than the loop's count.
            const float y = ear.getY() + 30 + (ear.getHeight() - 60) * (float) i / 5.0f;
            g.setColour(Colour(0xff0a0908));
            g.fillRoundedRectangle(Rect(ear.getCentreX() - 3.5f, y - 9, 7, 18), 3.5f);
            g.setColour(white.withAlpha(0.1f));
            g.drawRoundedRectangle(Rect(ear.getCentreX() - 3.5f, y - 9 + 0.6f, 7, 18), 3.5f, 0.5f);
        }
    }
    // The well the face's Routes display sits in, under the preset button's.
    if (visible(g, Rect(12, 52, 244, 36)))
        sunken(g, Rect(13.5f, 53.5f, 241, 33), 6, Colour(0xff14120f));
    // The tests in this column let a repaint of one small area skip the rest. Their rectangles are
    // written out separately from what they guard, so a part that is moved needs its test moved as
    // well.
    if (visible(g, Rect(20, 94, 256, 64)))
    {
        Rect plaque(13.5f, 94, 241, 60);
        sunken(g, plaque, 5, Colour(0xff1a1815));
        label(g, "MURKHOLLOW", plaque.withHeight(36).translated(0, 6), 24, cream, juce::Justification::centred, true, 0.18f);
        label(g, "MODULE RACK SYNTHESIZER", plaque.withTrimmedTop(36).withHeight(14), 8, accent.withAlpha(0.9f),
              juce::Justification::centred, true, 0.3f);
    }
    if (visible(g, Rect(18, 166, 204, 340)))
    {
        Rect niche(26, 168, 188, 336);
        sunken(g, niche, 60, Colour(0xff151310));
        // A warm glow that fades out 140 units from (120, 400), near the middle of the yimble's
        // body. drawYimble uses the same coordinates as the panel, so the niche and the figure
        // have to move together.
        g.setGradientFill(ColourGradient(accentSoft.withAlpha(0.22f), 120, 400, accentSoft.withAlpha(0.0f), 120, 540, true));
        g.fillRoundedRectangle(niche.reduced(4), 56);
        g.setColour(black.withAlpha(0.35f));
        // The shadow on the niche's floor. It spans x 62 to 178 and y 474 to 496, just under the
        // feet that drawYimble places between 466 and 488.
        g.fillEllipse(62, 474, 116, 22);
    }
    if (visible(g, Rect(20, 520, 256, 256)))
    {
        Rect grille(13.5f, 524, 241, 246);
        sunken(g, grille, 8, Colour(0xff1c1a17));
        for (int row = 0; row < 30; ++row)
            for (int col = 0; col < 30; ++col)
            {
                // Odd rows are shifted by 3.9, half the pitch of 7.8, so the holes sit in a
                // staggered pattern.
                const float x = grille.getX() + 12 + col * 7.8f + (row % 2) * 3.9f;
                const float y = grille.getY() + 12 + row * 7.6f;
                // Thirty columns are more than the plate holds, and this cuts them at the right
                // margin. Even rows keep 29 holes and odd rows 28, because of their shift.
                if (x > grille.getRight() - 10)
                    continue;
                g.setColour(Colour(0xff080706));
                g.fillEllipse(x - 1.9f, y - 1.9f, 3.8f, 3.8f);
                // A thin light sliver at the bottom of each hole, the lip that catches light from
                // above.
                g.setColour(white.withAlpha(0.07f));
                g.fillEllipse(x - 1.9f, y + 1.2f, 3.8f, 1.0f);
            }
        label(g, "PELLMOSS AUDIO", Rect(13.5f, 774, 248, 12), 8, inkDim, juce::Justification::centred, true, 0.35f);
    }

    // The rack: sequencer band, voice and amp blocks, the bottom strip.
    section(g, Rect(300, 6, 974, 202));
    section(g, Rect(1018, 213, 256, 192));
    section(g, Rect(914, 409, 360, 162));
    section(g, Rect(300, 777, 974, 59), false);

    header(g, "SEQUENCER", Rect(310, 12, 120, 12));
    // Beats: a groove between every four steps.
    for (int k : { 5, 9, 13 })
    {
        // Steps are columns 43 wide starting at 576, and the groove goes just before the first
        // step of a group: 747.4 for step 5, 919.4 for step 9 and 1091.4 for step 13. These
        // numbers repeat the step layout and have to follow it if it changes.
        const float x = 576.0f + 43.0f * (float) (k - 1) - 0.6f;
        g.setColour(black.withAlpha(0.45f));
        g.fillRect(Rect(x, 20, 0.8f, 180));
        // The light line right beside the dark one turns a plain line into a groove.
        g.setColour(white.withAlpha(0.07f));
        g.fillRect(Rect(x + 0.8f, 20, 0.6f, 180));
    }
    g.setColour(outline);
    g.fillRect(Rect(310, 24, 250, 0.8f));
    header(g, "RATE", Rect(310, 61, 100, 10));
    header(g, "ARPEGGIATOR", Rect(310, 99, 150, 10));
    g.setColour(outline);
    g.fillRect(Rect(570, 14, 0.8f, 188));
    // Between the two frame sockets, level with them: the routing view writes the sockets' names
    // at their left, where a heading in the corner would sit under them.
    header(g, "VOICE", Rect(1104, 226, 46, 10), juce::Justification::centred);
    headerRule(g, "MODE", 1030, 340, 152);
    header(g, "FILTERS", Rect(926, 420, 80, 10));
    header(g, "AMP ENVELOPE", Rect(1008, 420, 150, 10));
    g.setColour(outline);
    g.fillRect(Rect(998, 418, 0.8f, 144));
    header(g, "SOURCES", Rect(306, 811, 42, 10));
}
} // namespace

// Returns a reference to the live set, so a caller that holds on to it will see strings from later
// drawings too. It is complete just when the drawing of interest has been done, with nothing
// clipped away.
const std::set<std::string>& texts() { return textsSet; }

// Reads both faces and reports whether both are there. On false one of them may still be set, so
// the result has to be checked before drawing text, rather than taking one good face as enough.
bool loadFonts()
{
    auto load = [](const char* path) -> juce::Typeface::Ptr {
        juce::MemoryBlock data;
        // A file that cannot be read and a file with no bytes are treated alike, as a missing
        // face, so no empty block goes on to the typeface parser.
        if (!juce::File(path).loadFileAsData(data) || data.getSize() == 0)
            return nullptr;
        return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
    };
    boldFace = load("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    plainFace = load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return boldFace != nullptr && plainFace != nullptr;
}

// Elements are painted in the order frameRects gives them, so where two overlap the later one is
// on top. lit is passed on to each of them and the base does not depend on it.
void drawPanel(Graphics& g, bool lit)
{
    panelBase(g);
    for (const auto& f : frameRects())
        frameElement(g, f, lit);
}

// ------------------------------------------------------------------------------------------------
// Plates.

// The in-switch of a plate: a small sunken plate with its caption; the lamp sits at its left.
void inSwitch(Graphics& g, Rect b)
{
    // The plate fills the whole of b, including the place of the lamp, so a lamp has to be drawn
    // after it. The caption starts 17 units in to stay clear of that lamp.
    sunken(g, b, 4, Colour(0xff181512));
    label(g, "IN", Rect(b.getX() + 17, b.getY(), b.getWidth() - 18, b.getHeight()), 7.5f, cream);
}

// Indexed by family like familyTint, and needs an entry for each family. These brighter colours
// are for the rule and the emblem, the darker tints for the metal.
const Colour familyAccent[5] = { amber, Colour(0xffff7a5a), Colour(0xffb8d48a), Colour(0xff8ac0ff), Colour(0xffe0a0f0) };

// The small engraved picture of what a family does: a saw, a folded wave, a filter's slope with its
// peak, a slow sine, echoes.
void emblem(Graphics& g, int family, float cx, float cy, Colour c)
{
    // Each picture is a single path fitted to a box of about 26 by 7 round (cx, cy), so that one
    // shadow and one stroke at the end serve for all families.
    Path p;
    const float w = 26, h = 7;
    const float x0 = cx - w / 2, y0 = cy - h / 2;
    switch (family)
    {
    case 0:
        p.startNewSubPath(x0, y0 + h);
        for (int i = 0; i < 3; ++i)
        {
            // One tooth is a slanted rise across a third of the width and then a straight drop
            // back to the base line.
            p.lineTo(x0 + w * (i + 1) / 3.0f, y0);
            p.lineTo(x0 + w * (i + 1) / 3.0f, y0 + h);
        }
        break;
    case 1:
        p.startNewSubPath(x0, cy);
        for (int i = 1; i <= 40; ++i)
        {
            const float t = (float) i / 40.0f;
            // A sine of one and a half cycles is raised to 1.3 and then cut at 0.6, which gives
            // flat tops. The division by 1.2 in the next line turns 0.6 into 3.5, half of the
            // box's height, so the tops just reach its edges.
            const float v = juce::jlimit(-0.6f, 0.6f, std::sin(t * 2 * pi * 1.5f) * 1.3f);
            p.lineTo(x0 + w * t, cy - v * h / 1.2f);
        }
        break;
    case 2:
        p.startNewSubPath(x0, cy - 1);
        // Flat for 45 percent of the width, then one curve pulled up by its control point makes
        // the peak, and a second falls below the starting level to the right.
        p.lineTo(x0 + w * 0.45f, cy - 1);
        p.quadraticTo(x0 + w * 0.58f, y0 - 3, x0 + w * 0.64f, cy);
        p.quadraticTo(x0 + w * 0.74f, y0 + h + 2, x0 + w, y0 + h + 2);
        break;
    case 3:
        p.startNewSubPath(x0, cy);
        for (int i = 1; i <= 40; ++i)
        {
            const float t = (float) i / 40.0f;
            p.lineTo(x0 + w * t, cy - std::sin(t * 2 * pi) * h / 2);
        }
        break;
    default:
        for (int i = 0; i < 3; ++i)
        {
            // Radii of 3, 6.5 and 10 about a point left of the centre. The angles 0.6 to 2.54 are
            // radians clockwise from the top, about 34 to 146 degrees, so the arcs open out to the
            // right of the dot like sound leaving it.
            const float rr = 3.0f + 3.5f * (float) i;
            p.addCentredArc(cx - 8, cy, rr, rr, 0, 0.6f, 2.54f, true);
        }
        p.addEllipse(cx - 9.6f, cy - 1.6f, 3.2f, 3.2f);
        break;
    }
    g.setColour(black.withAlpha(0.5f));
    // The dark copy is slightly wider and 0.6 lower, so it shows under the line as an engraved
    // edge. It must precede the coloured stroke.
    g.strokePath(p, juce::PathStrokeType(1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                 juce::AffineTransform::translation(0, 0.6f));
    g.setColour(c);
    g.strokePath(p, juce::PathStrokeType(1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// A plate's own shade of its family's colour, the same for the same module every time.
Colour plateTint(const Plate& p)
{
    // Blank plates and plates for missing modules keep the pure family colour; the others are
    // shifted by a hash of p.art.
    const Colour family = familyTint[p.family];
    if (p.blank || p.missing)
        return family;
    // A 32-bit FNV-1a hash, where overflow simply wraps because the type is unsigned. It is
    // written out here because std::hash may give different values under another library, and the
    // shades have to stay put.
    uint32_t h = 2166136261u;
    // The cast to uint8_t matters where char is signed: a byte above 127 would otherwise be
    // sign-extended and flip the upper bits of the hash.
    for (char c : p.art)
        h = (h ^ (uint8_t) c) * 16777619u;
    // The two lowest bytes become numbers from -0.5 to 0.5. A byte of 0 gives -0.5 and 255 gives
    // 0.5, and the two are used as separate sources of variation.
    const float a = (float) (h & 0xff) / 255.0f - 0.5f, b = (float) ((h >> 8) & 0xff) / 255.0f - 0.5f;
    // The shifts stay small enough for the family to be recognised: the hue moves by at most 0.025
    // of the circle, the saturation by 17.5 percent and the brightness by 6 percent. The jlimit
    // holds the saturation in the range that an HSV colour accepts.
    return Colour::fromHSV(family.getHue() + a * 0.05f, juce::jlimit(0.0f, 1.0f, family.getSaturation() * (1.0f + b * 0.35f)),
                           family.getBrightness() * (1.0f + (a + b) * 0.06f), 1.0f);
}

// An engraved frame round each row of two or more knobs with their captions, where it crosses no
// other part of the plate.
void knobRowFrames(Graphics& g, const Plate& p, Rect plate)
{
    // The pointers refer to elements of p.parts, which stays unchanged here. Their order is the
    // order of the list, and the search for a row's first knob depends on that.
    std::vector<const PlatePart*> knobs;
    for (const auto& part : p.parts)
        if (part.type == PlatePart::knob)
            knobs.push_back(&part);
    std::vector<Rect> frames;
    for (const auto* k : knobs)
    {
        Rect row;
        int count = 0;
        bool first = true;
        // A row is made of the knobs whose centres are less than one unit apart in height from
        // k's. The whole list is searched for each k, so a row of three is gathered three times
        // and has to be drawn for one of them alone.
        for (const auto* o : knobs)
            if (std::abs(o->box.cy() - k->box.cy()) < 1.0)
            {
                // Both pointers are into the same vector, so this compares positions in the list.
                // If an earlier knob belongs to the row, that one has drawn or rejected the frame
                // already.
                if (o < k)
                    first = false;
                const float cx = (float) o->box.cx(), cy = (float) o->box.cy(), rad = (float) p.capRadius;
                // The area of the cap with its caption, using the same caption offset as the knob
                // case in drawPlate. For a radius of 10 it is 34 wide and 40.2 high, and ends 1.5
                // below the caption's rectangle. If the caption moves there, this must follow.
                const Rect around(cx - rad - 7, cy - rad - 6, 2 * rad + 14, 2 * rad + 6 + juce::jmax(4.2f, rad * 0.34f) + 10);
                row = count++ == 0 ? around : row.getUnion(around);
            }
        if (!first || count < 2)
            continue;
        // Widens the row by 2 units on both sides before the tests, so the tests see the final
        // frame.
        row = row.withX(row.getX() - 2).withRight(row.getRight() + 2);
        // A frame is dropped altogether if it gets within 4 units of the plate's edge or meets
        // another kind of part, a header or an earlier frame. There is no attempt to shrink it.
        bool clear = plate.reduced(4).contains(row);
        for (const auto& part : p.parts)
            if (part.type != PlatePart::knob && R(part.box).intersects(row))
                clear = false;
        for (const auto& h : p.headers)
            if (R(h.box).intersects(row))
                clear = false;
        for (const auto& f : frames)
            if (f.expanded(2).intersects(row))
                clear = false;
        if (!clear)
            continue;
        // Just the frames that are really drawn are kept, so a rejected row does not block the
        // ones after it.
        frames.push_back(row);
        g.setColour(white.withAlpha(0.07f));
        // The light outline 0.8 lower goes first and the dark one over it, which makes the frame
        // look cut into the metal.
        g.drawRoundedRectangle(row.translated(0, 0.8f).reduced(0.4f), 4, 0.8f);
        g.setColour(black.withAlpha(0.3f));
        g.drawRoundedRectangle(row.reduced(0.4f), 4, 0.8f);
    }
}

void drawPlate(Graphics& g, const Plate& p, bool lit)
{
    // The gradients, the grain and the screws below count from zero, so the plate is laid out with
    // its top left corner at the origin. Placing it elsewhere is up to the transform of g.
    const Box size = plateSize(p.size);
    Rect r = R(size);
    const Colour base = plateTint(p);
    g.setGradientFill(ColourGradient(base.brighter(0.18f), 0, 0, base.darker(0.3f), 0, r.getBottom(), false));
    g.fillRoundedRectangle(r, 4);
    // A brushed grain across the plate.
    for (float y = 1; y < r.getBottom(); y += 2.5f)
    {
        g.setColour(white.withAlpha(0.018f));
        g.fillRect(Rect(2, y, r.getWidth() - 4, 0.7f));
    }
    g.setGradientFill(ColourGradient(white.withAlpha(0.3f), 0, 0, black.withAlpha(0.6f), 0, r.getBottom(), false));
    g.drawRoundedRectangle(r.reduced(0.5f), 4, 1.0f);
    g.setColour(black.withAlpha(0.25f));
    g.drawRoundedRectangle(r.reduced(2.0f), 3, 0.6f);

    // Family 3 is handled as the narrow format: its screws are at the top, its title is smaller
    // and higher, and it has no emblem. The rest have their screws at the foot, which leaves the
    // upper corners free.
    const bool narrow = p.family == 3;
    // Screws: in the corners the switches leave free.
    if (narrow)
    {
        screw(g, 6.5f, 6.5f, 2.6f, 0.4f);
        screw(g, r.getRight() - 6.5f, 6.5f, 2.6f, 1.9f);
    }
    else
    {
        screw(g, 6.5f, r.getBottom() - 6.5f, 2.6f, 0.9f);
        screw(g, r.getRight() - 6.5f, r.getBottom() - 6.5f, 2.6f, 2.4f);
    }

    // Title: the code name and the display name under it.
    if (!p.title.empty() && !p.missing)
    {
        // The wider title keeps 46 units free at the left and 30 at the right, the narrow one 12
        // on both sides for its screws. label squeezes a name that is too long for what remains.
        Rect t = narrow ? Rect(12, 4, r.getWidth() - 24, 15) : Rect(46, 5, r.getWidth() - 76, 16);
        label(g, p.title, t, narrow ? 10.0f : 12.0f, cream, juce::Justification::centred, true, 0.08f);
        Rect s = t.translated(0, narrow ? 11.5f : 13.5f).withHeight(9);
        label(g, p.subtitle, s, 7.5f, Colour(0xffe0d5be).withAlpha(0.9f), juce::Justification::centred, false, 0.08f);
        // The family's accent under the title, and its emblem at the foot of the wider plates.
        g.setColour(familyAccent[p.family].withAlpha(0.8f));
        // A fixed height just under the subtitle. It does not follow from the title's rectangle,
        // so moving the title means moving this as well.
        const float rule = narrow ? 28.5f : 34.5f;
        g.fillRoundedRectangle(Rect(r.getCentreX() - 18, rule, 36, 1.4f), 0.7f);
        // The emblem goes where no knob's label reaches.
        const Rect emblemArea(r.getCentreX() - 16, r.getBottom() - 15, 32, 11);
        // The emblem is given up as soon as one knob reaches into its place. The zone tested is 60
        // wide, like the caption's rectangle, and runs from the top of the knob's box to 13 units
        // below the cap.
        bool free = !narrow;
        for (const auto& part : p.parts)
            if (part.type == PlatePart::knob
                && Rect((float) part.box.cx() - 30, (float) part.box.y, 60, (float) part.box.h / 2 + (float) p.capRadius + 13)
                       .intersects(emblemArea))
                free = false;
        if (free)
            emblem(g, p.family, r.getCentreX(), r.getBottom() - 9.5f, familyAccent[p.family].withAlpha(0.75f));
    }
    if (p.blank || p.missing)
    {
        // Vents stamped across a blank plate.
        const float top = r.getHeight() * 0.3f, bottom = r.getHeight() * 0.78f;
        // Vents every 9 units between 30 and 78 percent of the height. On a plate 200 high they
        // start at 60 and stop before 156, which makes 11 of them.
        for (float y = top; y < bottom; y += 9)
            sunken(g, Rect(r.getWidth() * 0.2f, y, r.getWidth() * 0.6f, 4), 2, base.darker(0.8f));
        label(g, p.missing ? "PART MISSING" : "BLANK", Rect(0, r.getHeight() * 0.13f, r.getWidth(), 14),
              p.missing ? 10.0f : 9.0f, p.missing ? amber : cream.withAlpha(0.5f), juce::Justification::centred, true, 0.25f);
        if (p.missing)
        {
            // Warning stripes over the vents.
            Rect band(8, r.getHeight() * 0.5f - 9, r.getWidth() - 16, 18);
            g.saveState();
            // The stripes start left of the band and end right of it, so the clip is what gives
            // the band its straight ends. It has to be undone afterwards, or the headers and parts
            // would be clipped to the band.
            g.reduceClipRegion(band.getSmallestIntegerContainer());
            g.setColour(Colour(0xff15120f));
            g.fillRect(band);
            g.setColour(amber.withAlpha(0.85f));
            // Each stripe is 6 wide on a pitch of 12 and leans right by the band's height of 18.
            // Starting 20 units early puts the first one's upper end 4 units inside the band, so
            // no bare corner is left.
            for (float x = band.getX() - 20; x < band.getRight() + 20; x += 12)
            {
                Path stripe;
                stripe.startNewSubPath(x, band.getBottom());
                stripe.lineTo(x + 6, band.getBottom());
                stripe.lineTo(x + 6 + band.getHeight(), band.getY());
                stripe.lineTo(x + band.getHeight(), band.getY());
                stripe.closeSubPath();
                g.fillPath(stripe);
            }
            g.restoreState();
        }
    }

    for (const auto& h : p.headers)
        label(g, h.text, R(h.box), 6.5f, cream.withAlpha(0.8f), juce::Justification::centred, true, 0.2f);
    // The frames come before the parts, so that scales and captions lie over the engraved lines.
    knobRowFrames(g, p, r);

    // Parts are painted in list order. A lamp inside an in-switch must come after it in p.parts,
    // as the switch fills its whole box.
    for (const auto& part : p.parts)
    {
        Rect b = R(part.box);
        if (!visible(g, b))
            continue;
        switch (part.type)
        {
        case PlatePart::in:
            inSwitch(g, b);
            break;
        case PlatePart::inLamp:
            lamp(g, b, lit);
            break;
        case PlatePart::zoom:
        {
            sunken(g, b.expanded(1), 4, base.darker(0.7f));
            break;
        }
        case PlatePart::knob:
        {
            // The radius is the plate's capRadius and not half of the box, so the scale fits the
            // cap even if the box is larger. The box supplies the centre alone.
            const float rad = (float) p.capRadius;
            const float cx = b.getCentreX(), cy = b.getCentreY();
            dial(g, cx, cy, rad, cream.withAlpha(0.7f), 11);
            // The caption follows the lower edge of the scale: 4.2 units below the cap, or 0.34 of
            // the radius once that is more, from a radius of about 12.4.
            label(g, part.caption, Rect(cx - 30, cy + rad + juce::jmax(4.2f, rad * 0.34f), 60, 8.5f), 7.0f, cream);
            break;
        }
        case PlatePart::key:
            key(g, b, part.caption, lit);
            break;
        case PlatePart::jack:
            jackSocket(g, b.getCentreX(), b.getCentreY(), b.getWidth() / 2 * 0.92f, accent);
            break;
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Knob caps. Every shading is centred on the cap, so the cap looks the same at any angle and only
// the pointer turns.

void drawCap(Graphics& g, const std::string& name, const Box& box)
{
    // Picks one of six looks by name. Each is stacked from the rim inwards and ends with its
    // pointer, because a disc drawn later would hide it.
    Rect r = R(box);
    const float cx = r.getCentreX(), cy = r.getCentreY();
    // The 3 percent held back keeps the rim inside the box: the widest ring reaches about 1.015
    // times rad, which is still less than half of the box's side. Otherwise the edge would be cut
    // flat on four sides.
    const float rad = juce::jmin(r.getWidth(), r.getHeight()) / 2 * 0.97f;
    // The gradient runs from the centre to the disc's own edge and is the same in each direction,
    // which is what lets a cap be turned without its light turning.
    auto disc = [&](float rr, Colour inner, Colour outer) {
        g.setGradientFill(ColourGradient(inner, cx, cy, outer, cx + rr, cy, true));
        g.fillEllipse(cx - rr, cy - rr, 2 * rr, 2 * rr);
    };
    auto ring = [&](float rr, Colour c, float w) {
        g.setColour(c);
        g.drawEllipse(cx - rr, cy - rr, 2 * rr, 2 * rr, w);
    };
    // Short radial lines for the grip, evenly spaced by 360 / n degrees; 40 of them stand 9
    // degrees apart.
    auto knurl = [&](float r0, float r1, int n, Colour c) {
        g.setColour(c);
        for (int i = 0; i < n; ++i)
        {
            const float a = 2 * pi * (float) i / (float) n;
            g.drawLine({ onDial(cx, cy, r0, a), onDial(cx, cy, r1, a) }, rad * 0.045f);
        }
    };
    // Drawn straight up, which is angle 0 for onDial and the middle of the sweep. The rounded ends
    // reach half of the width beyond r0 and r1.
    auto pointer = [&](float r0, float r1, float w, Colour c) {
        Path p;
        p.startNewSubPath(cx, cy - r0);
        p.lineTo(cx, cy - r1);
        g.setColour(c);
        g.strokePath(p, juce::PathStrokeType(w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };

    if (name == "capBrass")
    {
        disc(rad, Colour(0xff7a5a26), Colour(0xff3a2a10));
        knurl(rad * 0.8f, rad * 0.98f, 40, Colour(0xff2a1d0c).withAlpha(0.7f));
        disc(rad * 0.76f, Colour(0xfff0d590), Colour(0xffa27a32));
        ring(rad * 0.76f, Colour(0xff4a3410), rad * 0.04f);
        ring(rad * 0.5f, Colour(0xffc9a45a).withAlpha(0.6f), rad * 0.03f);
        pointer(rad * 0.2f, rad * 0.9f, rad * 0.12f, Colour(0xff241808));
    }
    else if (name == "capFlimp")
    {
        disc(rad, Colour(0xffb8501e), Colour(0xff5a2410));
        ring(rad * 0.98f, black.withAlpha(0.6f), rad * 0.05f);
        disc(rad * 0.8f, Colour(0xffffa266), Colour(0xffd0602a));
        ring(rad * 0.8f, Colour(0xff7a3214), rad * 0.04f);
        pointer(rad * 0.15f, rad * 0.92f, rad * 0.14f, Colour(0xfffff0dc));
    }
    else if (name == "capVoice")
    {
        disc(rad, Colour(0xffc9c2b6), Colour(0xff57524b));
        knurl(rad * 0.86f, rad * 0.99f, 48, black.withAlpha(0.35f));
        ring(rad * 0.99f, black.withAlpha(0.7f), rad * 0.04f);
        disc(rad * 0.64f, Colour(0xff3d3935), Colour(0xff151311));
        ring(rad * 0.64f, white.withAlpha(0.25f), rad * 0.03f);
        // Two separate marks, an accent one on the bright rim from 0.66 to 0.97 and a cream one on
        // the dark centre from 0.1 to 0.5. The edge ring at 0.64 lies in the gap between them.
        pointer(rad * 0.66f, rad * 0.97f, rad * 0.1f, accent);
        pointer(rad * 0.1f, rad * 0.5f, rad * 0.08f, cream);
    }
    else if (name == "capAmp")
    {
        disc(rad, Colour(0xffa65a32), Colour(0xff4a2412));
        knurl(rad * 0.84f, rad * 0.99f, 40, black.withAlpha(0.45f));
        ring(rad * 0.99f, black.withAlpha(0.7f), rad * 0.04f);
        disc(rad * 0.7f, Colour(0xff3a3531), Colour(0xff141210));
        ring(rad * 0.7f, white.withAlpha(0.2f), rad * 0.03f);
        pointer(rad * 0.1f, rad * 0.92f, rad * 0.1f, cream);
    }
    else if (name == "capSeq")
    {
        disc(rad, Colour(0xffdedad2), Colour(0xff6d6860));
        knurl(rad * 0.84f, rad * 0.99f, 36, black.withAlpha(0.3f));
        ring(rad * 0.99f, black.withAlpha(0.7f), rad * 0.04f);
        disc(rad * 0.7f, Colour(0xffeeeae2), Colour(0xff9d978d));
        pointer(rad * 0.12f, rad * 0.9f, rad * 0.11f, Colour(0xff221e1a));
    }
    else // capBlack
    {
        // Also the fallback: a name that matches none of the above gets this cap and no error.
        disc(rad, Colour(0xff24211e), Colour(0xff0a0908));
        knurl(rad * 0.8f, rad * 0.99f, 32, white.withAlpha(0.1f));
        ring(rad * 0.99f, black, rad * 0.05f);
        disc(rad * 0.74f, Colour(0xff45403b), Colour(0xff181614));
        ring(rad * 0.74f, white.withAlpha(0.14f), rad * 0.04f);
        pointer(rad * 0.12f, rad * 0.92f, rad * 0.13f, cream);
    }
}

// ------------------------------------------------------------------------------------------------
// The yimble.

namespace
{
const Colour fur(0xff76624c);
const Colour furDark(0xff3e3126);
// The eyes mirror each other about x = 120, the axis of the whole figure, which drawFeeler uses
// for its mirroring too.
const juce::Point<float> eyeL { 96, 376 }, eyeR { 144, 376 };
constexpr float eyeRx = 18, eyeRy = 16;

// The body's outline: an egg of fur, its edge broken into soft, uneven tufts.
Path bodyPath()
{
    // The count must be even, since long and short radii alternate; an odd count would put two
    // long points side by side where the outline closes.
    const int n = 64;
    std::vector<juce::Point<float>> pts;
    // A fixed seed gives the same tufts on each call. That matters because the poses are drawn one
    // at a time and the outline would otherwise jump between them.
    unsigned seed = 777u;
    for (int i = 0; i < n; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        const float jitter = (float) ((seed >> 8) & 0xff) / 255.0f;
        const float a = 2 * pi * (float) i / (float) n;
        // Even points lie at 1.0 to 1.012 of the egg's radius and odd ones at 0.955 to 0.975. The
        // two ranges do not overlap, so the random part varies the tufts without ever flattening
        // them.
        const float k = (i % 2 == 0) ? 1.0f + 0.012f * jitter : 0.955f + 0.02f * jitter;
        pts.push_back({ 120 + std::sin(a) * 62 * k, 392 - std::cos(a) * 86 * k });
    }
    Path p;
    p.startNewSubPath((pts[0] + pts[1]) * 0.5f);
    // The points serve as control points and the curve passes through the midpoints between them,
    // which makes neighbouring pieces meet in the same direction. The last round, i = n, uses
    // point 0 and ends at the midpoint of points 0 and 1, where the path began.
    for (int i = 1; i <= n; ++i)
        p.quadraticTo(pts[(size_t) (i % n)], (pts[(size_t) (i % n)] + pts[(size_t) ((i + 1) % n)]) * 0.5f);
    p.closeSubPath();
    return p;
}

// Short strokes of fur over an area, placed the same way every time.
void furStrokes(Graphics& g, juce::Point<float> centre, float rx, float ry, int count, Colour c, float length)
{
    g.setColour(c);
    unsigned seed = 12345u;
    // Takes 16 bits from the middle of the state and scales them to 0 to 1, both ends included.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (float) ((seed >> 8) & 0xffff) / 65535.0f;
    };
    for (int i = 0; i < count; ++i)
    {
        // Without the square root the strokes would crowd towards the centre, because an ellipse
        // has more area further out. The angle is drawn from the sequence first and the distance
        // second, and changing that order would change the whole coat.
        const float a = 2 * pi * next(), d = std::sqrt(next());
        const float x = centre.x + std::sin(a) * rx * d, y = centre.y - std::cos(a) * ry * d;
        // Ranges from -0.5 at the left edge to 0.5 at the right, so strokes hang straight in the
        // middle and lean outwards at the sides. rx must not be zero.
        const float tilt = (x - centre.x) / rx * 0.5f;
        Path stroke;
        stroke.startNewSubPath(x, y);
        stroke.quadraticTo(x + tilt * length * 0.6f, y + length * 0.5f, x + tilt * length, y + length);
        g.strokePath(stroke, juce::PathStrokeType(0.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}
} // namespace

// pose selects the eyes alone: 1 is half closed, 2 closed, and 3 to 6 look up, down, left and
// right. Another number, such as 0, looks straight ahead. The layers run from back to front, so
// the body hides the tops of the feet and the inner halves of the arms.
void drawYimble(Graphics& g, int pose)
{
    // Feet and little arms under and beside the body.
    for (float fx : { 86.0f, 154.0f })
    {
        g.setGradientFill(ColourGradient(fur.darker(0.2f), fx, 466, furDark, fx, 490, false));
        g.fillEllipse(fx - 18, 466, 36, 22);
        g.setColour(furDark.darker(0.6f).withAlpha(0.7f));
        for (float t : { -7.0f, 0.0f, 7.0f })
            g.drawLine(fx + t, 480, fx + t * 1.1f, 487, 1.0f);
    }
    for (float ax : { 60.0f, 180.0f })
    {
        g.setGradientFill(ColourGradient(fur, ax, 410, furDark, ax, 450, false));
        g.fillEllipse(ax - 9, 404, 18, 40);
    }
    Path body = bodyPath();
    // The light spot lies left of and above the middle, which gives the egg its roundness.
    g.setGradientFill(ColourGradient(fur.brighter(0.35f), 104, 330, furDark, 150, 480, true));
    g.fillPath(body);
    g.setColour(furDark.darker(0.5f).withAlpha(0.8f));
    g.strokePath(body, juce::PathStrokeType(1.0f));
    // Fur over the body, and a tuft on the crown between the feelers.
    furStrokes(g, { 120, 392 }, 54, 78, 150, furDark.withAlpha(0.45f), 5);
    // A lighter, smaller coat shifted up and to the left, towards the body's light spot. It uses
    // the same random sequence as the dark one, and the different radii, centre and count keep the
    // strokes from falling on each other.
    furStrokes(g, { 114, 378 }, 50, 70, 80, fur.brighter(0.5f).withAlpha(0.25f), 4);
    for (float dx : { -6.0f, 0.0f, 6.0f })
    {
        Path strand;
        strand.startNewSubPath(120 + dx, 312);
        strand.quadraticTo(120 + dx * 1.6f, 300, 120 + dx * 2.2f + 3, 297 + std::abs(dx) * 0.5f);
        g.setColour(furDark);
        // Each strand is stroked twice, wide and dark and then narrow and light, which leaves a
        // dark outline of 0.7 on either side.
        g.strokePath(strand, juce::PathStrokeType(2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour(fur.brighter(0.3f));
        g.strokePath(strand, juce::PathStrokeType(1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    // The belly.
    g.setGradientFill(ColourGradient(Colour(0xffc2ae8e), 120, 420, Colour(0xff8c7659), 120, 476, true));
    g.fillEllipse(84, 400, 72, 72);
    furStrokes(g, { 120, 440 }, 30, 30, 40, Colour(0xff7a6548).withAlpha(0.35f), 3.5f);
    // Cheeks.
    for (float cx : { 80.0f, 160.0f })
    {
        // The blush fades to nothing at 12 units, the radius of the ellipse, so it has no edge
        // against the fur.
        g.setGradientFill(ColourGradient(accent.withAlpha(0.45f), cx, 404, accent.withAlpha(0.0f), cx + 12, 404, true));
        g.fillEllipse(cx - 12, 392, 24, 24);
    }
    // Mouth.
    Path mouth;
    mouth.startNewSubPath(108, 414);
    mouth.quadraticTo(120, 424, 132, 414);
    g.setColour(Colour(0xff241a12));
    g.strokePath(mouth, juce::PathStrokeType(2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The eyes.
    for (auto c : { eyeL, eyeR })
    {
        // A dark socket 2.5 units larger than the eye separates the white from the fur.
        g.setColour(furDark.darker(0.4f));
        g.fillEllipse(c.x - eyeRx - 2.5f, c.y - eyeRy - 2.5f, 2 * eyeRx + 5, 2 * eyeRy + 5);
        g.setGradientFill(ColourGradient(Colour(0xfffff8ea), c.x - 4, c.y - 5, Colour(0xffcbbfa8), c.x + eyeRx, c.y + eyeRy, true));
        g.fillEllipse(c.x - eyeRx, c.y - eyeRy, 2 * eyeRx, 2 * eyeRy);
        // A closed eye needs nothing more than its lid and lashes, so the rest of the loop is
        // skipped. The lid is 0.8 larger than the white all round, to hide its softened edge.
        if (pose == 2)
        {
            // Closed: the lid covers the eye, a lash line across it.
            g.setGradientFill(ColourGradient(fur.brighter(0.2f), c.x, c.y - eyeRy, fur.darker(0.2f), c.x, c.y + eyeRy, false));
            g.fillEllipse(c.x - eyeRx - 0.8f, c.y - eyeRy - 0.8f, 2 * eyeRx + 1.6f, 2 * eyeRy + 1.6f);
            Path lash;
            lash.startNewSubPath(c.x - eyeRx + 2, c.y + 2);
            lash.quadraticTo(c.x, c.y + 9, c.x + eyeRx - 2, c.y + 2);
            g.setColour(Colour(0xff1c140d));
            g.strokePath(lash, juce::PathStrokeType(2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            continue;
        }
        // Stays at (0, 0) unless a pose sets it.
        juce::Point<float> look;
        if (pose == 3) look = { 0, -6 };
        if (pose == 4) look = { 0, 6 };
        if (pose == 5) look = { -8, 0 };
        if (pose == 6) look = { 8, 0 };
        // The iris has a radius of 9 and sits one unit low. Looking down it reaches 6 + 1 + 9 =
        // 16, exactly eyeRy, and sideways 8 + 9 = 17 of 18, so it stays on the white without a
        // clip. A larger shift would run over the socket.
        const auto pc = c + look + juce::Point<float>(0, 1);
        g.setGradientFill(ColourGradient(Colour(0xffd0782e), pc.x, pc.y, Colour(0xff5a2a0e), pc.x + 9, pc.y, true));
        g.fillEllipse(pc.x - 9, pc.y - 9, 18, 18);
        g.setColour(Colour(0xff0c0806));
        g.fillEllipse(pc.x - 5, pc.y - 5, 10, 10);
        g.setColour(white.withAlpha(0.9f));
        g.fillEllipse(pc.x - 5.5f, pc.y - 6, 4.5f, 4.5f);
        if (pose == 1)
        {
            // Half closed: the upper lid down to the middle.
            g.saveState();
            Path eye;
            eye.addEllipse(c.x - eyeRx - 0.8f, c.y - eyeRy - 0.8f, 2 * eyeRx + 1.6f, 2 * eyeRy + 1.6f);
            // The lid is a plain rectangle cut to the shape of the eye, slightly enlarged to cover
            // its edge. The clip must be lifted before the lash line and the next eye are drawn.
            g.reduceClipRegion(eye);
            g.setGradientFill(ColourGradient(fur.brighter(0.25f), c.x, c.y - eyeRy, fur, c.x, c.y + 1, false));
            // From 18 above the centre to one below it, where the lash line is then drawn along
            // the lid's edge.
            g.fillRect(Rect(c.x - eyeRx - 2, c.y - eyeRy - 2, 2 * eyeRx + 4, eyeRy + 3));
            g.restoreState();
            g.setColour(Colour(0xff1c140d));
            g.drawLine(c.x - eyeRx + 1, c.y + 1, c.x + eyeRx - 1, c.y + 1, 1.8f);
        }
    }
}

// One feeler in the same coordinates as the body. The glowing form draws the halo and lit bulb
// without a stalk, at the exact place of the unlit bulb.
void drawFeeler(Graphics& g, bool right, bool glow)
{
    const float sx = right ? -1.0f : 1.0f; // mirror about x = 120
    // Coordinates are written for the left feeler and reflected for the right one: the base at 94
    // becomes 146 and the bulb at 76 becomes 164. sx does the same for small offsets.
    auto X = [&](float x) { return right ? 240 - x : x; };
    const juce::Point<float> base { X(94), 312 }, bulb { X(76), 206 };
    if (glow)
    {
        // The halo reaches zero alpha at 24 units, the radius of the ellipse below, so it blends
        // into whatever is behind it.
        g.setGradientFill(ColourGradient(amber.withAlpha(0.95f), bulb.x, bulb.y, amber.withAlpha(0.0f), bulb.x + 24, bulb.y, true));
        g.fillEllipse(bulb.x - 24, bulb.y - 24, 48, 48);
        g.setGradientFill(ColourGradient(Colour(0xfffff6dc), bulb.x - 2 * sx, bulb.y - 3, amber, bulb.x + 10, bulb.y, true));
        g.fillEllipse(bulb.x - 10, bulb.y - 10, 20, 20);
        return;
    }
    Path stalk;
    stalk.startNewSubPath(base);
    // The stalk ends 8 units below the bulb's centre, inside its radius of 10, so the bulb drawn
    // later hides the joint.
    stalk.cubicTo(X(96), 270, X(70), 250, bulb.x, bulb.y + 8);
    g.setColour(furDark);
    g.strokePath(stalk, juce::PathStrokeType(5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour(fur.brighter(0.2f));
    g.strokePath(stalk, juce::PathStrokeType(2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                 juce::AffineTransform::translation(-0.8f * sx, -0.5f));
    g.setGradientFill(ColourGradient(furDark, base.x, base.y - 4, furDark.darker(0.5f), base.x, base.y + 6, false));
    g.fillEllipse(base.x - 6, base.y - 6, 12, 10);
    g.setGradientFill(ColourGradient(Colour(0xffe7a46a), bulb.x - 3 * sx, bulb.y - 4, Colour(0xff6a3416), bulb.x + 10, bulb.y + 8, true));
    g.fillEllipse(bulb.x - 10, bulb.y - 10, 20, 20);
    g.setColour(black.withAlpha(0.5f));
    g.drawEllipse(bulb.x - 10, bulb.y - 10, 20, 20, 0.8f);
    g.setColour(white.withAlpha(0.55f));
    g.fillEllipse(bulb.x - 6, bulb.y - 7, 6, 4);
}

// ------------------------------------------------------------------------------------------------
// Every other piece.

void drawPiece(Graphics& g, const std::string& name, const Box& box)
{
    // The name is compared with one piece after another, and each match draws and returns. A name
    // that matches nothing leaves the canvas untouched and reports nothing.
    Rect r = R(box);
    const float cx = r.getCentreX(), cy = r.getCentreY();
    // The panel is drawn unlit at its own design size, and box is ignored.
    if (name == "panel")
        return drawPanel(g, false);
    if (name == "logo")
    {
        raised(g, r.reduced(1.5f), 6, Colour(0xff3a332b), 0.6f);
        g.setGradientFill(ColourGradient(Colour(0xffe8c67a), 0, r.getY(), Colour(0xff9a7434), 0, r.getBottom(), false));
        g.drawRoundedRectangle(r.reduced(4.5f), 4, 1.2f);
        // A moss sprig: three leaves on a stem.
        Path leaf;
        leaf.startNewSubPath(0, 0);
        leaf.quadraticTo(5, -4, 10, 0);
        leaf.quadraticTo(5, 4, 0, 0);
        g.setColour(accent);
        // The leaf lies along the x axis from the origin, so it is turned about its foot and then
        // moved to the top of the stem. As y points down, negative angles turn it upwards: -2.5
        // leans left, -1.5708 stands straight and -0.64 leans right.
        for (float a : { -2.5f, -1.5708f, -0.64f })
            g.fillPath(leaf, juce::AffineTransform::rotation(a).translated(20, 25));
        g.setColour(Colour(0xffe8c67a));
        g.drawLine(20, 25, 20, 36, 1.4f);
        label(g, "PELLMOSS", Rect(35, 9, r.getWidth() - 42, 16), 13, cream, juce::Justification::centredLeft, true, 0.16f);
        label(g, "AUDIO", Rect(35, 24, r.getWidth() - 42, 11), 8.5f, amber, juce::Justification::centredLeft, true, 0.6f);
        return;
    }
    if (name == "seqFaderCap")
    {
        g.setColour(black.withAlpha(0.5f));
        g.fillRoundedRectangle(r.reduced(0.5f).translated(0, 0.8f), 2.5f);
        g.setGradientFill(ColourGradient(Colour(0xff5a544c), 0, 0, Colour(0xff1d1b18), 0, r.getBottom(), false));
        g.fillRoundedRectangle(r.reduced(1.0f), 2.5f);
        // Grip grooves 3 units from the top and the bottom, each a dark line with a light one
        // under it. They leave the middle free for the cream line that marks the value.
        for (float y : { 3.0f, r.getBottom() - 3.0f })
        {
            g.setColour(black.withAlpha(0.45f));
            g.fillRect(Rect(3, y - 0.4f, r.getWidth() - 6, 0.6f));
            g.setColour(white.withAlpha(0.12f));
            g.fillRect(Rect(3, y + 0.2f, r.getWidth() - 6, 0.4f));
        }
        g.setColour(cream);
        g.fillRect(Rect(2, cy - 0.7f, r.getWidth() - 4, 1.4f));
        g.setColour(white.withAlpha(0.3f));
        g.drawRoundedRectangle(r.reduced(1.2f), 2.2f, 0.5f);
        return;
    }
    if (name == "jackNut")
    {
        const float rr = r.getWidth() / 2;
        Path nut;
        // The same flat-topped hexagon as in jackSocket, here filling 98 percent of the radius
        // because the nut stands alone without ring or shadow.
        nut.addPolygon({ cx, cy }, 6, rr * 0.98f, pi / 6);
        g.setGradientFill(ColourGradient(Colour(0xffd9d6cf), cx - 0.7f * rr, cy - 0.9f * rr, Colour(0xff59564f),
                                         cx + 0.7f * rr, cy + 0.9f * rr, false));
        g.fillPath(nut);
        g.setColour(Colour(0xff1c1a17));
        g.strokePath(nut, juce::PathStrokeType(0.8f));
        g.setGradientFill(ColourGradient(Colour(0xffb7b3aa), cx - 0.4f * rr, cy - 0.5f * rr, Colour(0xff6a665e),
                                         cx + 0.4f * rr, cy + 0.6f * rr, false));
        g.fillEllipse(cx - 0.7f * rr, cy - 0.7f * rr, 1.4f * rr, 1.4f * rr);
        g.setColour(black);
        g.fillEllipse(cx - 0.42f * rr, cy - 0.42f * rr, 0.84f * rr, 0.84f * rr);
        g.setColour(white.withAlpha(0.5f));
        g.fillEllipse(cx - 0.48f * rr, cy - 0.57f * rr, 0.2f * rr, 0.14f * rr);
        return;
    }
    if (name == "jackPlate")
    {
        // Half a unit less than the box, so that the softened edge of the circle is not cut off.
        const float rr = r.getWidth() / 2 - 0.5f;
        g.setGradientFill(ColourGradient(Colour(0xff3a342d), cx, cy - rr, Colour(0xff15120f), cx, cy + rr, false));
        g.fillEllipse(cx - rr, cy - rr, 2 * rr, 2 * rr);
        g.setColour(Colour(0xff6a5e4e));
        // Pulled in by half of its line width, so the ring ends exactly at the edge of the plate.
        g.drawEllipse(cx - rr + 0.5f, cy - rr + 0.5f, 2 * rr - 1, 2 * rr - 1, 1.0f);
        g.setColour(black.withAlpha(0.4f));
        g.drawEllipse(cx - rr * 0.78f, cy - rr * 0.78f, rr * 1.56f, rr * 1.56f, 0.8f);
        return;
    }
    if (name == "jackSocket")
    {
        g.setColour(Colour(0xff1a1611));
        g.fillEllipse(r.reduced(0.5f));
        jackSocket(g, cx, cy, r.getWidth() / 2 * 0.86f, accentSoft);
        return;
    }
    if (name == "plugTop")
    {
        const float rr = r.getWidth() / 2 - 0.5f;
        g.setGradientFill(ColourGradient(Colour(0xffe0dbd2), cx - 0.45f * rr, cy - 0.55f * rr, Colour(0xff4a4640), cx + 0.75f * rr,
                                         cy + 0.85f * rr, true));
        g.fillEllipse(cx - rr, cy - rr, 2 * rr, 2 * rr);
        g.setColour(black.withAlpha(0.85f));
        g.drawEllipse(cx - rr, cy - rr, 2 * rr, 2 * rr, 0.8f);
        g.setColour(Colour(0xff15120f));
        g.fillEllipse(cx - rr * 0.6f, cy - rr * 0.6f, rr * 1.2f, rr * 1.2f);
        return;
    }
    if (name == "cableEnd" || name == "cableRun")
    {
        const float h = r.getHeight();
        if (name == "cableRun")
        {
            // Nothing in this strip varies along x, so it can be repeated or stretched lengthwise
            // without showing a seam.
            g.setGradientFill(ColourGradient(Colour(0xff8a8378), 0, cy - h * 0.25f, Colour(0xff2a2722), 0, cy + h * 0.25f, false));
            g.fillRect(Rect(0, cy - h * 0.22f, r.getWidth(), h * 0.44f));
            g.setColour(white.withAlpha(0.3f));
            g.fillRect(Rect(0, cy - h * 0.14f, r.getWidth(), h * 0.06f));
            return;
        }
        // Cable sleeve at the left, the plug's barrel, its grip rings and the tip at the right.
        g.setGradientFill(ColourGradient(Colour(0xff8a8378), 0, cy - h * 0.25f, Colour(0xff2a2722), 0, cy + h * 0.25f, false));
        g.fillRect(Rect(0, cy - h * 0.2f, 16, h * 0.4f));
        g.setGradientFill(ColourGradient(Colour(0xffd8d2c6), 0, 1, Colour(0xff5a554d), 0, h - 1, false));
        // The barrel starts at 14 and covers the last 2 units of the sleeve, which hides the
        // joint. The tip follows at 44 and is rounded off at 59. These lengths are fixed, and just
        // the heights follow the box.
        g.fillRoundedRectangle(Rect(14, 1, 30, h - 2), 3);
        g.setColour(black.withAlpha(0.4f));
        for (float x : { 20.0f, 24.0f, 28.0f })
            g.fillRect(Rect(x, 1.5f, 1.2f, h - 3));
        g.setGradientFill(ColourGradient(Colour(0xffefe6cf), 0, cy - 3, Colour(0xff7a715f), 0, cy + 3, false));
        g.fillRect(Rect(44, cy - h * 0.18f, 12, h * 0.36f));
        g.fillEllipse(53, cy - h * 0.18f, 6, h * 0.36f);
        g.setColour(black.withAlpha(0.55f));
        g.fillRect(Rect(50, cy - h * 0.18f, 1, h * 0.36f));
        return;
    }
    if (name == "inLit" || name == "inUp")
    {
        // A plate's in-switch on its own: the switch with its lamp, lit or not.
        inSwitch(g, r);
        // Drawn after the switch, which fills the whole box. The lamp ends 15 units in, 2 short of
        // where the caption's area begins.
        lamp(g, Rect(r.getX() + 3, r.getY() + 4, 12, 12), name == "inLit");
        return;
    }
    if (name == "drawerBox")
    {
        // No shadow is wanted round the drawer, so the strength is 0 and raised leaves just the
        // face and its edge.
        raised(g, r.reduced(1), 10, Colour(0xff3a342d), 0.0f);
        g.setColour(Colour(0xff7a6e5e));
        g.drawRoundedRectangle(r.reduced(2.5f), 9, 1.4f);
        // Brushing across the frame.
        for (float y = 4; y < r.getBottom() - 4; y += 2.5f)
        {
            g.setColour(white.withAlpha(0.015f));
            g.fillRect(Rect(4, y, r.getWidth() - 8, 0.7f));
        }
        Rect floor = R(drawerFloor());
        sunken(g, floor.expanded(3), 7, Colour(0xff1a1613));
        g.setGradientFill(ColourGradient(Colour(0xff1f1a16), 0, floor.getY(), Colour(0xff110e0c), 0, floor.getBottom(), false));
        g.fillRoundedRectangle(floor, 5);
        {
            // The felt of the floor: a faint weave.
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(floor.getSmallestIntegerContainer());
            g.setColour(white.withAlpha(0.03f));
            // Lines at 45 degrees, each running as far sideways as the floor is high. They start
            // one height to the left of the floor, because otherwise a corner would stay bare; the
            // clip removes what sticks out.
            for (float d = -floor.getHeight(); d < floor.getWidth(); d += 4)
                g.drawLine(floor.getX() + d, floor.getBottom(), floor.getX() + d + floor.getHeight(), floor.getY(), 0.5f);
            g.setColour(black.withAlpha(0.16f));
            for (float d = -floor.getHeight(); d < floor.getWidth(); d += 4)
                g.drawLine(floor.getX() + d, floor.getY(), floor.getX() + d + floor.getHeight(), floor.getBottom(), 0.5f);
            // The sides of the tray fall into shade.
            for (bool left : { true, false })
            {
                const float x0 = left ? floor.getX() : floor.getRight();
                g.setGradientFill(ColourGradient(black.withAlpha(0.45f), x0, 0, black.withAlpha(0.0f), left ? x0 + 22 : x0 - 22, 0,
                                                 false));
                // Both strips are 22 wide, the length of the gradient. On the right the gradient
                // runs backwards from the edge, so both sides are darkest at the wall.
                g.fillRect(left ? floor.withWidth(22) : floor.withTrimmedLeft(floor.getWidth() - 22));
            }
        }
        g.setGradientFill(ColourGradient(black.withAlpha(0.5f), 0, floor.getY(), black.withAlpha(0.0f), 0, floor.getY() + 18, false));
        g.fillRect(floor.withHeight(18));
        // The finger pull at the front edge.
        Rect pull(r.getCentreX() - 26, r.getBottom() - 14.5f, 52, 9);
        sunken(g, pull, 4.5f, Colour(0xff15120f));
        // Brass corner guards, each held by its screw.
        for (auto p : { juce::Point<float>(9, 9), { r.getRight() - 9, 9 }, { 9, r.getBottom() - 9 },
                        { r.getRight() - 9, r.getBottom() - 9 } })
        {
            // These signs point from each corner towards the middle of the box, so one description
            // of the guard serves for four corners by mirroring.
            const float sx = p.x < r.getCentreX() ? 1.0f : -1.0f, sy = p.y < r.getCentreY() ? 1.0f : -1.0f;
            // Goes back 6.5 from the screw to the outer corner: 9 - 6.5 = 2.5, which is where the
            // frame line above was drawn.
            const float ox = p.x - sx * 6.5f, oy = p.y - sy * 6.5f;
            Path guard;
            guard.startNewSubPath(ox, oy);
            guard.lineTo(ox + sx * 24, oy);
            guard.quadraticTo(ox + sx * 13, oy + sy * 6, ox + sx * 13, oy + sy * 13);
            guard.quadraticTo(ox + sx * 6, oy + sy * 13, ox, oy + sy * 24);
            guard.closeSubPath();
            g.setColour(black.withAlpha(0.4f));
            g.fillPath(guard, juce::AffineTransform::translation(0, 1));
            g.setGradientFill(ColourGradient(Colour(0xffc9a45a), ox, oy, Colour(0xff6a4c1e), ox + sx * 20, oy + sy * 20, false));
            g.fillPath(guard);
            g.setColour(Colour(0xff3a2a10).withAlpha(0.8f));
            g.strokePath(guard, juce::PathStrokeType(0.6f));
            screw(g, p.x, p.y, 2.8f, 0.5f + p.x * 0.01f);
        }
        return;
    }
    // Searching backwards from position 0 can match at the start alone, which makes this a test
    // for a prefix.
    if (name.rfind("drawerTitle", 0) == 0)
    {
        // 11 is the length of "drawerTitle", so "drawerTitleFilter" leaves "Filter", printed as
        // "FILTER". The bare prefix leaves an empty word, which is valid.
        std::string word = name.substr(11);
        // toupper is undefined for negative values, hence the cast to unsigned char for bytes
        // above 127 where char is signed.
        for (auto& c : word)
            c = (char) std::toupper((unsigned char) c);
        Rect plate(48, 9, r.getWidth() - 96, 24);
        raised(g, plate, 4, Colour(0xff3b342c), 0.7f);
        label(g, "PARTS  \xc2\xb7  " + word, plate, 10, cream, juce::Justification::centred, true, 0.25f);
        return;
    }
    if (name == "drawerTagEmptyBay")
    {
        Rect tag = r.reduced(2);
        g.setColour(black.withAlpha(0.35f));
        g.fillRoundedRectangle(tag.translated(0.8f, 1.4f), 3);
        g.setGradientFill(ColourGradient(Colour(0xfff2e8cf), 0, tag.getY(), Colour(0xffd9cba9), 0, tag.getBottom(), false));
        g.fillRoundedRectangle(tag, 3);
        g.setColour(Colour(0xff2a1d10).withAlpha(0.5f));
        g.drawRoundedRectangle(tag.reduced(2.5f), 2, 0.7f);
        g.setColour(Colour(0xff2a1d10));
        // The string hole takes up 7 to 12 units from the tag's left edge, and the text's area
        // starts at 12, so the caption is centred in what is left.
        g.fillEllipse(tag.getX() + 7, tag.getCentreY() - 2.5f, 5, 5);
        label(g, "EMPTY BAY", tag.withTrimmedLeft(12), 12, Colour(0xff2a1d10), juce::Justification::centred, true, 0.2f);
        return;
    }
    if (name == "menuBezel")
    {
        g.setGradientFill(ColourGradient(Colour(0xff4a433a), 0, 0, Colour(0xff1f1b17), 0, r.getBottom(), false));
        g.fillRoundedRectangle(r, 9);
        g.setColour(white.withAlpha(0.18f));
        g.drawRoundedRectangle(r.reduced(0.8f), 8.5f, 1.0f);
        g.setColour(black.withAlpha(0.7f));
        g.drawRoundedRectangle(r.reduced(11.5f), 5, 1.5f);
        g.setColour(Colour(0xff181512));
        // The opening is 13 units in from the outside. The dark groove at 11.5 comes just before
        // it, and the screws at 6.5 sit in the middle of the frame's width.
        g.fillRoundedRectangle(r.reduced(13), 4);
        for (auto p : { juce::Point<float>(6.5f, 6.5f), { r.getRight() - 6.5f, 6.5f }, { 6.5f, r.getBottom() - 6.5f },
                        { r.getRight() - 6.5f, r.getBottom() - 6.5f } })
            screw(g, p.x, p.y, 2.4f, 0.8f);
        return;
    }
}
} // namespace artgen

/*
 * Draws buttons, toggles, knobs, value texts and notice lines, from skin art where a piece exists
 * and can be drawn, else as shapes and text in the palette colours. For a knob with a single
 * image, drawRotarySlider turns the image through drawTurnedArt, which reports the step and angle
 * drawn to the slider's TurnedArtRepaints. When the slider next asks for a full repaint,
 * invalidateAll compares the new angle with that record and repaints the art's square or nothing.
 * This works as long as painting and invalidation derive angle, margin and square in the same way.
 */
#include "qz/LookAndFeel.h"
#include <juce_audio_processors/juce_audio_processors.h>

namespace qz
{

namespace colours
{
// The values are ARGB, all opaque. The extern declarations in the header give these constants
// external linkage, which const alone would deny them.
const juce::Colour background { 0xff1f1d1b };
const juce::Colour panel { 0xff2a2724 };
const juce::Colour outline { 0xff4a453f };
const juce::Colour text { 0xfff2e9dc };
const juce::Colour textDim { 0xff9a918a };
const juce::Colour accent { 0xffff7a3d };
const juce::Colour accentSoft { 0xff8a4a2a };
const juce::Colour good { 0xff7ed07e };
const juce::Colour warn { 0xffffc857 };
} // namespace colours

namespace
{
// The kit's fonts: the platform's default sans-serif typeface at a JUCE font height, in the given
// style. This is the one place that stands in for font options this JUCE version lacks.
juce::Font kitFont(float height, const char* style)
{
    // A null style leaves the font's default style in place.
    juce::Font font(height);
    if (style != nullptr)
        font.setTypefaceStyle(style);
    return font;
}

juce::Rectangle<float> insetClamped(juce::Rectangle<float> r, float dx, float dy)
{
    // The origin always moves by the full inset, while the size stops at zero: a width of 3 with
    // dx 2 gives 0, not -1.
    return { r.getX() + dx, r.getY() + dy, juce::jmax(0.0f, r.getWidth() - 2.0f * dx),
             juce::jmax(0.0f, r.getHeight() - 2.0f * dy) };
}

// Identifiers compare by their text, so this finds what Knob::setSkin stored under the same
// string.
const juce::Identifier knobArtProperty { "qzKnobArt" };
const juce::Identifier knobMarginProperty { "qzKnobMargin" };

// Turns the art into the square, from the kept turns when the slider paints on the pixel grid: its
// parents untransformed and its own transform (when it has one) a plain scale and move, which is
// undone here so that the turn is copied at a whole pixel of the context.
bool drawTurnedArt(juce::Graphics& g, const ArtImage& image, juce::Rectangle<float> square, float pixelScale,
                   float angle, const juce::Slider& slider)
{
    const auto* parent = slider.getParentComponent();
    const auto t = slider.getTransform();
    // No rotation or shear, and one positive scale for both axes; a stretched or mirrored slider
    // does not count as plain.
    const bool plain = t.mat01 == 0.0f && t.mat10 == 0.0f && t.mat00 > 0.0f && t.mat00 == t.mat11;
    auto* repaints = dynamic_cast<TurnedArtRepaints*>(slider.getCachedComponentImage());
    float step = 0.0f;
    bool ok = false;
    // Off the grid the art is turned to its exact angle and step stays 0, which tells
    // TurnedArtRepaints that it may not skip a repaint.
    if (!plain || (parent == nullptr ? slider.isTransformed() : !onPixelGrid(*parent)))
        ok = image.drawRotated(g, square, pixelScale, angle);
    else if (!slider.isTransformed())
        ok = image.drawTurnedOnGrid(g, square, pixelScale, angle, &step);
    else
    {
        const auto at = slider.getPosition().toFloat();
        juce::Graphics::ScopedSaveState state(g);
        // The context maps a slider point p to t(p + at). Adding the inverse first makes it take
        // the parent's coordinates, so the square is mapped into them too. With the slider at (10,
        // 20) and a scale of 2, a corner at (5, 5) is passed as (30, 50) and lands on the same
        // spot.
        g.addTransform(t.inverted().translated(-at.x, -at.y));
        ok = image.drawTurnedOnGrid(g, (square + at).transformedBy(t), pixelScale, angle, &step);
    }
    // A failed draw is reported with step 0, so the next change of value repaints.
    if (repaints != nullptr)
        repaints->drawn(ok ? step : 0.0f, angle);
    return ok;
}

// The slider whose value is being set (TurnedArtRepaints::ValueChange).
const juce::Slider* valueChanging = nullptr;

float sliderAngle(juce::Slider& slider)
{
    // As juce's slider hands it to drawRotarySlider.
    const auto rotary = slider.getRotaryParameters();
    // Must give the angle drawRotarySlider computes from sliderPos, or the step comparison in
    // invalidateAll would go wrong. A range of 3.88 to 8.68 at position 0.5 gives 6.28.
    const float position = (float) slider.valueToProportionOfLength(slider.getValue());
    return rotary.startAngleRadians + position * (rotary.endAngleRadians - rotary.startAngleRadians);
}
} // namespace

juce::Rectangle<float> turnedArtSquare(const KnobGeometry& k)
{
    const float side = 2.0f * k.radius;
    // An area of 60 by 40 has radius 20, so the square has side 40 and starts 10 in from the left
    // and 0 from the top.
    return { k.area.getX() + (k.area.getWidth() - side) / 2.0f, k.area.getY() + (k.area.getHeight() - side) / 2.0f,
             side, side };
}

float knobMargin(const juce::Slider& slider)
{
    return static_cast<float>(slider.getProperties().getWithDefault(knobMarginProperty, 6));
}

TurnedArtRepaints::TurnedArtRepaints(juce::Slider& s) : slider(s) {}

// Keeps the previous slider so that scopes can nest: when setting one slider sets another, the
// outer one is back in force once the inner scope ends. Scopes must therefore end in reverse
// order. The pointer is a plain global without locking, so use it on one thread, the message
// thread.
TurnedArtRepaints::ValueChange::ValueChange(const juce::Slider& slider) : outer(valueChanging)
{
    valueChanging = &slider;
}

TurnedArtRepaints::ValueChange::~ValueChange() { valueChanging = outer; }

void TurnedArtRepaints::drawn(float step, float angle)
{
    shown = true;
    // The enabled state counts as part of the picture, since a disabled knob gets a veil over its
    // art.
    shownEnabled = slider.isEnabled();
    shownStep = step;
    // Turns are compared by step number, not by angle. With a step of 0.02, an angle of 1.234 is
    // stored as 62. The check also avoids dividing by a zero step.
    shownIndex = step > 0.0f ? std::round(angle / step) : 0.0f;
}

// Keeps no image of its own: the slider paints straight into the context. paintEntireComponent
// does not consult the cached image, so this does not call itself.
void TurnedArtRepaints::paint(juce::Graphics& g) { slider.paintEntireComponent(g, false); }

// JUCE calls this for a repaint of the whole slider and goes on with it only on true. Both paths
// return false: one because the picture would not change, the other because it has already asked
// for a smaller repaint.
bool TurnedArtRepaints::invalidateAll()
{
    // Skips only when the slider is inside a ValueChange scope, has been painted with a stepped
    // turn, and has the same enabled state and step. With a step of 0.02 and 62 stored, 1.245
    // still rounds to 62 and is skipped, while 1.252 gives 63 and is repainted.
    if (valueChanging == &slider && shown && shownEnabled == slider.isEnabled() && shownStep > 0.0f
        && std::round(sliderAngle(slider) / shownStep) == shownIndex)
        return false;
    // A pixel more all round for the art's smoothed edge.
    const auto k = knobGeometry(slider.getLocalBounds().toFloat(), knobMargin(slider));
    // A repaint with a rectangle goes through invalidate, which returns true, so it does not come
    // back here. A slider of 72 by 72 with margin 6 repaints 62 by 62 from (5, 5).
    slider.repaint(turnedArtSquare(k).expanded(1.0f).getSmallestIntegerContainer());
    return false;
}

LookAndFeel::LookAndFeel()
{
    using namespace colours;
    setColour(juce::ResizableWindow::backgroundColourId, background);
    // These ids serve JUCE's stock drawing. drawRotarySlider below takes its colours from the
    // palette directly, so changing them here does not recolour the knob.
    setColour(juce::Slider::rotarySliderFillColourId, accent);
    setColour(juce::Slider::rotarySliderOutlineColourId, accentSoft);
    setColour(juce::Slider::thumbColourId, text);
    setColour(juce::Slider::textBoxTextColourId, text);
    // A clear background and outline let whatever lies behind the slider show through its text
    // box.
    setColour(juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour(juce::Label::textColourId, text);
    setColour(juce::TextButton::buttonColourId, panel);
    setColour(juce::TextButton::buttonOnColourId, accent);
    setColour(juce::TextButton::textColourOffId, text);
    setColour(juce::TextButton::textColourOnId, background);
    setColour(juce::ToggleButton::textColourId, text);
    setColour(juce::ToggleButton::tickColourId, accent);
    setColour(juce::ComboBox::backgroundColourId, panel);
    setColour(juce::ComboBox::textColourId, text);
    setColour(juce::ComboBox::outlineColourId, outline);
    setColour(juce::PopupMenu::backgroundColourId, panel);
    setColour(juce::PopupMenu::textColourId, text);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, accent);
    setColour(juce::PopupMenu::highlightedTextColourId, background);
}

juce::Font LookAndFeel::bodyFont(float height) { return kitFont(height, nullptr); }
juce::Font LookAndFeel::titleFont(float height) { return kitFont(height, "Bold"); }

int buttonFrame(int frames, bool down, bool toggled, bool highlighted)
{
    // Pressed and toggled share frame 1 and win over hover, which needs a third frame.
    int index = 0;
    if (down || toggled)
        index = 1;
    else if (frames > 2 && highlighted)
        index = 2;
    // With one frame, every state shows frame 0; a count of zero also gives 0 rather than -1.
    return juce::jmax(0, juce::jmin(index, frames - 1));
}

int filmstripFrame(int frames, float proportion)
{
    // Position 0 gives the first frame and 1 the last: with 101 frames, 0.5 gives frame 50.
    // Nothing is clamped, so proportion must lie between 0 and 1.
    return juce::roundToInt(static_cast<float>(frames - 1) * proportion);
}

bool comboListFits(int items, int labelHeight, int borderSize, int editorHeight)
{
    // Ten items of height 20 with a border of 2 need 212, which fits an editor 300 high (limit
    // 269); thirteen need 272 and do not. A label without height counts as 1 per item.
    return items * juce::jmax(1, labelHeight) + 2 * borderSize + 8 < editorHeight - 31;
}

KnobGeometry knobGeometry(juce::Rectangle<float> bounds, float margin)
{
    KnobGeometry k;
    // Bounds smaller than the margins give an empty area and radius 0, not a negative size.
    k.area = { bounds.getX() + margin, bounds.getY() + margin, juce::jmax(0.0f, bounds.getWidth() - 2.0f * margin),
               juce::jmax(0.0f, bounds.getHeight() - 2.0f * margin) };
    k.centre = k.area.getCentre();
    k.radius = juce::jmin(k.area.getWidth(), k.area.getHeight()) / 2.0f;
    k.strokeWidth = juce::jmax(3.0f, 0.14f * k.radius);
    // Strokes are centred on their path, so half a stroke less puts the arc's outer edge exactly
    // at radius. For bounds of 72 by 72 with margin 6, the radius is 30, the stroke 4.2, arcRadius
    // 27.9 and bodyRadius about 22.
    k.arcRadius = k.radius - k.strokeWidth / 2.0f;
    k.bodyRadius = k.arcRadius - 1.4f * k.strokeWidth;
    k.pointerWidth = juce::jmax(3.0f, 0.12f * k.bodyRadius);
    k.pointerLength = 0.45f * k.bodyRadius;
    return k;
}

void LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                       bool highlighted, bool down)
{
    // The inset leaves room for the outline, which is stroked half outside its path.
    const auto r = insetClamped(button.getLocalBounds().toFloat(), 1.0f, 1.0f);
    const bool on = button.getToggleState();

    if (skin != nullptr && skin->button != nullptr)
    {
        const int n = skin->manifest.frames("button", 2);
        // A frame that cannot be drawn falls through to the palette version below.
        if (skin->button->drawFrame(g, r, skin->pixelScale(g), buttonFrame(n, down, on, highlighted), n))
            return;
    }

    auto face = on ? colours::accent : colours::panel;
    if (down)
        face = face.darker(0.2f);
    else if (highlighted)
        face = face.brighter(0.08f);
    g.setColour(face);
    g.fillRoundedRectangle(r, 6.0f);
    g.setColour(colours::outline);
    g.drawRoundedRectangle(r, 6.0f, 1.0f);
}

void LookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto r = button.getLocalBounds().toFloat();
    const bool on = button.getToggleState();

    if (skin != nullptr && skin->toggle != nullptr)
    {
        const int n = skin->manifest.frames("toggle", 2);
        // Only on and off choose a frame here; hover is laid over the art instead. The clamp keeps
        // a one-frame image at frame 0.
        const int frame = juce::jmax(0, juce::jmin(on ? 1 : 0, n - 1));
        const float px = skin->pixelScale(g);
        if (skin->toggle->drawFrame(g, r, px, frame, n))
        {
            if (highlighted && !down)
            {
                g.setColour(colours::text.withAlpha(0.08f));
                g.fillRoundedRectangle(r, 4.0f);
            }
            // Over panel art the button's own text is left out.
            if (skin->panel != nullptr)
                return;
            // Insetting 0.3 of the height at top and bottom leaves 0.4 for the text: 12 in a
            // toggle 30 high.
            drawValueText(g, *skin, button.getButtonText(), insetClamped(r, 2.0f, 0.3f * r.getHeight()),
                          juce::Justification::centred, px, colours::text);
            return;
        }
    }

    // The colour passed is ignored by drawButtonBackground, which picks its own from the toggle
    // state.
    drawButtonBackground(g, button, juce::Colours::transparentBlack, highlighted, down);
    // The face is the accent colour when on, so the text turns dark to stay readable.
    g.setColour(on ? colours::background : colours::text);
    g.setFont(bodyFont(14.0f));
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void LookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float startAngle, float endAngle, juce::Slider& slider)
{
    const float margin = knobMargin(slider);
    // invalidateAll works out the same geometry from the slider's full bounds. The two agree
    // because Knob::setSkin removes the text box in art mode; with one, this area would be smaller
    // than the slider and the repainted square would miss the knob.
    const auto k = knobGeometry({ static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                                  static_cast<float>(height) },
                                margin);
    const float angle = startAngle + sliderPos * (endAngle - startAngle);

    if (skin != nullptr && skin->store != nullptr)
    {
        const auto artName = slider.getProperties().getWithDefault(knobArtProperty, "knob").toString();
        if (const auto* image = skin->store->find(artName))
        {
            const float px = skin->pixelScale(g);
            const int n = skin->manifest.frames(artName, 1);
            juce::Rectangle<float> drawn;
            bool ok = false;
            if (n > 1)
            {
                // A filmstrip frame is fitted to the whole area, while turned art needs a square
                // to keep its place as it rotates.
                drawn = k.area;
                ok = image->drawFrame(g, drawn, px, filmstripFrame(n, sliderPos), n);
            }
            else
            {
                drawn = turnedArtSquare(k);
                ok = drawTurnedArt(g, *image, drawn, px, angle, slider);
            }
            if (ok)
            {
                if (!slider.isEnabled())
                {
                    // The veil covers the drawn rectangle, including any see-through corners of
                    // the art.
                    g.setColour(colours::background.withAlpha(0.55f));
                    g.fillRect(drawn);
                }
                return;
            }
        }
    }

    const bool enabled = slider.isEnabled();
    const juce::PathStrokeType stroke(k.strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc(k.centre.x, k.centre.y, k.arcRadius, k.arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour(enabled ? colours::accentSoft : colours::outline);
    g.strokePath(track, stroke);

    // At the minimum the track stands alone, without a value arc.
    if (sliderPos > 0.0f)
    {
        juce::Path value;
        value.addCentredArc(k.centre.x, k.centre.y, k.arcRadius, k.arcRadius, 0.0f, startAngle, angle, true);
        g.setColour(enabled ? colours::accent : colours::textDim);
        g.strokePath(value, stroke);
    }

    const float b = k.bodyRadius;
    g.setColour(colours::panel);
    g.fillEllipse(k.centre.x - b, k.centre.y - b, 2.0f * b, 2.0f * b);
    g.setColour(colours::outline);
    g.drawEllipse(k.centre.x - b, k.centre.y - b, 2.0f * b, 2.0f * b, 1.5f);

    juce::Path pointer;
    const float w = k.pointerWidth;
    // Built around the origin pointing up, with its tip 4 inside the body's edge: for a body
    // radius of 22 it runs from y -18 to about -8.
    pointer.addRoundedRectangle(-w / 2.0f, 4.0f - b, w, k.pointerLength, w / 2.0f);
    g.setColour(colours::text);
    // Rotation comes before the move, so the pointer turns about the knob's centre. Angle 0 points
    // up, as it does for the arcs.
    g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(k.centre.x, k.centre.y));
}

juce::Component* LookAndFeel::getParentComponentForMenuOptions(const juce::PopupMenu::Options& options)
{
    // A parent set by the caller wins. Otherwise the enclosing plugin editor becomes the parent,
    // so the menu opens inside the editor instead of as a desktop window of its own.
    if (auto* parent = options.getParentComponent())
        return parent;
    for (auto* c = options.getTargetComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::AudioProcessorEditor*>(c) != nullptr)
            return c;
    return juce::LookAndFeel_V4::getParentComponentForMenuOptions(options);
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label)
{
    auto options = juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu(box, label);
    if (auto* editor = box.findParentComponentOfClass<juce::AudioProcessorEditor>())
        if (comboListFits(box.getNumItems(), label.getHeight(), getPopupMenuBorderSizeWithOptions(options),
                          editor->getHeight()))
            options = options.withItemThatMustBeVisible(0);
    return options;
}

juce::Font LookAndFeel::getLabelFont(juce::Label& label) { return label.getFont(); }

juce::Label* LookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    // The slider takes ownership of the returned label.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox(slider);
    label->setFont(bodyFont(14.0f));
    label->setJustificationType(juce::Justification::centred);
    return label;
}

float drawValueText(juce::Graphics& g, const Skin& skin, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, float pixelScale, juce::Colour colour)
{
    if (skin.glyphs != nullptr && text.isNotEmpty())
    {
        const auto order = skin.manifest.glyphOrder("0123456789.-+ ");
        const auto& sheet = skin.glyphs->forScale(pixelScale);
        if (sheet.isValid() && order.isNotEmpty())
        {
            // The sheet is one row of equal cells in the order's sequence. A sheet 224 wide with
            // 14 characters has cells of 16, so the character at index 3 starts at x 48.
            const int cellWidth = sheet.getWidth() / order.length();
            const int cellHeight = sheet.getHeight();
            // A sheet narrower than its number of characters gives a cell width of 0 and falls
            // back to the font.
            if (cellWidth > 0 && cellHeight > 0)
            {
                // Glyphs scale to the area's height and keep their proportions; they are not
                // squeezed to its width. Cells of 16 by 32 in an area 24 high are drawn 12 wide,
                // so "3.5" takes 36 and, centred in a width of 88, starts 26 in.
                const float gw = area.getHeight() / static_cast<float>(cellHeight) * static_cast<float>(cellWidth);
                const float total = gw * static_cast<float>(text.length());
                float x = area.getX();
                if (justification.testFlags(juce::Justification::horizontallyCentred))
                    x = area.getX() + (area.getWidth() - total) / 2.0f;
                else if (justification.testFlags(juce::Justification::right))
                    x = area.getX() + area.getWidth() - total;

                // Restores the resampling quality and opacity for whatever the caller draws next.
                juce::Graphics::ScopedSaveState state(g);
                g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
                g.setOpacity(1.0f); // glyphs keep their own colours
                for (auto p = text.getCharPointer(); !p.isEmpty();)
                {
                    const auto c = p.getAndAdvance();
                    int index = order.indexOfChar(c);
                    // The exact character is tried first, then its capital, so a sheet with
                    // capitals alone can also serve lower-case text.
                    if (index < 0)
                        index = order.indexOfChar(juce::CharacterFunctions::toUpperCase(c));
                    if (index >= 0)
                        g.drawImage(sheet.getClippedImage({ index * cellWidth, 0, cellWidth, cellHeight }),
                                    { x, area.getY(), gw, area.getHeight() }, juce::RectanglePlacement::stretchToFit,
                                    false);
                    // Advances for a character the sheet lacks as well, leaving a gap, so the text
                    // drawn matches the total that was used to align it.
                    x += gw;
                }
                return total;
            }
        }
    }

    g.setColour(colour);
    g.setFont(LookAndFeel::bodyFont(area.getHeight()));
    g.drawText(text, area, justification, false);
    return area.getWidth();
}

void drawNoticeText(juce::Graphics& g, const juce::String& notice, juce::Rectangle<int> area, juce::Colour colour)
{
    if (notice.isEmpty())
        return;
    // The band is at most 30 high and shrinks with the area: a height of 200 gives 30, a height of
    // 25 gives 13, and 12 or less gives 0.
    const int height = juce::jmin(30, juce::jmax(0, area.getHeight() - 12));
    const juce::Rectangle<int> band { area.getX() + 16, area.getBottom() - 6 - height,
                                      juce::jmax(0, area.getWidth() - 32), height };
    g.setColour(colour);
    g.setFont(LookAndFeel::bodyFont(11.0f));
    // Long notices may wrap to two lines and be squeezed to 0.9 of their width before they are cut
    // short.
    g.drawFittedText(notice, band, juce::Justification::centred, 2, 0.9f);
}

void drawAsioNotice(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    // None of this product's deliverables carries a notice.
    static const juce::String notice;
    drawNoticeText(g, notice, area, colour);
}

} // namespace qz

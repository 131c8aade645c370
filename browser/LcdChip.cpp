/*
 * Paints a button in the look its style selects, at the scale the editor has at that moment. The
 * fields are read afresh at each paint, so changing one shows after the next repaint. The focus
 * ring is drawn last, on top of whichever look was used.
 */
#include "browser/LcdChip.h"
#include "browser/KeyboardCue.h"
#include "browser/LcdDraw.h"
#include "browser/LcdFont.h"
#include "qz/EditorBase.h"

namespace vsbrowse
{

Chip::Chip(const juce::String& captionText, qz::EditorBase& owner, bool toggles)
    : juce::Button(captionText), caption(captionText), editor(owner)
{
    setButtonText(captionText);
    setClickingTogglesState(toggles);
    // A click leaves the keyboard focus where it is, for example in a text field next to the chip.
    setMouseClickGrabsKeyboardFocus(false);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTitle(captionText);
}

Chip::~Chip() = default;

juce::String Chip::shownLabel() const
{
    return keyLabel.isNotEmpty() ? keyLabel : caption.toUpperCase();
}

void Chip::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const float u = editor.getUiScale();
    const auto r = getLocalBounds().toFloat();
    const auto label = shownLabel();
    const bool on = getToggleState();

    if (style == 2)
        lcd::litBlock(g, r, label, u, highlighted, down);
    else if (style == 0)
        lcd::softKey(g, r, label, u, on, isEnabled(), highlighted, down, lit);
    else
    {
        juce::Colour colour;
        // An on chip is inverted: a filled ink block with its text in the glass colour.
        if (on)
        {
            g.setColour(lcd::ink);
            g.fillRoundedRectangle(r, u);
            colour = lcd::glass;
        }
        else
            colour = !isEnabled() ? lcd::dim : (highlighted || down ? lcd::ink : lcd::mid);

        auto area = r;
        // The text moves in by four units, but not past the right edge, so a very narrow chip gets
        // an empty area instead of a negative width.
        if (justification.getFlags() == juce::Justification::centredLeft)
            area.setLeft(juce::jmin(r.getRight(), r.getX() + 4.0f * u));
        const float dot = u * dotSize;
        auto shown = label;
        if (on && countText.isNotEmpty())
        {
            const auto candidate = label + " " + countText;
            // Measured at the dot rounded to display pixels; when the longer text does not fit,
            // the plain label stays.
            if (lcdfont::width(candidate, lcd::displayDot(dot)) <= area.getWidth())
                shown = candidate;
        }
        lcdfont::drawIn(g, shown, area, dot, justification, colour, juce::Colours::transparentBlack, dot);
    }

    if (hasKeyboardFocus(false))
        vsface::drawKeyboardCue(g, r, 2.0f * u);
}

} // namespace vsbrowse

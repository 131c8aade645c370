/*
 * Turns the size rules of an inner component into rules for the window around it: the border comes
 * off the proposed bounds, the inner constrainer limits what is left, and the border is put back.
 * Subclasses supply both, and they are asked for again on each check, so either may change while
 * the window is open.
 */
#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

namespace qz::standalone
{
// Lets a window follow the size limits of a component inside it, with a border (title bar, frame,
// notices) kept outside those limits. JUCE 7.0.5 has no bordered constrainer of its own.
class BorderedConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    virtual juce::ComponentBoundsConstrainer* getWrappedConstrainer() const = 0;
    virtual juce::BorderSize<int> getAdditionalBorder() const = 0;

    void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                     const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                     bool stretchingBottom, bool stretchingRight) override
    {
        auto* wrapped = getWrappedConstrainer();
        // With nothing to wrap, the limits set on this object itself apply.
        if (wrapped == nullptr)
        {
            ComponentBoundsConstrainer::checkBounds(bounds, previous, limits, stretchingTop, stretchingLeft,
                                                    stretchingBottom, stretchingRight);
            return;
        }
        const auto border = getAdditionalBorder();
        const auto requested = bounds;
        border.subtractFrom(bounds);
        wrapped->checkBounds(bounds, border.subtractedFrom(previous), limits, stretchingTop, stretchingLeft,
                             stretchingBottom, stretchingRight);
        border.addTo(bounds);
        // Only the size is taken from the inner result, and the edge opposite the dragged one
        // stays put. Dragging the top far down with the bottom at 400, a top border of 30 and an
        // inner minimum height of 200 gives a height of 230 and a top of 170.
        bounds = bounds.withPosition(requested.getPosition());
        if (stretchingTop && !stretchingBottom)
            bounds = bounds.withBottomY(previous.getBottom());
        if (!stretchingTop && stretchingBottom)
            bounds = bounds.withY(previous.getY());
        if (stretchingLeft && !stretchingRight)
            bounds = bounds.withRightX(previous.getRight());
        if (!stretchingLeft && stretchingRight)
            bounds = bounds.withX(previous.getX());
    }
};
} // namespace qz::standalone

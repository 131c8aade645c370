#pragma once
#include <juce_graphics/juce_graphics.h>

// The face's geometry as plain functions of design rectangles, the design area's origin and the
// UI scale, so that it can be worked out without an editor.
namespace vsface
{

// A design rectangle in editor pixels: origin + r * s, no rounding.
juce::Rectangle<float> designToPixels(juce::Rectangle<float> design, juce::Point<int> origin, float scale);

// Each of x, y, w, h rounded to the nearest whole pixel.
juce::Rectangle<int> roundedRect(juce::Rectangle<float> r);

// The smallest whole-pixel rectangle enclosing r (left and top down, right and bottom up).
juce::Rectangle<int> enclosingPixels(juce::Rectangle<float> r);

// A rectangle grown by m on every side, its width and height not below 0.
juce::Rectangle<float> grownBy(juce::Rectangle<float> r, float m);

// The square cap of a knob area for a plate's cap radius (the area itself when the radius is 0).
juce::Rectangle<float> capSquare(juce::Rectangle<float> area, float capRadius);

// A step fader's cap for a normalised value: 1 at the top of the travel, 0 at the bottom.
juce::Rectangle<float> faderCap(juce::Rectangle<float> travel, juce::Rectangle<float> cap, float value);

// The component bounds of a step fader on its travel, in design units.
juce::Rectangle<float> faderBounds(juce::Rectangle<float> travel);

// The drag distance in pixels that moves a fader through its whole travel.
int faderDragPixels(juce::Rectangle<float> travel, juce::Rectangle<float> cap, float scale);

// The bounds of a slot view: the slot rectangle moved by its shift and grown by 14 units for the
// plate's shadow, in editor pixels.
juce::Rectangle<int> slotViewBounds(juce::Rectangle<float> slot, juce::Point<float> shift, juce::Point<int> origin,
                                    float scale);

// The jack of a modulator plate relative to the plate: its "jack" part when it is smaller than 60
// units both ways, else the default below the middle.
juce::Rectangle<float> plateJack(bool hasPart, juce::Rectangle<float> part, float plateWidth, float plateHeight);

} // namespace vsface

#pragma once
#include <juce_graphics/juce_graphics.h>

namespace vsface
{
// The one keyboard-focus ring of the face and the LCD views: a soft amber ring, brightest on its
// centre line, with a dark hairline over it; drawn only for the focused control.
void drawKeyboardCue(juce::Graphics& g, juce::Rectangle<float> r, float corner);
} // namespace vsface

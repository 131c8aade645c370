#pragma once
#include <juce_graphics/juce_graphics.h>

// The LCD colours of the face.
namespace vsface
{
inline const juce::Colour lcdInk { 0xffa8ffe6 };     // lit text and arrows
inline const juce::Colour lcdGlow { 0xff3dffd0 };    // glow around the dots
inline const juce::Colour lcdIdleInk { 0xff6fe8c8 }; // the preset name at rest
} // namespace vsface

#pragma once
#include "tools/artgen/Geometry.h"
#include <juce_graphics/juce_graphics.h>
#include <set>
#include <string>

// The drawing of every piece, in vectors, in design units. Each function draws into a graphics
// context whose transform maps design units to the pixels of the image being made.

namespace artgen
{
// Loads the two faces the labels are set in; false when a font file is missing.
bool loadFonts();

// The whole face panel with every lamp and key unlit, or all of them lit. The lit pieces are cut
// from the lit panel, so they match the unlit panel pixel for pixel wherever their light ends.
void drawPanel(juce::Graphics& g, bool lit);

// A plate at the origin, its in-lamp and keys unlit or all lit.
void drawPlate(juce::Graphics& g, const Plate& plate, bool lit);

// A knob cap filling `box`, its pointer at twelve o'clock.
void drawCap(juce::Graphics& g, const std::string& name, const Box& box);

// The yimble's body (face coordinates) with its eyes in a pose: 0 ahead, 1 half closed, 2 closed,
// 3 up, 4 down, 5 left, 6 right.
void drawYimble(juce::Graphics& g, int pose);
void drawFeeler(juce::Graphics& g, bool right, bool glow);

// Every text the drawing has set so far.
const std::set<std::string>& texts();

// Every other piece, at the origin in its own design size.
void drawPiece(juce::Graphics& g, const std::string& name, const Box& box);
} // namespace artgen

#pragma once
#include <juce_graphics/juce_graphics.h>

namespace qz
{
class EditorBase;
}

namespace vsbrowse
{
// The look the LCD views share: a bezel round dark green glass, dot-font text, physical soft keys.
// Sizes are design sizes times the unit u the caller passes (the editor's UI scale).
namespace lcd
{
inline const juce::Colour ink { 0xffa8ffe6 };    // lit text, lit caps and blocks
inline const juce::Colour glow { 0xff3dffd0 };   // text glow, highlighted lit caps and blocks
inline const juce::Colour mid { 0xff78c8af };    // message lines, drawer and chip texts
inline const juce::Colour label { 0xff62a487 };  // drawer texts
inline const juce::Colour dim { 0xff5a9a7e };    // drawer texts, disabled chips
inline const juce::Colour keyOff { 0xffaaa38f }; // caption of a disabled soft key
inline const juce::Colour glass { 0xff0d1410 };  // the glass; captions on lit caps; selected text
inline const juce::Colour rule { 0xff325a4b };   // drawer lines
inline const juce::Colour amber { 0xffe8932a };  // caption of a key that is on; preset list texts

// The glow that text() and the dialog's name line draw: the glass a little towards the glow.
juce::Colour textGlow();

// A dot size rounded to whole pixels of the primary display (scale 1 when there is none or it is
// not above 1), at least one pixel: what the dot font will draw there.
float displayDot(float dot);

// Dot-font text fitted into the rectangle, with or without the glow.
void text(juce::Graphics& g, const juce::String& s, juce::Rectangle<float> r, float dot,
          juce::Justification justification, juce::Colour colour, bool glow, float minDot);

// One physical key: body, rim, a cap (lower when down) and its caption.
void softKey(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& caption, float u, bool on,
             bool enabled, bool highlighted, bool down, bool lit);

// A flat lit block with a dark caption; down moves it u lower.
void litBlock(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& caption, float u, bool highlighted,
              bool down);

// A panel: the editor's "menuBezel" art cut into four corners when it covers the area, else the
// drawer frame; then the inner panel and the glass above a strip of keys. Returns the glass.
juce::Rectangle<float> drawPanel(juce::Graphics& g, const qz::EditorBase& editor, juce::Rectangle<float> area,
                                 float bezel, float keys, float u);

// The text broken at blanks into lines no wider than maxWidth at the dot size; a word wider than
// that stays whole on a line of its own. The lines keep the text's letter case.
juce::StringArray wrap(const juce::String& text, float maxWidth, float dot);
} // namespace lcd

// The plain drawer frame: drop shadow, body, and the well below a title strip.
void paintDrawerFrame(juce::Graphics& g, juce::Rectangle<float> area, float u);

} // namespace vsbrowse

#pragma once
#include "qz/ArtStore.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace qz
{

// The kit's palette.
namespace colours
{
extern const juce::Colour background;
extern const juce::Colour panel;
extern const juce::Colour outline;
extern const juce::Colour text;
extern const juce::Colour textDim;
extern const juce::Colour accent;
extern const juce::Colour accentSoft;
extern const juce::Colour good;
extern const juce::Colour warn;
} // namespace colours

// The kit's drawing style: stock controls from the skin's art where it has the piece, else from
// the palette.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    static juce::Font bodyFont(float height);
    static juce::Font titleFont(float height);

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    juce::Component* getParentComponentForMenuOptions(const juce::PopupMenu::Options&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont(juce::Label&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float startAngle, float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;

    const Skin* skin = nullptr; // not owned
};

// Draws a short value text from the skin's glyph sheet, or with the body font without one.
// Returns the width the text takes (the area's width on the font path).
float drawValueText(juce::Graphics& g, const Skin& skin, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, float pixelScale, juce::Colour colour);

// The notice line at the foot of the about panel; its text is a build constant, empty here.
void drawAsioNotice(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour);
void drawNoticeText(juce::Graphics& g, const juce::String& notice, juce::Rectangle<int> area, juce::Colour colour);

// Pure geometry of the vector knob, shared by the drawing and its tests.
struct KnobGeometry
{
    juce::Rectangle<float> area;
    juce::Point<float> centre;
    float radius = 0.0f;
    float strokeWidth = 0.0f;
    float arcRadius = 0.0f;
    float bodyRadius = 0.0f;
    float pointerWidth = 0.0f;
    float pointerLength = 0.0f;
};
KnobGeometry knobGeometry(juce::Rectangle<float> bounds, float margin);
// The square a knob's turned art fills: side twice the radius, centred in the area.
juce::Rectangle<float> turnedArtSquare(const KnobGeometry& k);
// The margin between a rotary slider's bounds and its knob (the slider property qzKnobMargin).
float knobMargin(const juce::Slider& slider);

// The repaints of a rotary slider whose knob is turned art, as its cached image. Only the square the
// art fills is repainted: juce's slider repaints its whole bounds at every change of its value, and
// all but that square shows only what lies under the knob. A change of value alone that shows the
// same turn as the last paint (the kept turns go in steps, see ArtImage::drawTurnedOnGrid) is not
// repainted at all: most small moves of a knob the host automates stay within one step.
class TurnedArtRepaints : public juce::CachedComponentImage
{
public:
    explicit TurnedArtRepaints(juce::Slider& slider);

    // While one lives, the slider's repaints come from a change of its value and nothing else.
    struct ValueChange
    {
        explicit ValueChange(const juce::Slider& slider);
        ~ValueChange();
        ValueChange(const ValueChange&) = delete;
        ValueChange& operator=(const ValueChange&) = delete;

    private:
        const juce::Slider* const outer;
    };

    // The turn the slider's paint drew: its angle step (0 when the art was turned to its exact
    // angle) and the angle.
    void drawn(float step, float angle);

    void paint(juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate(const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

private:
    juce::Slider& slider;
    bool shown = false;
    bool shownEnabled = true;
    float shownStep = 0.0f;
    float shownIndex = 0.0f;
};

// Filmstrip frame choices.
int buttonFrame(int frames, bool down, bool toggled, bool highlighted);
int filmstripFrame(int frames, float proportion);

// Whether a combo box list of this size opens showing its top rather than the selected item.
bool comboListFits(int items, int labelHeight, int borderSize, int editorHeight);

} // namespace qz

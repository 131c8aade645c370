/*
 * Strokes one rounded outline repeatedly at shrinking widths, so the translucent passes add up
 * towards its centre line.
 */
#include "browser/KeyboardCue.h"

namespace vsface
{
void drawKeyboardCue(juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    // Strokes thicken with height above 40: a control 80 high gives k = 2, one 20 high stays at 1.
    const float k = juce::jmax(1.0f, r.getHeight() / 40.0f);
    const juce::Rectangle<float> inner(r.getX() + 1.5f, r.getY() + 1.5f, juce::jmax(0.0f, r.getWidth() - 3.0f),
                                       juce::jmax(0.0f, r.getHeight() - 3.0f));
    g.setColour(juce::Colour(0xffffc46b).withAlpha(0.12f));
    for (int n = 3; n >= 1; --n)
        g.drawRoundedRectangle(inner, corner, static_cast<float>(n) * 1.4f * k);
    g.setColour(juce::Colour(0xff1a140e).withAlpha(0.75f));
    g.drawRoundedRectangle(inner, corner, 0.9f * k);
}
} // namespace vsface

/*
 * Works out where things sit on the face: design rectangles turned into editor pixels, cap and
 * fader positions, slot view bounds and modulator jacks. The functions hold no state and do not
 * call one another, so a caller can chain them, for example grownBy, then a conversion to pixels,
 * then enclosingPixels.
 */
#include "editor/FaceGeometry.h"
#include <cmath>

namespace vsface
{

juce::Rectangle<float> designToPixels(juce::Rectangle<float> r, juce::Point<int> origin, float s)
{
    return { (float) origin.x + r.getX() * s, (float) origin.y + r.getY() * s, r.getWidth() * s, r.getHeight() * s };
}

juce::Rectangle<int> roundedRect(juce::Rectangle<float> r)
{
    return { juce::roundToInt(r.getX()), juce::roundToInt(r.getY()), juce::roundToInt(r.getWidth()),
             juce::roundToInt(r.getHeight()) };
}

juce::Rectangle<int> enclosingPixels(juce::Rectangle<float> r)
{
    const int left = (int) std::floor(r.getX());
    const int top = (int) std::floor(r.getY());
    const int right = (int) std::ceil(r.getRight());
    const int bottom = (int) std::ceil(r.getBottom());
    return { left, top, juce::jmax(0, right - left), juce::jmax(0, bottom - top) };
}

juce::Rectangle<float> grownBy(juce::Rectangle<float> r, float m)
{
    return { r.getX() - m, r.getY() - m, juce::jmax(0.0f, r.getWidth() + 2.0f * m),
             juce::jmax(0.0f, r.getHeight() + 2.0f * m) };
}

juce::Rectangle<float> capSquare(juce::Rectangle<float> area, float cap)
{
    // The negated test also sends a NaN radius down this path.
    if (!(cap > 0.0f))
        return area;
    const float half = juce::jmin(area.getWidth(), area.getHeight()) / 2.0f;
    // The radius stays between a quarter and a half of the shorter side. In a 40 by 60 area a cap
    // of 5 gives 10 and a cap of 30 gives 20.
    const float radius = juce::jlimit(half / 2.0f, half, cap);
    const auto c = area.getCentre();
    return { c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius };
}

juce::Rectangle<float> faderCap(juce::Rectangle<float> travel, juce::Rectangle<float> cap, float value)
{
    // jlimit would let NaN through, so it is replaced first and puts the cap at the bottom.
    const float v = std::isnan(value) ? 0.0f : juce::jlimit(0.0f, 1.0f, value);
    const float a = 1.0f - v;
    // With a travel of height 100 at y 0 and a cap 20 high, the value 0.25 gives y = 80 * 0.75 =
    // 60.
    return { cap.getX(), travel.getY() + (travel.getHeight() - cap.getHeight()) * a, cap.getWidth(), cap.getHeight() };
}

juce::Rectangle<float> faderBounds(juce::Rectangle<float> travel)
{
    return { travel.getX() - 5.0f, travel.getY(), juce::jmax(0.0f, travel.getWidth() + 10.0f),
             juce::jmax(0.0f, travel.getHeight()) };
}

int faderDragPixels(juce::Rectangle<float> travel, juce::Rectangle<float> cap, float s)
{
    // The floor of 20 keeps the distance positive even when the cap is as tall as its travel.
    return juce::jmax(20, juce::roundToInt((travel.getHeight() - cap.getHeight()) * s));
}

juce::Rectangle<int> slotViewBounds(juce::Rectangle<float> r, juce::Point<float> shift, juce::Point<int> o, float s)
{
    return { juce::roundToInt((r.getX() + shift.x - 14.0f) * s + (float) o.x),
             juce::roundToInt((r.getY() + shift.y - 14.0f) * s + (float) o.y),
             juce::roundToInt(juce::jmax(0.0f, r.getWidth() + 28.0f) * s),
             juce::roundToInt(juce::jmax(0.0f, r.getHeight() + 28.0f) * s) };
}

juce::Rectangle<float> plateJack(bool hasPart, juce::Rectangle<float> part, float w, float h)
{
    if (hasPart && part.getWidth() < 60.0f && part.getHeight() < 60.0f)
        return part;
    // A plate of 100 by 200 gets its default jack at (39, 176).
    return { 0.47f * w - 8.0f, h - 24.0f, 16.0f, 16.0f };
}

} // namespace vsface

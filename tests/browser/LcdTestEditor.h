#pragma once
#include "qz/EditorBase.h"
#include "support/BareProcessor.h"
#include "support/GuiSession.h"
#include <cmath>
#include <functional>
#include <memory>

// What the LCD view tests stand on: an editor base of the face's design size over a bare
// processor, with or without bezel art, and painting into images.
namespace lcdtest
{
// Bezel art of the given size at scale 1, its four quarters red, green, blue and yellow (top left,
// top right, bottom left, bottom right). Each call makes an art set of its own.
qz::ArtSource bezelArt(int width, int height);

inline const juce::Colour quarterColours[4] = { juce::Colour(0xffff0000), juce::Colour(0xff00ff00),
                                                juce::Colour(0xff0000ff), juce::Colour(0xffffff00) };

// An editor of 1280 x 840 design units, sized to the given UI scale.
struct TestEditor
{
    explicit TestEditor(float scale = 1.0f, const qz::ArtSource& art = {});
    ~TestEditor();

    murktest::BareProcessor processor;
    std::unique_ptr<qz::EditorBase> editor;
};

// Paints into a cleared ARGB image.
juce::Image paintImage(int w, int h, const std::function<void(juce::Graphics&)>& paint);
// The component and its children, as the screen would show them.
juce::Image paintComponent(juce::Component& c);

// How many pixels in the rectangle have exactly the colour.
int countColour(const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area = {});
// The bounds of the pixels of exactly the colour.
juce::Rectangle<int> boundsOf(const juce::Image& image, juce::Colour colour);

// Whether two rectangles match within a thousandth of a unit on every side.
inline ::testing::AssertionResult sameRect(juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    const bool same = std::abs(a.getX() - b.getX()) < 0.001f && std::abs(a.getY() - b.getY()) < 0.001f
                      && std::abs(a.getWidth() - b.getWidth()) < 0.001f
                      && std::abs(a.getHeight() - b.getHeight()) < 0.001f;
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.toString() << " is not " << b.toString();
}
} // namespace lcdtest

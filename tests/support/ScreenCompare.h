#pragma once
// Screenshots of real hosts compared with the face painted headless: regions of the screen against
// the same regions of the headless image, with a tolerance (fonts, animation and rounding differ
// by a little, a misplaced bay or an unpainted window by a lot).
#include <juce_graphics/juce_graphics.h>
#include <string>
#include <vector>

class VeltspireEditor;
class VeltspireProcessor;

namespace murktest
{
// The folder for the screenshots of the real-host checks: <build folder>/screens (created), or the
// test temporary folder when the build folder is not known.
juce::File screenshotFolder();

juce::Image loadPng(const juce::File& file);
bool savePng(const juce::Image& image, const juce::File& file);

// A fresh editor of the processor at the given size, painted whole into an image, as a host would show it.
juce::Image renderFace(VeltspireProcessor& processor, int width, int height);

// A named region of the face in editor pixels.
struct Landmark
{
    juce::String name;
    juce::Rectangle<int> area;
};

// Where the twelve bays (with or without a plate) and the LCD lie on an editor of that size.
std::vector<Landmark> faceLandmarks(VeltspireProcessor& processor, int width, int height);

// Mean absolute difference per colour channel (0..255) between `area` of `reference` and the same
// area moved by `offset` on `screen`; 255 when it leaves either image.
float regionDifference(const juce::Image& reference, juce::Rectangle<int> area, const juce::Image& screen,
                       juce::Point<int> offset);

// The landmarks found on a screen: the offset near `origin` (a few pixels either way, for a host's
// frame) where they match the reference best, and the worst landmark there.
struct LandmarkMatch
{
    juce::Point<int> offset;
    float worst = 255.0f;
    juce::String worstName;
};
LandmarkMatch matchLandmarks(const juce::Image& reference, const juce::Image& screen, juce::Point<int> origin,
                             const std::vector<Landmark>& marks);

// Where the face lies on a screen: the middles of its first bay and its LCD sought at every
// top-left corner that keeps the face inside `within` (the host window), refined on every landmark.
LandmarkMatch findFace(const juce::Image& reference, const juce::Image& screen, const std::vector<Landmark>& marks,
                       juce::Rectangle<int> within);

// The face painted headless with the preset drawer open and a search typed, with the places a check
// clicks and the list's rows, in editor pixels.
struct DrawerFace
{
    juce::Image image;
    juce::Rectangle<int> presetButton, list, saveAs;
};
DrawerFace drawerFace(VeltspireProcessor& processor, int width, int height, const juce::String& search);

// Mean difference of `area` from its own average colour: near 0 for a flat, unpainted region.
float regionDetail(const juce::Image& image, juce::Rectangle<int> area);
} // namespace murktest

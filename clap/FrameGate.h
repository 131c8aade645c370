#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

namespace murkclap
{
// Holds an editor's repaints back from its window and lets them through once a frame. Installed as
// the editor's cached image, it takes every region the editor or its children ask to have
// repainted (JUCE's window would otherwise paint at every refresh of the display, from inside the
// message loop, again and again while the face keeps changing). The regions asked for between two
// frames are merged, so a region asked for again before its frame is painted once; `paintFrame`
// hands them to the window and has them painted there and then, as much of them as fits in the
// time it is given (the rest waits for the next frame, whose band begins where this one ended).
// Main thread only.
class FrameGate : public juce::CachedComponentImage
{
public:
    explicit FrameGate(juce::Component& owner);

    // A frame every sixtieth of a second.
    static constexpr double frameSeconds = 1.0 / 60.0;

    bool waiting() const { return !held.isEmpty(); }
    const juce::RectangleList<int>& heldRegion() const { return held; }

    // Paints the frame that begins at `now` (seconds), unless one was painted in this frame
    // already: what fits in `budget` seconds by the measured cost of painting a pixel. Returns the
    // area handed to the window, in the editor's pixels.
    int64_t paintFrame(double now, double budget);

    // The cost of painting, as measured so far (seconds per pixel of the editor).
    double secondsPerPixel() const { return costPerPixel; }

    // juce::CachedComponentImage
    void paint(juce::Graphics& g) override; // only when the editor is some other component's child
    bool invalidateAll() override;
    bool invalidate(const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

private:
    juce::Component& owner;
    juce::RectangleList<int> held;
    int64_t lastFrame = -1;
    int nextRow = 0; // where the next band begins when the held region does not fit
    double costPerPixel = 4e-9; // a full paint at 200 % on a modest machine, to begin with
};

// The region that fits in `pixels`: all of it when it does, else a band across it at least
// `minimumRows` high, from the row `cursor` (from the region's top when the cursor lies outside
// it), after which `cursor` is the row the band ended at. The band is taken out of `region`; the
// rest stays there.
juce::RectangleList<int> takeBand(juce::RectangleList<int>& region, int64_t pixels, int minimumRows, int& cursor);

int64_t areaOf(const juce::RectangleList<int>& region);

} // namespace murkclap

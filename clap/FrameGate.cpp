#include "clap/FrameGate.h"

#include <cmath>

namespace murkclap
{

int64_t areaOf(const juce::RectangleList<int>& region)
{
    int64_t area = 0;
    for (const auto& r : region)
        area += (int64_t) r.getWidth() * r.getHeight();
    return area;
}

juce::RectangleList<int> takeBand(juce::RectangleList<int>& region, int64_t pixels, int minimumRows, int& cursor)
{
    juce::RectangleList<int> band;
    if (areaOf(region) <= pixels)
    {
        band.swapWith(region);
        cursor = 0;
        return band;
    }
    // From the row where the last band ended (from the top once it reached the bottom).
    auto bounds = region.getBounds();
    if (cursor > bounds.getY() && cursor < bounds.getBottom())
        bounds.setTop(cursor);
    const auto rowsOf = [&bounds](int rows) { return bounds.withHeight(rows); };
    const auto areaWithin = [&region](juce::Rectangle<int> r) {
        auto part = region;
        part.clipTo(r);
        return areaOf(part);
    };
    // The most rows from the top whose part of the region fits.
    int low = std::min(minimumRows, bounds.getHeight()), high = bounds.getHeight();
    while (low < high)
    {
        const int middle = (low + high + 1) / 2;
        if (areaWithin(rowsOf(middle)) <= pixels)
            low = middle;
        else
            high = middle - 1;
    }
    band = region;
    band.clipTo(rowsOf(low));
    region.subtract(rowsOf(low));
    cursor = bounds.getY() + low;
    return band;
}

FrameGate::FrameGate(juce::Component& ownerIn) : owner(ownerIn) {}

int64_t FrameGate::paintFrame(double now, double budget)
{
    const auto frame = (int64_t) std::floor(now / frameSeconds);
    if (held.isEmpty() || frame == lastFrame)
        return 0;
    // Visible on its window (asking whether the window is minimised would cost a round trip to the
    // X server at every frame).
    auto* peer = owner.getPeer();
    if (peer == nullptr || !owner.isVisible() || owner.getWidth() <= 0 || owner.getHeight() <= 0)
        return 0;
    lastFrame = frame;

    auto region = takeBand(held, (int64_t) (std::max(0.0, budget) / costPerPixel), 16, nextRow);
    const int64_t area = areaOf(region);
    // As the editor itself would hand them over: in the window's size, through the editor's transform.
    const auto window = peer->getBounds();
    const juce::Point<float> scale((float) window.getWidth() / (float) owner.getWidth(),
                                   (float) window.getHeight() / (float) owner.getHeight());
    for (const auto& r : region)
    {
        const auto scaled = r * scale;
        peer->repaint(owner.isTransformed() ? scaled.transformedBy(owner.getTransform()) : scaled);
    }
    const double start = juce::Time::getMillisecondCounterHiRes();
    peer->performAnyPendingRepaintsNow();
    const double seconds = 0.001 * (juce::Time::getMillisecondCounterHiRes() - start);
    if (area > 0)
    {
        // Dearer paints count at once, cheaper ones bring the figure down slowly.
        const double measured = seconds / (double) area;
        costPerPixel = juce::jlimit(1e-10, 1e-6, measured > costPerPixel ? measured : 0.9 * costPerPixel + 0.1 * measured);
    }
    return area;
}

void FrameGate::paint(juce::Graphics& g)
{
    owner.paintEntireComponent(g, false);
}

bool FrameGate::invalidateAll()
{
    held.clear();
    held.add(owner.getLocalBounds());
    return false;
}

bool FrameGate::invalidate(const juce::Rectangle<int>& area)
{
    held.add(area.getIntersection(owner.getLocalBounds()));
    return false;
}

} // namespace murkclap

/*
 * Renders the plugin editor into an image without a host window and scores regions of it against a
 * screenshot by mean colour difference, lower being better. The reference image and its landmarks
 * must come from the same editor size, since the landmark rectangles index straight into the
 * reference pixels. From there a coarse search over a window picks a corner, a fine search around
 * it settles the offset, and the worst-matching landmark is reported. Nothing is kept between
 * calls.
 */
#include "ScreenCompare.h"
#include "BuildFolder.h"

#include "editor/PluginEditor.h"
#include "editor/SlotView.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>

namespace murktest
{
juce::File screenshotFolder()
{
    return buildSubfolder("screens");
}

juce::Image loadPng(const juce::File& file)
{
    // A file that cannot be opened gives a null image. Converting to RGB drops any alpha, matching
    // the format the faces are painted in.
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return {};
    return juce::PNGImageFormat().decodeImage(in).convertedToFormat(juce::Image::RGB);
}

bool savePng(const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so without the delete a new PNG would land
    // behind the old one's bytes.
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

juce::Image renderFace(VeltspireProcessor& processor, int width, int height)
{
    auto editor = std::make_unique<VeltspireEditor>(processor);
    editor->setSize(width, height);
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    editor->paintEntireComponent(g, true);
    return image;
}

DrawerFace drawerFace(VeltspireProcessor& processor, int width, int height, const juce::String& search)
{
    VeltspireEditor editor(processor);
    editor.setSize(width, height);
    DrawerFace face;
    face.presetButton = editor.getLocalArea(&editor.presetButton, editor.presetButton.getLocalBounds());
    editor.openPresets();
    auto& drawer = editor.presetDrawer;
    drawer.searchBox.setText(search, false);
    // setText was told to send no change message, so the drawer's handler is called by hand to
    // apply the search before the list is measured and painted.
    drawer.textEditorTextChanged(drawer.searchBox);
    face.list = editor.getLocalArea(&drawer.list, drawer.list.getLocalBounds());
    face.saveAs = editor.getLocalArea(&drawer.saveAsKey, drawer.saveAsKey.getLocalBounds());
    face.image = juce::Image(juce::Image::RGB, width, height, true);
    juce::Graphics g(face.image);
    editor.paintEntireComponent(g, true);
    return face;
}

std::vector<Landmark> faceLandmarks(VeltspireProcessor& processor, int width, int height)
{
    VeltspireEditor editor(processor);
    editor.setSize(width, height);
    std::vector<Landmark> marks;
    // findFace picks its probes by the names "bay 1" and "LCD", so renaming them here would leave
    // it without those probes.
    for (int s = 0; s < 12; ++s)
        marks.push_back({ "bay " + juce::String(s + 1), editor.slotViews[(size_t) s]->getBounds() });
    marks.push_back({ "LCD", editor.toScreen(editor.rect("lcd")).getSmallestIntegerContainer() });
    return marks;
}

float regionDifference(const juce::Image& reference, juce::Rectangle<int> area, const juce::Image& screen,
                       juce::Point<int> offset)
{
    // 255 is the largest mean possible, so a placement that runs off the screen cannot beat one
    // that fits.
    if (area.isEmpty() || !reference.getBounds().contains(area) || !screen.getBounds().contains(area + offset))
        return 255.0f;
    double sum = 0.0;
    long n = 0;
    const juce::Image::BitmapData a(reference, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b(screen, juce::Image::BitmapData::readOnly);
    // Every second pixel of every second row is sampled: a 5 x 5 area gives 9 pixels and n = 27.
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
        {
            const auto p = a.getPixelColour(x, y), q = b.getPixelColour(x + offset.x, y + offset.y);
            sum += std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen())
                   + std::abs(p.getBlue() - q.getBlue());
            n += 3;
        }
    return n > 0 ? (float) (sum / (double) n) : 255.0f;
}

LandmarkMatch matchLandmarks(const juce::Image& reference, const juce::Image& screen, juce::Point<int> origin,
                             const std::vector<Landmark>& marks)
{
    juce::Point<int> best = origin;
    // Above any reachable sum (13 landmarks give at most 13 * 255 = 3315), so the first offset
    // tried is taken. On a tie the earlier offset stays.
    float bestSum = 1.0e9f;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
        {
            float sum = 0.0f;
            for (const auto& m : marks)
                sum += regionDifference(reference, m.area, screen, origin + juce::Point<int>(dx, dy));
            if (sum < bestSum)
            {
                bestSum = sum;
                best = origin + juce::Point<int>(dx, dy);
            }
        }
    // Worst starts at 0, not the struct's default of 255; worstName stays empty when every
    // landmark matches exactly.
    LandmarkMatch match { best, 0.0f, {} };
    for (const auto& m : marks)
        if (const float d = regionDifference(reference, m.area, screen, best); d > match.worst)
        {
            match.worst = d;
            match.worstName = m.name;
        }
    return match;
}

LandmarkMatch findFace(const juce::Image& reference, const juce::Image& screen, const std::vector<Landmark>& marks,
                       juce::Rectangle<int> within)
{
    // Two probes keep the scan affordable: a 1280 x 840 face in a 1920 x 1080 window has 641 * 241
    // = 154481 corners.
    std::vector<Landmark> probes;
    for (const auto& m : marks)
        if (m.name == "bay 1" || m.name == "LCD")
            probes.push_back(m);
    juce::Point<int> best = within.getPosition();
    float bestSum = 1.0e9f;
    // The <= includes the corner where the face ends flush with the window. A window smaller than
    // the face skips the loops, and its top-left corner goes on to the refinement.
    for (int y = within.getY(); y <= within.getBottom() - reference.getHeight(); ++y)
        for (int x = within.getX(); x <= within.getRight() - reference.getWidth(); ++x)
        {
            float sum = 0.0f;
            for (const auto& m : probes)
                sum += regionDifference(reference, m.area.reduced(m.area.getWidth() / 4, m.area.getHeight() / 4), screen,
                                        { x, y });
            if (sum < bestSum)
            {
                bestSum = sum;
                best = { x, y };
            }
        }
    return matchLandmarks(reference, screen, best, marks);
}

float regionDetail(const juce::Image& image, juce::Rectangle<int> area)
{
    // Unlike regionDifference, an area partly outside is clipped and still measured; one wholly
    // outside gives 0, the same as a flat region.
    area = area.getIntersection(image.getBounds());
    if (area.isEmpty())
        return 0.0f;
    const juce::Image::BitmapData d(image, juce::Image::BitmapData::readOnly);
    double r = 0, g = 0, b = 0;
    long n = 0;
    // The average must be complete before deviations can be summed, hence two passes over the same
    // pixels.
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2, ++n)
        {
            const auto c = d.getPixelColour(x, y);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }
    r /= (double) n;
    g /= (double) n;
    b /= (double) n;
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
        {
            const auto c = d.getPixelColour(x, y);
            sum += std::abs(c.getRed() - r) + std::abs(c.getGreen() - g) + std::abs(c.getBlue() - b);
        }
    // Half black and half white samples average 127.5 and each deviates by 127.5, giving 127.5; a
    // single colour gives 0.
    return (float) (sum / (3.0 * (double) n));
}
} // namespace murktest

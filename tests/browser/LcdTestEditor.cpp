/*
 * Builds what the LCD view tests draw on and measures the result. bezelArt paints four coloured
 * quarters, encodes them as PNG and stores the bytes in a list that lives as long as the program;
 * the art source it returns carries lookupBezel, which finds those bytes again. The paint helpers
 * draw into a cleared ARGB image, and countColour and boundsOf then look for pixels of one exact
 * colour in it.
 */
#include "LcdTestEditor.h"
#include <list>
#include <string>

namespace lcdtest
{

namespace
{
// Every art set made here, kept for the whole program: the kit's cache keeps its stores by the
// address of the name table, and the stores keep pointers into the PNG bytes. Each set has its own
// identifier text, so the lookup tells the sets apart by its address.
struct ArtSet
{
    std::string identifier { "menuBezel_png" };
    // Points into the string of the same object, so a set has to be built in place and stay there.
    // std::list never moves its elements, where a growing vector would.
    const char* names[1] = { identifier.c_str() };
    juce::MemoryBlock png;
};
std::list<ArtSet>& artSets()
{
    static std::list<ArtSet> sets;
    return sets;
}

const char* lookupBezel(const char* identifier, int& size)
{
    // Compares addresses and not text: all sets spell the identifier alike, so comparing text
    // would give the first set's PNG for every one.
    for (const auto& set : artSets())
        if (identifier == set.names[0])
        {
            size = static_cast<int>(set.png.getSize());
            return static_cast<const char*>(set.png.getData());
        }
    size = 0;
    return nullptr;
}
} // namespace

qz::ArtSource bezelArt(int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g(image);
        // An odd size leaves the spare pixel to the right and bottom: a width of 5 gives hw 2, so
        // the left quarters are 2 wide and the right ones 3.
        const int hw = width / 2, hh = height / 2;
        g.setColour(quarterColours[0]);
        g.fillRect(0, 0, hw, hh);
        g.setColour(quarterColours[1]);
        g.fillRect(hw, 0, width - hw, hh);
        g.setColour(quarterColours[2]);
        g.fillRect(0, hh, hw, height - hh);
        g.setColour(quarterColours[3]);
        g.fillRect(hw, hh, width - hw, height - hh);
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    auto& set = artSets().emplace_back();
    set.png = out.getMemoryBlock();
    return { set.names, 1, lookupBezel };
}

TestEditor::TestEditor(float scale, const qz::ArtSource& art)
{
    editor = std::make_unique<qz::EditorBase>(processor, art, 1280, 840);
    editor->setSize(juce::roundToInt(1280.0f * scale), juce::roundToInt(840.0f * scale));
}

TestEditor::~TestEditor()
{
    // The editor was built over the processor, so it goes while the processor is still alive.
    editor.reset();
}

juce::Image paintImage(int w, int h, const std::function<void(juce::Graphics&)>& paint)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    paint(g);
    return image;
}

juce::Image paintComponent(juce::Component& c)
{
    return paintImage(c.getWidth(), c.getHeight(), [&c](juce::Graphics& g) { c.paintEntireComponent(g, true); });
}

int countColour(const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
{
    // An empty area, the default, means the whole image, so a computed rectangle that comes out
    // empty counts everything and not nothing.
    if (area.isEmpty())
        area = image.getBounds();
    area = area.getIntersection(image.getBounds());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt(x, y) == colour ? 1 : 0;
    return n;
}

juce::Rectangle<int> boundsOf(const juce::Image& image, juce::Colour colour)
{
    juce::Rectangle<int> r;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y) == colour)
            {
                const juce::Rectangle<int> px(x, y, 1, 1);
                // The first match is taken as it is and later ones widen it; without a match the
                // result stays empty.
                r = any ? r.getUnion(px) : px;
                any = true;
            }
    return r;
}

} // namespace lcdtest

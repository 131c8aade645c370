// Paints the face into PNG files without a window, so anyone can look at it:
//   facerender <folder>   writes face-100.png and face-200.png (the editor at 100 % and 200 %), and
//                         routing-100.png and routing-200.png (the routing view with cables from the
//                         bottom jacks to the effects and the frame sockets, one route on the LCD).
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include <iostream>
#include <memory>

namespace
{
bool render(VeltspireProcessor& processor, float scale, bool routing, const juce::File& file)
{
    auto editor = std::make_unique<VeltspireEditor>(processor);
    editor->setSize(juce::roundToInt(VeltspireEditor::designWidth * scale),
                    juce::roundToInt(VeltspireEditor::designHeight * scale));
    if (routing)
    {
        editor->setRoutingView(true);
        editor->lcdSay(editor->routeLcdText(0));
    }
    juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g(image);
        editor->paintEntireComponent(g, true);
    }
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

// A rack whose cables run from the Pressure, Wheel and Random jacks past the LCD to the effects
// and the frame sockets.
void patch(VeltspireProcessor& processor)
{
    processor.swapModule(10, 1);
    processor.swapModule(11, 2);
    const int fx2 = 10 * 8 + 1, fx3 = 11 * 8 + 1;
    processor.addRoute(8, fx2 + 1, 0.5f);
    processor.addRoute(7, fx3, 0.4f);
    processor.addRoute(8, fx3 + 2, -0.3f);
    processor.addRoute(9, 97, 0.2f);
    processor.addRoute(7, 98, 0.3f);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: facerender <output folder>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    VeltspireProcessor processor, patched;
    patch(patched);
    struct Picture
    {
        VeltspireProcessor& processor;
        float scale;
        bool routing;
        const char* name;
    };
    for (const auto& p : { Picture { processor, 1.0f, false, "face-100.png" }, Picture { processor, 2.0f, false, "face-200.png" },
                           Picture { patched, 1.0f, true, "routing-100.png" }, Picture { patched, 2.0f, true, "routing-200.png" } })
    {
        const auto file = folder.getChildFile(p.name);
        if (!render(p.processor, p.scale, p.routing, file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << "\n";
    }
    return 0;
}

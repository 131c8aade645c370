// Paints the face into PNG files without a window, so anyone can look at it:
//   facerender <folder>   writes face-100.png and face-200.png (the editor at 100 % and 200 %).
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include <iostream>
#include <memory>

namespace
{
bool render(VeltspireProcessor& processor, float scale, const juce::File& file)
{
    auto editor = std::make_unique<VeltspireEditor>(processor);
    editor->setSize(juce::roundToInt(VeltspireEditor::designWidth * scale),
                    juce::roundToInt(VeltspireEditor::designHeight * scale));
    juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g(image);
        editor->paintEntireComponent(g, true);
    }
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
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
    VeltspireProcessor processor;
    for (const auto& [scale, name] : { std::pair<float, const char*> { 1.0f, "face-100.png" }, { 2.0f, "face-200.png" } })
    {
        const auto file = folder.getChildFile(name);
        if (!render(processor, scale, file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << "\n";
    }
    return 0;
}

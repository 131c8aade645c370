#pragma once
#include "support/GuiSession.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include <memory>
#include <vector>

// A face on a processor, driven as a user drives it, with a record of what reached the host.
namespace facetest
{

// Every parameter change and change gesture the processor reports to its host.
struct HostRecord : juce::AudioProcessorListener
{
    explicit HostRecord(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~HostRecord() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { changes.push_back(index); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { begins.push_back(index); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ends.push_back(index); }
    void clear() { changes.clear(), begins.clear(), ends.clear(); }

    juce::AudioProcessor& processor;
    std::vector<int> changes, begins, ends;
};

struct Face
{
    Face() : editor(static_cast<VeltspireEditor*>(processor.createEditor())) {}
    // Sets the editor's size for a UI scale with the design area at the origin.
    void atScale(float s)
    {
        editor->setSize(juce::roundToInt(1280.0f * s), juce::roundToInt(840.0f * s));
    }
    int index(const juce::String& id) { return processor.apvts.getParameter(id)->getParameterIndex(); }
    // Sets a parameter as a host would (real value).
    void hostSets(const juce::String& id, float real)
    {
        auto* p = processor.apvts.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(real));
    }
    // Paints the whole editor into an image of its size.
    juce::Image snapshot()
    {
        juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g(image);
        editor->paintEntireComponent(g, true);
        return image;
    }

    VeltspireProcessor processor;
    std::unique_ptr<VeltspireEditor> editor;
};

// A face at 100 % in a showing window with the keyboard focus.
struct ShownFace : Face
{
    ShownFace()
    {
        atScale(1.0f);
        shown = murktest::showOnDesktop(*editor);
    }
    bool shown = false;
};

// Mouse input through the window's peer; points are in the component's own coordinates.
void press(juce::Component& c, juce::Point<float> at, juce::ModifierKeys extra = {});
void dragTo(juce::Component& c, juce::Point<float> at);
void release(juce::Component& c, juce::Point<float> at);
void doubleClick(juce::Component& c, juce::Point<float> at);
void wheel(juce::Component& c, juce::Point<float> at, float deltaY);

// The centre of a component in its own coordinates.
inline juce::Point<float> middle(juce::Component& c) { return c.getLocalBounds().toFloat().getCentre(); }

// How many pixels a component paints on its own (over a transparent image).
int paintedPixels(juce::Component& c);

} // namespace facetest

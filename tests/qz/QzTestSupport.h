#pragma once
#include "qz/ArtStore.h"
#include "support/BareProcessor.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qztest
{

// Plain colours that fixture art is filled with, easy to tell apart in probed pixels.
inline const juce::Colour red { 0xffff0000 }, green { 0xff00ff00 }, blue { 0xff0000ff };

// A PNG of the given size, filled with one colour, or split into frames of the given colours.
juce::MemoryBlock pngOf(int width, int height, juce::Colour colour);
juce::MemoryBlock filmstripPng(int frameWidth, int height, const std::vector<juce::Colour>& frames);
juce::MemoryBlock textBlock(const juce::String& text);

// An art set built in memory: identifiers and their bytes, served through a plain lookup
// function as the embedded data would be. Each fixture has its own identifier table, so the
// cache keeps one store per fixture.
class FixtureArt
{
public:
    FixtureArt();
    ~FixtureArt();

    FixtureArt& add(const std::string& identifier, juce::MemoryBlock data);
    FixtureArt& addNull(const std::string& identifier); // listed, but the lookup answers null
    qz::ArtSource source();

private:
    struct Entry
    {
        std::string id;
        juce::MemoryBlock data;
        bool null = false;
    };
    static const char* lookup(const char* identifier, int& size);

    std::vector<std::unique_ptr<Entry>> entries;
    std::vector<const char*> names;
};

// A skin over a store of its own fixture art: add the art, then build.
struct SkinFixture
{
    FixtureArt art;
    std::unique_ptr<qz::ArtStore> store;
    qz::Skin skin;

    void build()
    {
        store = std::make_unique<qz::ArtStore>(art.source());
        skin = store->makeSkin();
    }
};

// A processor with a parameter tree: a float "gain", a choice "mode" of three values.
class TestProcessor : public murktest::BareProcessor
{
public:
    TestProcessor();
    const juce::String getName() const override { return "qz test"; }

    juce::AudioProcessorValueTreeState state;
};

// Paints a component into an ARGB image of its size (cleared to transparent).
juce::Image render(juce::Component& c, float scale = 1.0f);
// A mouse event from the main pointer on the component, with the given buttons and keys.
inline juce::MouseEvent mouseEventOn(juce::Component& c, juce::ModifierKeys mods = {})
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, {}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, {}, now, 1, false);
}

// Whether the component itself takes mouse clicks.
inline bool takesClicks(juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks(self, children);
    return self;
}
// True when the two colours match within a tolerance per channel.
bool near(juce::Colour a, juce::Colour b, int tolerance = 3);

} // namespace qztest

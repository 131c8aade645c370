/*
 * Supplies the tests with a running JUCE, art held in memory, a small processor and pixel helpers.
 * Art is served by a static function that has no fixture to refer to, so a registry shared by all
 * fixtures leads from an identifier's address to its entry. Adding art fills the registry,
 * source() hands out the same addresses, and the fixture's destructor withdraws them. A source
 * points into its fixture, so it must not be used after the fixture is gone.
 */
#include "QzTestSupport.h"
#include <gtest/gtest.h>

namespace qztest
{

namespace
{
// JUCE's message manager and fonts for every test of this program.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { init = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { init.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};
// Registered during static initialisation, before the tests run; GoogleTest takes ownership and
// deletes the object.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

// Keyed by the address of each identifier text, so fixtures may reuse identifiers.
std::map<const char*, const void*>& registry()
{
    // The map compares pointers, not text, so a lookup succeeds only with the very pointer that
    // source() listed.
    static std::map<const char*, const void*> entries;
    return entries;
}
} // namespace

juce::MemoryBlock pngOf(int width, int height, juce::Colour colour)
{
    return filmstripPng(width, height, { colour });
}

juce::MemoryBlock filmstripPng(int frameWidth, int height, const std::vector<juce::Colour>& frames)
{
    juce::Image image(juce::Image::ARGB, frameWidth * static_cast<int>(frames.size()), height, true);
    {
        // The inner scope ends the drawing context before the image is encoded.
        juce::Graphics g(image);
        for (size_t i = 0; i < frames.size(); ++i)
        {
            g.setColour(frames[i]);
            g.fillRect(static_cast<int>(i) * frameWidth, 0, frameWidth, height);
        }
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock textBlock(const juce::String& text)
{
    // The byte count leaves out the terminating zero, so the block holds the text alone.
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

FixtureArt::FixtureArt() = default;

FixtureArt::~FixtureArt()
{
    // Entries are withdrawn while their strings still exist; a stale key could otherwise match a
    // later string at the same address.
    for (const auto& e : entries)
        registry().erase(e->id.c_str());
}

FixtureArt& FixtureArt::add(const std::string& identifier, juce::MemoryBlock data)
{
    auto entry = std::make_unique<Entry>();
    entry->id = identifier;
    entry->data = std::move(data);
    // The key is taken after the id is set, and the entry lives on the heap, so the address holds
    // when the vector grows.
    registry()[entry->id.c_str()] = entry.get();
    entries.push_back(std::move(entry));
    return *this;
}

FixtureArt& FixtureArt::addNull(const std::string& identifier)
{
    auto entry = std::make_unique<Entry>();
    entry->id = identifier;
    entry->null = true;
    registry()[entry->id.c_str()] = entry.get();
    entries.push_back(std::move(entry));
    return *this;
}

qz::ArtSource FixtureArt::source()
{
    names.clear();
    for (const auto& e : entries)
        names.push_back(e->id.c_str());
    // An empty list still yields a valid pointer, with the count left at 0.
    if (names.empty())
        names.push_back(nullptr);
    return { names.data(), static_cast<int32_t>(entries.size()), &FixtureArt::lookup };
}

const char* FixtureArt::lookup(const char* identifier, int& size)
{
    // Set first so that both null answers also report size 0.
    size = 0;
    const auto it = registry().find(identifier);
    if (it == registry().end())
        return nullptr;
    const auto* entry = static_cast<const Entry*>(it->second);
    if (entry->null)
        return nullptr;
    size = static_cast<int>(entry->data.getSize());
    return static_cast<const char*>(entry->data.getData());
}

static juce::AudioProcessorValueTreeState::ParameterLayout testLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "gain", 1 }, "Gain",
                                                           juce::NormalisableRange<float>(0.0f, 1.0f), 0.25f));
    // The default is index 1, "Mono", which is 0.5 normalised over three choices.
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { "mode", 1 }, "Mode",
                                                            juce::StringArray { "Poly", "Mono", "Legato" }, 1));
    return layout;
}

TestProcessor::TestProcessor() : state(*this, nullptr, "STATE", testLayout()) {}

juce::Image render(juce::Component& c, float scale)
{
    // The image has scaled pixels: a 100 by 20 component at 1.5 gives 150 by 30.
    juce::Image image(juce::Image::ARGB, juce::roundToInt(c.getWidth() * scale), juce::roundToInt(c.getHeight() * scale),
                      true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    c.paintEntireComponent(g, true);
    return image;
}

bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance && std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

} // namespace qztest

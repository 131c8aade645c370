// The plug-in state through the LV2 host library's state interface on the built bundle.
#include "Lv2Host.h"
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

using namespace lv2host;

namespace
{
// Answers lilv's question for a port's current value with nothing: size 0, type 0 and a null
// pointer. The saved states therefore hold no port values, only what the plug-in stores through
// its own state interface.
const void* noPortValue(const char*, void*, uint32_t* size, uint32_t* type)
{
    *size = 0;
    *type = 0;
    return nullptr;
}

struct StateFree
{
    void operator()(LilvState* s) const { lilv_state_free(s); }
};
using State = std::unique_ptr<LilvState, StateFree>;

// Passes no directories, so lilv has nowhere to put files. The caller owns the result, which may
// be null, and must check it before use.
State save(World& w, UridMap& urids, Instance& instance)
{
    return State(lilv_state_new_from_instance(w.plugin, instance.get(), &urids.map, nullptr, nullptr, nullptr, nullptr,
                                              noPortValue, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                              instance.features()));
}

std::string asTurtle(World& w, UridMap& urids, const State& state)
{
    // lilv allocates the text, so it goes back through lilv_free once copied. A null result
    // becomes an empty string, in which stateString finds no key.
    char* text = lilv_state_to_string(w.world, &urids.map, &urids.unmap, state.get(), "urn:murk:state", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free(text);
    return result;
}

// The Base64 text stored under the plug-in's state key.
std::string stateString(const std::string& turtle)
{
    // The closing ">" ties the search to the end of the key's URI, and the value is what lies
    // between the next two quotes. For ...StateString> "12.abc" the result is 12.abc.
    const auto key = turtle.find("StateString>");
    if (key == std::string::npos)
        return {};
    const auto open = turtle.find('"', key);
    const auto close = turtle.find('"', open + 1);
    return open == std::string::npos || close == std::string::npos ? std::string() : turtle.substr(open + 1, close - open - 1);
}

// MemoryBlock reads JUCE's own text form, a byte count and a dot before the characters, not
// standard Base64. Null comes back if either the text or the binary XML header inside it is not
// recognised.
std::unique_ptr<juce::XmlElement> decode(const std::string& base64)
{
    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(base64))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize());
}

// Returns -1 when no child has the id. The tests expect only positive values, so a missing
// parameter fails the comparison.
double paramValue(const juce::XmlElement& xml, const char* id)
{
    for (auto* child : xml.getChildIterator())
        if (child->getStringAttribute("id") == id)
            return child->getDoubleAttribute("value");
    return -1.0;
}
} // namespace

TEST(Lv2State, RoundTripsThroughTheHostsStateInterface)
{
    World w;
    ASSERT_NE(w.plugin, nullptr);
    UridMap urids;
    Instance a(w, urids);
    ASSERT_TRUE(a.valid());
    a.run({}, std::string(MURK_LV2_URI) + ":amp_a", 123.0f);
    a.run({});

    const State saved = save(w, urids, a);
    ASSERT_NE(saved, nullptr);
    const std::string turtle = asTurtle(w, urids, saved);
    EXPECT_NE(turtle.find(std::string(MURK_LV2_URI) + ":StateString"), std::string::npos) << turtle.substr(0, 400);
    auto xml = decode(stateString(turtle));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "STATE");
    EXPECT_TRUE(xml->hasAttribute("program"));
    EXPECT_NEAR(paramValue(*xml, "amp_a"), 123.0, 1e-3);

    Instance b(w, urids);
    ASSERT_TRUE(b.valid());
    // The callback for port values is null, so everything b takes over comes through the plug-in's
    // state interface.
    lilv_state_restore(saved.get(), b.get(), nullptr, nullptr, 0, b.features());
    b.run({});
    const State again = save(w, urids, b);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(lilv_state_equals(saved.get(), again.get()));
    EXPECT_EQ(stateString(asTurtle(w, urids, again)), stateString(turtle));
}

TEST(Lv2State, AGarbageStateChangesNothing)
{
    World w;
    ASSERT_NE(w.plugin, nullptr);
    UridMap urids;
    Instance b(w, urids);
    ASSERT_TRUE(b.valid());
    b.run({}, std::string(MURK_LV2_URI) + ":amp_a", 77.0f);
    b.run({});
    const State before = save(w, urids, b);
    const std::string turtle = asTurtle(w, urids, before);
    const std::string good = stateString(turtle);
    // An empty string would be found at position 0 below, and the garbage would then land in front
    // of the Turtle text instead of replacing the value.
    ASSERT_FALSE(good.empty());

    for (const std::string& garbage : { std::string("AAAA"), std::string("bm90IGEgc3RhdGU="), good.substr(0, good.size() / 2) })
    {
        std::string bad = turtle;
        // Only the quoted value changes. The Turtle still parses and still names the plug-in and
        // its key, so the garbage gets as far as the plug-in's own restore.
        bad.replace(bad.find(good), good.size(), garbage);
        State crafted(lilv_state_new_from_string(w.world, &urids.map, bad.c_str()));
        ASSERT_NE(crafted, nullptr);
        lilv_state_restore(crafted.get(), b.get(), nullptr, nullptr, 0, b.features());
        b.run({});
        const State after = save(w, urids, b);
        // The state before holds amp_a at 77, so a fall back to defaults would show as well as a
        // half-applied state. The same instance takes each garbage in turn.
        EXPECT_TRUE(lilv_state_equals(before.get(), after.get())) << garbage;
    }
}

// The value of a menu entry (its scale point) sent by a host is the value the plug-in keeps.
TEST(Lv2State, MenuValuesSentByAHostAreTheValuesKept)
{
    World w;
    ASSERT_NE(w.plugin, nullptr);
    UridMap urids;
    Instance instance(w, urids);
    ASSERT_TRUE(instance.valid());
    const std::vector<std::pair<std::string, float>> sent { { "mode", 1.0f }, { "seq_rate", 4.0f }, { "seq_arp", 5.0f } };
    std::vector<std::pair<std::string, float>> changes;
    for (const auto& [id, value] : sent)
        changes.emplace_back(std::string(MURK_LV2_URI) + ":" + id, value);
    instance.run({}, changes);
    instance.run({});
    auto xml = decode(stateString(asTurtle(w, urids, save(w, urids, instance))));
    ASSERT_NE(xml, nullptr);
    for (const auto& [id, value] : sent)
    {
        // Exact comparison is fine here: small whole numbers such as 4 have an exact float and
        // double form.
        EXPECT_EQ(paramValue(*xml, id.c_str()), value) << id;
    }
}

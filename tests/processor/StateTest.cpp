#include "processor/PluginProcessor.h"
#include "processor/factory/FactoryLibrary.h"
#include <gtest/gtest.h>
#include "support/CommaLocale.h"
#include <cmath>

namespace
{
float value(VeltspireProcessor& p, const juce::String& id) { return p.apvts.getRawParameterValue(id)->load(); }

juce::MemoryBlock stateOf(VeltspireProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

std::unique_ptr<juce::XmlElement> xmlOf(const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize());
}

juce::MemoryBlock binaryOf(const juce::String& xmlText)
{
    // The host's block as JUCE's binary XML form wraps it, holding the text as it stands.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt((int) xmlText.getNumBytesAsUTF8());
    out.write(xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte(0);
    return block;
}
} // namespace

TEST(PluginState, RoundTripIsExact)
{
    VeltspireProcessor a;
    a.loadFactoryProgram(1);
    const int held = a.slotType(4);
    a.swapModule(4, held == 2 ? 3 : 2); // leaves the held module's knobs in memory
    a.setParam("s1_k3", 0.123456f);
    a.setParam("amp_r", 777.0f);
    a.userPresetName = "My Pad";
    const auto block = stateOf(a);

    auto xml = xmlOf(block);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "STATE");
    EXPECT_EQ(xml->getIntAttribute("program"), 1);
    EXPECT_EQ(xml->getStringAttribute("userPreset"), "My Pad");
    EXPECT_NE(xml->getChildByName("MEMORY"), nullptr);

    VeltspireProcessor b;
    const int generation = b.stateGeneration.load();
    EXPECT_TRUE(b.restoreState(block.getData(), (int) block.getSize()));
    EXPECT_EQ(b.stateGeneration.load(), generation + 1);
    EXPECT_EQ(b.currentProgram, 1);
    EXPECT_EQ(b.userPresetName, "My Pad");
    for (int i = 0; i < a.getParameters().size(); ++i)
        EXPECT_EQ(a.getParameters()[i]->getValue(), b.getParameters()[i]->getValue()) << i;
    // The knob memory came along: swapping back restores the left-behind knobs.
    b.swapModule(4, held);
    a.swapModule(4, held);
    for (int k = 1; k <= 8; ++k)
        EXPECT_FLOAT_EQ(value(a, "s5_k" + juce::String(k)), value(b, "s5_k" + juce::String(k)));
    // Written again, the block is the same.
    EXPECT_EQ(stateOf(a), stateOf(b));
}

TEST(PluginState, NoUserPresetAttributeWhenEmptyAndProgramRange)
{
    VeltspireProcessor a;
    auto xml = xmlOf(stateOf(a));
    ASSERT_NE(xml, nullptr);
    EXPECT_FALSE(xml->hasAttribute("userPreset"));

    const int last = (int) velt::factory::Library::get().entries.size() - 1;
    struct Case
    {
        const char* program;
        int expected;
    };
    const Case cases[] = { { nullptr, 0 }, { "-5", 0 }, { "99999", 0 } };
    for (const auto& c : cases)
    {
        VeltspireProcessor p;
        p.currentProgram = 0;
        p.userPresetName = "Kept";
        auto state = p.apvts.copyState();
        if (c.program != nullptr)
            state.setProperty("program", juce::String(c.program), nullptr);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*state.createXml(), block);
        EXPECT_TRUE(p.restoreState(block.getData(), (int) block.getSize()));
        EXPECT_EQ(p.currentProgram, c.expected);
        EXPECT_EQ(p.userPresetName, "Kept"); // an invalid program keeps the names
    }
    VeltspireProcessor p;
    p.userPresetName = "Old";
    auto state = p.apvts.copyState();
    state.setProperty("program", last, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*state.createXml(), block);
    EXPECT_TRUE(p.restoreState(block.getData(), (int) block.getSize()));
    EXPECT_EQ(p.currentProgram, last);
    EXPECT_TRUE(p.userPresetName.isEmpty());
}

TEST(PluginState, MissingRouteAndArpRowsLoadEmpty)
{
    VeltspireProcessor p;
    p.setParam("r5_dst", 33.0f);
    p.setParam("r5_src", 2.0f);
    p.setParam("seq_arp", 3.0f);
    auto state = p.apvts.copyState();
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto id = state.getChild(i).getProperty("id").toString();
        if (id == "r5_dst" || id == "seq_arp")
            state.removeChild(i, nullptr);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*state.createXml(), block);
    ASSERT_TRUE(p.restoreState(block.getData(), (int) block.getSize()));
    EXPECT_EQ(value(p, "r5_dst"), 0.0f);
    EXPECT_EQ(value(p, "seq_arp"), 0.0f);
    EXPECT_EQ(value(p, "r5_src"), 2.0f); // rows that exist are kept
}

TEST(PluginState, BadBlocksChangeNothing)
{
    juce::Random random(7);
    juce::MemoryBlock noise(4096);
    random.fillBitsRandomly(noise.getData(), noise.getSize());

    juce::String deep = "<STATE>";
    for (int i = 0; i < 5000; ++i)
        deep << "<A>";
    deep << "</STATE>";
    juce::String huge = "<STATE>";
    huge << juce::String::repeatedString("<PARAM id=\"amp_a\" value=\"9\"/>", 200000) << "</STATE>";

    const juce::String texts[] = {
        "<OTHER><PARAM id=\"amp_a\" value=\"99\"/></OTHER>",
        "<!DOCTYPE STATE [<!ENTITY x \"99\">]><STATE><PARAM id=\"amp_a\" value=\"&x;\"/></STATE>",
        "<!DOCTYPE STATE SYSTEM \"/etc/passwd\"><STATE><PARAM id=\"amp_a\" value=\"99\"/></STATE>",
        deep,
        huge,
        "<STATE><PARAM id=\"amp_a\" value=\"99\"/>", // cut short
    };
    std::vector<juce::MemoryBlock> blocks = { noise, juce::MemoryBlock() };
    for (const auto& t : texts)
        blocks.push_back(binaryOf(t));
    auto full = binaryOf("<STATE><PARAM id=\"amp_a\" value=\"99\"/></STATE>");
    blocks.push_back(juce::MemoryBlock(full.getData(), full.getSize() / 2)); // truncated block

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        VeltspireProcessor p;
        const auto before = stateOf(p);
        const int generation = p.stateGeneration.load();
        EXPECT_FALSE(p.restoreState(blocks[i].getData(), (int) blocks[i].getSize())) << i;
        p.setStateInformation(blocks[i].getData(), (int) blocks[i].getSize());
        EXPECT_EQ(p.stateGeneration.load(), generation) << i;
        EXPECT_EQ(stateOf(p), before) << i;
    }
}

TEST(PluginState, NonFiniteNumbersBecomeDefaults)
{
    VeltspireProcessor p;
    p.setParam("amp_a", 50.0f);
    p.setParam("s1_k1", 0.9f);
    p.swapModule(0, 2); // memory for Saw Pit in slot 1
    auto state = p.apvts.copyState();
    for (auto child : state)
    {
        const auto id = child.getProperty("id").toString();
        if (id == "amp_a")
            child.setProperty("value", "nan", nullptr);
        if (id == "amp_d")
            child.setProperty("value", "inf", nullptr);
        if (id == "s2_k1")
            child.setProperty("value", "1e999", nullptr);
    }
    auto memory = state.getChildWithName("MEMORY");
    ASSERT_TRUE(memory.isValid());
    memory.setProperty("s1_t1", "nan 0.5 inf 0.5 0.5 0.5 0.5 0.5", nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*state.createXml(), block);
    ASSERT_TRUE(p.restoreState(block.getData(), (int) block.getSize()));
    for (auto id : { "amp_a", "amp_d", "s2_k1" })
    {
        auto* parameter = p.apvts.getParameter(id);
        EXPECT_FLOAT_EQ(parameter->getValue(), parameter->getDefaultValue()) << id;
    }
    p.swapModule(0, 1);
    const auto& saw = velt::grubwellSpec();
    EXPECT_NEAR(value(p, "s1_k1"), saw.knobs[0].def, 1e-6);
    EXPECT_NEAR(value(p, "s1_k3"), saw.knobs[2].def, 1e-6);
    for (int k = 1; k <= 8; ++k)
        EXPECT_TRUE(std::isfinite(value(p, "s1_k" + juce::String(k))));
}

TEST(PluginState, LocaleDoesNotChangeTheBlock)
{
    VeltspireProcessor p;
    p.setParam("amp_a", 12.5f);
    p.swapModule(4, 2);
    const auto before = stateOf(p);
    murktest::CommaLocale locale;
    if (!murktest::CommaLocale::active())
        GTEST_SKIP() << "no locale with a decimal comma is available";
    EXPECT_EQ(stateOf(p), before);
    VeltspireProcessor q;
    EXPECT_TRUE(q.restoreState(before.getData(), (int) before.getSize()));
    EXPECT_FLOAT_EQ(value(q, "amp_a"), 12.5f);
    for (int i = 0; i < p.getParameters().size(); ++i)
        EXPECT_EQ(p.getParameters()[i]->getValue(), q.getParameters()[i]->getValue()) << i;
}

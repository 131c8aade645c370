/*
 * Saves processors to host blocks, restores them into others and compares the results, then
 * restores edited or hand-built blocks. Text travels through binaryOf and blockOf into
 * restoreState, and saved blocks come back through stateOf and xmlOf for inspection. An accepted
 * block raises stateGeneration by one, while a refused one must leave both that counter and the
 * next saved block as they were. Single bad values inside an acceptable block do not cause a
 * refusal; they fall back to a default or the nearest limit.
 */
#include "processor/PluginProcessor.h"
#include "processor/factory/FactoryLibrary.h"
#include <gtest/gtest.h>
#include "support/CommaLocale.h"
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Gives the value in the parameter's own units, not the normalised 0 to 1 that getValue returns.
// The id must exist, because the tree returns a null pointer for an unknown one and it is
// dereferenced here.
float value(VeltspireProcessor& p, const juce::String& id) { return p.apvts.getRawParameterValue(id)->load(); }

juce::MemoryBlock stateOf(VeltspireProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Reads with JUCE's own function, so what was saved is judged apart from the plugin's restore
// path. The result is null when the block holds no readable XML.
std::unique_ptr<juce::XmlElement> xmlOf(const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize());
}

// Takes a std::string because some callers pass bytes that are not valid UTF-8, such as a lone
// lead byte, which must reach the block unchanged.
juce::MemoryBlock blockOf(const std::string& bytes)
{
    // The host's block as JUCE's binary XML form wraps it, holding the bytes as they stand.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt((int) bytes.size());
    out.write(bytes.data(), bytes.size());
    out.writeByte(0);
    return block;
}

juce::MemoryBlock binaryOf(const juce::String& xmlText) { return blockOf(xmlText.toStdString()); }

std::string repeated(const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}
} // namespace

TEST(PluginState, RoundTripIsExact)
{
    VeltspireProcessor a;
    a.loadFactoryProgram(1);
    const int held = a.slotType(4);
    // The target must differ from the held module or nothing would be left behind in memory, hence
    // 3 when slot 5 already holds 2. swapModule counts slots from zero, so index 4 is the slot
    // whose ids start with "s5".
    a.swapModule(4, held == 2 ? 3 : 2); // leaves the held module's knobs in memory
    // Six decimals make any rounding in the saved text show up in the exact comparison further
    // down.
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
    // One restore counts as one change, however many parameters it sets.
    EXPECT_EQ(b.stateGeneration.load(), generation + 1);
    EXPECT_EQ(b.currentProgram, 1);
    EXPECT_EQ(b.userPresetName, "My Pad");
    for (int i = 0; i < a.getParameters().size(); ++i)
        EXPECT_EQ(a.getParameters()[i]->getValue(), b.getParameters()[i]->getValue()) << i;
    // The knob memory came along: swapping back restores the left-behind knobs.
    b.swapModule(4, held);
    // Both processors make the same swap, so their knobs can be compared and the two blocks saved
    // at the end should match.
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

    // The highest valid program number, since programs count from zero.
    const int last = (int) velt::factory::Library::get().entries.size() - 1;
    struct Case
    {
        const char* program;
        int expected;
    };
    // 2147483648 is one more than an int can hold and would turn negative if it wrapped; the
    // twenty-digit number does not fit 64 bits either. Leading spaces are skipped and text after
    // the digits is ignored, so "2 x" gives 2.
    const Case cases[] = { { nullptr, 0 },         { "-5", 0 },          { "99999", 0 },
                           { "-2147483648", 0 }, { "2147483648", 0 },  { "99999999999999999999", 0 },
                           { "  3", 3 },          { "2 x", 2 } };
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
        // A bad program number does not fail the restore; the rest of the state is still taken.
        EXPECT_TRUE(p.restoreState(block.getData(), (int) block.getSize()));
        EXPECT_EQ(p.currentProgram, c.expected) << c.program;
        if (c.expected == 0)
        {
            EXPECT_EQ(p.userPresetName, "Kept"); // an invalid program keeps the names
        }
    }
    // A valid program with no stored preset name clears the old name, unlike the rejected numbers
    // above, which keep it.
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
    // The values start away from zero, so a 0 after the restore can come only from the missing
    // rows and not from a parameter left untouched.
    VeltspireProcessor p;
    p.setParam("r5_dst", 33.0f);
    p.setParam("r5_src", 2.0f);
    p.setParam("seq_arp", 3.0f);
    auto state = p.apvts.copyState();
    // Walks backwards because removing a child shifts the later ones down; going forwards would
    // skip the row after each removal.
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
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random random(7);
    juce::MemoryBlock noise(4096);
    random.fillBitsRandomly(noise.getData(), noise.getSize());

    juce::String deep = "<STATE>";
    for (int i = 0; i < 5000; ++i)
        deep << "<A>";
    deep << "</STATE>";
    // This one is well formed with readable values, about 5.8 million characters of it, so its
    // sheer bulk is what has to be refused.
    juce::String huge = "<STATE>";
    huge << juce::String::repeatedString("<PARAM id=\"amp_a\" value=\"9\"/>", 200000) << "</STATE>";

    // Each of these once crashed or hung a host: entity recursion and a DOCTYPE behind a comment
    // opened as "<!-->", deep nesting behind a closing tag with a quote, an entity referenced
    // thousands of times, a lead byte at the end of the block.
    const std::string entityBomb = "<!--><a \"-->\n<!DOCTYPE STATE [<!ENTITY e '" + std::string(10000, 'x')
                                   + "'>]><STATE><PARAM id=\"amp_a\" value=\"" + repeated("&e;", 4000) + "\"/></STATE>";
    // The row with program 3 and amp_a 99 puts good data before the endless nesting: nothing may
    // be applied until the whole text has been accepted.
    const std::string hostile[] = {
        "<!--><a \"-->\n<!DOCTYPE STATE [<!ENTITY r 'x&r;'>]><STATE program=\"0\"><PARAM id=\"amp_a\" "
        "value=\"&r;\"/></STATE><!-- \" --></a>",
        "<STATE><z></z \">" + repeated("<b>", 30000),
        entityBomb,
        "<STATE/>\xf0",
        "<STATE program=\"3\"><PARAM id=\"amp_a\" value=\"99\"/>" + repeated("<b>", 200000),
        "<STATE><PARAM id=\"voices\" id=\"amp_a\" value=\"12\"/></STATE>",
        "<STATE><PARAM id=\"voices\" value=\"12\" value=\"2\"/></STATE>",
    };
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
    for (const auto& t : hostile)
        blocks.push_back(blockOf(t));
    juce::MemoryBlock leadByteAtEnd = blockOf("<STATE/>\xf0");
    leadByteAtEnd.setSize(leadByteAtEnd.getSize() - 1); // no terminating zero: the block ends in the lead byte
    blocks.push_back(leadByteAtEnd);
    // The header still counts the whole text while half the block is gone, so the text breaks off
    // before its closing tag.
    auto full = binaryOf("<STATE><PARAM id=\"amp_a\" value=\"99\"/></STATE>");
    blocks.push_back(juce::MemoryBlock(full.getData(), full.getSize() / 2)); // truncated block

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        // A new processor for each block keeps one bad block from hiding or causing the failure of
        // another.
        VeltspireProcessor p;
        const auto before = stateOf(p);
        const int generation = p.stateGeneration.load();
        // Copied to a heap block of exactly its size, so that a read past its end shows.
        std::vector<char> bytes((const char*) blocks[i].getData(), (const char*) blocks[i].getData() + blocks[i].getSize());
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE(p.restoreState(bytes.data(), (int) bytes.size())) << i;
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << i;
        // The host's own entry point returns nothing, so the unchanged counter and an identical
        // saved block are the evidence that it refused too. Comparing blocks covers the program,
        // preset name and knob memory along with the parameters.
        p.setStateInformation(blocks[i].getData(), (int) blocks[i].getSize());
        EXPECT_EQ(p.stateGeneration.load(), generation) << i;
        EXPECT_EQ(stateOf(p), before) << i;
    }
}

TEST(PluginState, NonFiniteNumbersBecomeDefaults)
{
    VeltspireProcessor p;
    // Moved off its default so that a fallback to the default can be told from a value that was
    // simply left alone.
    p.setParam("amp_a", 50.0f);
    p.setParam("s1_k1", 0.9f);
    p.swapModule(0, 2); // memory for Saw Pit in slot 1
    auto state = p.apvts.copyState();
    // A ValueTree is a handle to shared data, so setting a property on the loop's copy changes the
    // row inside state.
    for (auto child : state)
    {
        const auto id = child.getProperty("id").toString();
        if (id == "amp_a")
            child.setProperty("value", "nan", nullptr);
        if (id == "amp_d")
            child.setProperty("value", "inf", nullptr);
        // Plain digits, but too large for a double, so it overflows to infinity.
        if (id == "s2_k1")
            child.setProperty("value", "1e999", nullptr);
        // Exponents that wrap to 2 in 32 bits: read as they stand, far too large.
        if (id == "amp_r")
            child.setProperty("value", "1e4294967298", nullptr);
        // The zeros take only 100001 off the exponent, so the number is still about -1e4294867297.
        // With the exponent wrapped to 2 it would shrink to almost nothing and pass as a readable
        // zero.
        if (id == "s2_k2")
            child.setProperty("value", juce::String("-0." + std::string(100000, '0') + "1e4294967298"), nullptr);
    }
    auto memory = state.getChildWithName("MEMORY");
    ASSERT_TRUE(memory.isValid());
    // Entries one, three and four are unreadable, and each falls back alone to the default of its
    // own knob.
    memory.setProperty("s1_t1", "nan 0.5 inf 1e4294967298 0.5 0.5 0.5 0.5", nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*state.createXml(), block);
    ASSERT_TRUE(p.restoreState(block.getData(), (int) block.getSize()));
    for (auto id : { "amp_a", "amp_d", "s2_k1", "amp_r", "s2_k2" })
    {
        auto* parameter = p.apvts.getParameter(id);
        EXPECT_FLOAT_EQ(parameter->getValue(), parameter->getDefaultValue()) << id;
    }
    // Swapping back to module 1 is what reads the edited s1_t1 entry; until then its numbers have
    // not reached any knob.
    p.swapModule(0, 1);
    const auto& saw = velt::grubwellSpec();
    EXPECT_NEAR(value(p, "s1_k1"), saw.knobs[0].def, 1e-6);
    EXPECT_NEAR(value(p, "s1_k3"), saw.knobs[2].def, 1e-6);
    EXPECT_NEAR(value(p, "s1_k4"), saw.knobs[3].def, 1e-6);
    for (int k = 1; k <= 8; ++k)
        EXPECT_TRUE(std::isfinite(value(p, "s1_k" + juce::String(k))));
}

TEST(PluginState, LocaleDoesNotChangeTheBlock)
{
    VeltspireProcessor p;
    p.setParam("amp_a", 12.5f);
    p.swapModule(4, 2);
    // Saved before the locale changes, so it serves both as the reference for writing and as the
    // input for reading under the comma.
    const auto before = stateOf(p);
    murktest::CommaLocale locale;
    if (!murktest::CommaLocale::active())
        GTEST_SKIP() << "no locale with a decimal comma is available";
    EXPECT_EQ(stateOf(p), before);
    VeltspireProcessor q;
    EXPECT_TRUE(q.restoreState(before.getData(), (int) before.getSize()));
    // A number parser that followed the locale would stop at the dot and read 12.
    EXPECT_FLOAT_EQ(value(q, "amp_a"), 12.5f);
    for (int i = 0; i < p.getParameters().size(); ++i)
        EXPECT_EQ(p.getParameters()[i]->getValue(), q.getParameters()[i]->getValue()) << i;
}

TEST(PluginState, RowsOfOtherTagsNeverSetParameters)
{
    // The parameter tree would take the value of any row whose "id" names a parameter; such a row
    // of another tag counts as no row at all (the parameter's default, the routes and the
    // arpeggiator 0).
    struct Case
    {
        const char* rows;
        const char* id;
        float expected; // NaN: the parameter's default
    };
    const float byDefault = std::numeric_limits<float>::quiet_NaN();
    // A stray row must lose whether it stands before or after the PARAM row. Finite values out of
    // range go to the nearest limit, so 1e30 voices become 16 and -1e30 become 1, while infinities
    // give the default.
    const Case cases[] = {
        { "<X id=\"glide\" value=\"nan\"/>", "glide", byDefault },
        { "<X id=\"glide\" value=\"1000\"/>", "glide", byDefault },
        { "<X id=\"s1_type\" value=\"0\"/>", "s1_type", byDefault },
        { "<X id=\"s1_type\"/>", "s1_type", byDefault },
        { "<Z id=\"voices\" value=\"inf\"/>", "voices", byDefault },
        { "<MEMORY id=\"amp_a\" value=\"-inf\"/>", "amp_a", byDefault },
        { "<PARAM id=\"voices\" value=\"4\"/><X id=\"voices\" value=\"16\"/>", "voices", 4.0f },
        { "<X id=\"voices\" value=\"16\"/><PARAM id=\"voices\" value=\"4\"/>", "voices", 4.0f },
        { "<X id=\"seq_arp\" value=\"3\"/>", "seq_arp", 0.0f },
        { "<PARAM id=\"voices\" value=\"1e30\"/>", "voices", 16.0f },
        { "<PARAM id=\"voices\" value=\"-1e30\"/>", "voices", 1.0f },
        { "<PARAM id=\"glide\" value=\"-inf\"/>", "glide", byDefault },
    };
    for (const auto& c : cases)
    {
        VeltspireProcessor p;
        // Starts from a factory program with altered values, so that a row counted as missing
        // visibly resets its parameter.
        p.loadFactoryProgram(1);
        p.setParam("glide", 250.0f);
        p.setParam("voices", 6.0f);
        p.setParam("seq_arp", 2.0f);
        p.setParam("amp_a", 40.0f);
        auto* parameter = p.apvts.getParameter(c.id);
        // The default is stored normalised, so it is converted to the units that value() returns.
        const float expected = std::isnan(c.expected) ? parameter->convertFrom0to1(parameter->getDefaultValue()) : c.expected;
        const auto block = binaryOf(juce::String("<STATE program=\"0\">") + c.rows + "</STATE>");
        ASSERT_TRUE(p.restoreState(block.getData(), (int) block.getSize())) << c.rows;
        EXPECT_EQ(value(p, c.id), expected) << c.rows;
        for (auto* each : p.getParameters())
            EXPECT_TRUE(std::isfinite(each->getValue())) << c.rows;
        // What is saved next holds no row of another tag and no unreadable number.
        const auto saved = xmlOf(stateOf(p));
        ASSERT_NE(saved, nullptr);
        // Rows without an id, such as the knob memory, may carry another tag.
        for (auto* row : saved->getChildIterator())
            EXPECT_TRUE(row->hasTagName("PARAM") || !row->hasAttribute("id")) << c.rows;
        const auto text = saved->toString();
        // The search covers the whole text, so a tag, id or preset name containing these letters
        // would fail it too.
        EXPECT_FALSE(text.containsIgnoreCase("nan") || text.containsIgnoreCase("inf")) << c.rows;
    }
}

TEST(PluginState, MemoryKeysOfAnyNumberAreRead)
{
    // Keys with numbers past the range of an int sit beside a real one; the real one still works.
    const juce::String knobs = "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8";
    juce::String rows = "<MEMORY";
    // The first six keys hold numbers outside the range of an int, s0 and s13 lie just outside the
    // twelve slots, and the last has no number after the t. Their knob values differ from the real
    // row's, so a key mistaken for s1_t1 would show.
    for (auto key : { "s-2147483648_t1", "s2147483648_t1", "s1_t-2147483648", "s1_t2147483649",
                      "s99999999999999999999_t1", "s1_t99999999999999999999", "s0_t1", "s13_t1", "s1_t" })
        rows << " " << key << "=\"nan 1 1 1 1 1 1 1\"";
    rows << " s1_t1=\"" << knobs << "\"/>";
    VeltspireProcessor p;
    // Slot 1 is restored holding module 2, so the swap to module 1 is a real change and has to
    // fetch s1_t1 from memory.
    const auto block = binaryOf("<STATE program=\"0\"><PARAM id=\"s1_type\" value=\"2\"/>" + rows + "</STATE>");
    ASSERT_TRUE(p.restoreState(block.getData(), (int) block.getSize()));
    p.swapModule(0, 1);
    // Knob k should hold 0.1 * k, so the third reads 0.3.
    for (int k = 1; k <= 8; ++k)
        EXPECT_NEAR(value(p, "s1_k" + juce::String(k)), 0.1f * (float) k, 1e-6) << k;
}

TEST(PluginState, PresetNamesXmlCannotHoldAreLeftOutOfTheBlock)
{
    VeltspireProcessor a;
    a.userPresetName = juce::String::fromUTF8("Pad\x01 \xc3\xa9\xef\xbf\xbf \"<&>\" \xf0\x9f\x8e\xb9");
    const auto block = stateOf(a);
    VeltspireProcessor b;
    // Left in the name, U+0001 would make the saved text something the XML reader refuses, and the
    // whole state would be lost with it. Dropping just the two characters XML cannot hold keeps
    // the accents, quotes and markup signs.
    ASSERT_TRUE(b.restoreState(block.getData(), (int) block.getSize()));
    EXPECT_EQ(b.userPresetName, juce::String::fromUTF8("Pad \xc3\xa9 \"<&>\" \xf0\x9f\x8e\xb9"));
}

/*
 * Pins down the parameters as a host and saved sessions see them: IDs, order, names, kinds, ranges
 * and defaults. The expected order is built by hand from the ID patterns and compared with the
 * processor's list index by index, so a parameter added, lost or moved shows up at once. Later
 * tests look parameters up by ID, and the last one checks that the table of raw value pointers
 * leads to the same parameters. Most of them need only a bare processor, since the layout exists
 * before any preparation.
 */
#include "ProcessorFixture.h"

#include <cmath>
#include <set>

using namespace proctest;

namespace
{
// Builds the IDs family by family: 12 × 9 for the slots makes 108, 16 × 3 for the routes 156, the
// 18 globals 174, 16 × 4 for the steps 238, the In switches 250 and seq_arp 251.
std::vector<juce::String> expectedHostOrder()
{
    std::vector<juce::String> ids;
    for (int i = 1; i <= 12; ++i)
    {
        ids.push_back("s" + juce::String(i) + "_type");
        for (int j = 1; j <= 8; ++j)
            ids.push_back("s" + juce::String(i) + "_k" + juce::String(j));
    }
    for (int n = 1; n <= 16; ++n)
        for (auto suffix : { "_src", "_dst", "_amt" })
            ids.push_back("r" + juce::String(n) + suffix);
    for (auto id : { "input", "output", "mode", "voices", "glide", "bend", "filter_routing", "amp_a", "amp_d",
                     "amp_s", "amp_r", "amp_vel", "seq_on", "seq_rate", "seq_steps", "seq_swing", "seq_gate",
                     "seq_latch" })
        ids.push_back(id);
    for (int k = 1; k <= 16; ++k)
        for (auto suffix : { "_on", "_pitch", "_acc", "_slide" })
            ids.push_back("q" + juce::String(k) + suffix);
    // The In switches and seq_arp stand at the end, apart from their slots and from the other
    // sequencer settings. Moving them there would shift every index behind them, and hosts may
    // address automation by index.
    for (int i = 1; i <= 12; ++i)
        ids.push_back("s" + juce::String(i) + "_in");
    ids.push_back("seq_arp");
    return ids;
}

// Dereferences the cast without a check, so the index has to be within 0 to 250; the caller
// asserts the list's size before it loops.
juce::AudioProcessorParameterWithID& hostParam(VeltspireProcessor& p, int index)
{
    return *dynamic_cast<juce::AudioProcessorParameterWithID*>(p.getParameters()[index]);
}
} // namespace

TEST(ParameterLayout, HostSeesAll251InTheFixedOrderWithVersionHintOne)
{
    VeltspireProcessor p;
    const auto expected = expectedHostOrder();
    // Both sizes are asserted before the loop, so a mismatch stops the test and neither list is
    // read past its end.
    ASSERT_EQ(expected.size(), 251u);
    ASSERT_EQ(p.getParameters().size(), 251);
    for (int i = 0; i < 251; ++i)
    {
        auto& parameter = hostParam(p, i);
        EXPECT_EQ(parameter.paramID, expected[(size_t) i]) << "host index " << i;
        EXPECT_EQ(parameter.getVersionHint(), 1);
        EXPECT_TRUE(parameter.isAutomatable());
        EXPECT_FALSE(parameter.isMetaParameter());
    }
    EXPECT_EQ(hostParam(p, 250).paramID, "seq_arp");
    // Spot checks of the index arithmetic: nine parameters to a slot put slot 5 at 36, and the
    // last route's depth comes at 108 + 45 + 2 = 155. They hold the expected list itself to fixed
    // numbers.
    EXPECT_EQ(hostParam(p, 9 * 4).paramID, "s5_type");
    EXPECT_EQ(hostParam(p, 108 + 3 * 15 + 2).paramID, "r16_amt");
    EXPECT_EQ(hostParam(p, 174 + 4 * 15 + 3).paramID, "q16_slide");
    EXPECT_EQ(hostParam(p, 237 + 12).paramID, "s12_in");
}

// IDs number the slots straight through from 1 to 12, while the names count within each family: s5
// is Filter 1, s8 is Mod 2 and s12 is FX 3.
TEST(ParameterLayout, DisplayNamesAndLabels)
{
    VeltspireProcessor p;
    const std::pair<const char*, const char*> names[] = {
        { "s5_type", "Filter 1 Module" },  { "s1_k3", "Source 1 Knob 3" },   { "s8_in", "Mod 2 In" },
        { "s12_k8", "FX 3 Knob 8" },       { "r1_src", "Route 1 Source" },  { "r7_dst", "Route 7 Destination" },
        { "r16_amt", "Route 16 Depth" },   { "input", "Input" },            { "output", "Output" },
        { "mode", "Voice Mode" },          { "bend", "Bend Range" },        { "filter_routing", "Filter Routing" },
        { "amp_vel", "Amp Velocity" },     { "seq_on", "Sequencer On" },    { "seq_arp", "Sequencer Arp" },
        { "q1_on", "Step 1 Gate" },        { "q9_pitch", "Step 9 Pitch" },  { "q16_acc", "Step 16 Accent" },
        { "q3_slide", "Step 3 Slide" },
    };
    for (auto [id, name] : names)
        EXPECT_EQ(param(p, id).getName(100), name) << id;

    EXPECT_EQ(param(p, "input").getLabel(), "dB");
    EXPECT_EQ(param(p, "output").getLabel(), "dB");
    EXPECT_EQ(param(p, "glide").getLabel(), "ms");
    EXPECT_EQ(param(p, "amp_r").getLabel(), "ms");
    // Levels and knobs have no unit, so their labels are empty.
    EXPECT_EQ(param(p, "amp_s").getLabel(), "");
    EXPECT_EQ(param(p, "s1_k1").getLabel(), "");
}

TEST(ParameterLayout, KindsAndChoiceTexts)
{
    VeltspireProcessor p;
    auto* mode = dynamic_cast<juce::AudioParameterChoice*>(&param(p, "mode"));
    ASSERT_NE(mode, nullptr);
    // The raw value of a choice is its index, so the order of these texts is part of the saved
    // format: "1/16" is 3 in the rate list.
    EXPECT_EQ(mode->choices, juce::StringArray({ "Poly", "Mono", "Legato" }));
    auto* rate = dynamic_cast<juce::AudioParameterChoice*>(&param(p, "seq_rate"));
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->choices, juce::StringArray({ "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32" }));
    auto* arp = dynamic_cast<juce::AudioParameterChoice*>(&param(p, "seq_arp"));
    ASSERT_NE(arp, nullptr);
    EXPECT_EQ(arp->choices, juce::StringArray({ "Off", "Played", "Up", "Down", "Up-Down", "Random" }));
    // Switches are choices of two texts and not AudioParameterBool, so their raw values are 0 and
    // 1.
    for (auto id : { "s1_in", "seq_on", "seq_latch", "q1_on", "q4_acc", "q16_slide" })
    {
        auto* sw = dynamic_cast<juce::AudioParameterChoice*>(&param(p, id));
        ASSERT_NE(sw, nullptr) << id;
        EXPECT_EQ(sw->choices, juce::StringArray({ "Off", "On" })) << id;
    }
    for (auto id : { "s1_type", "r1_src", "r1_dst", "voices", "bend", "seq_steps", "q1_pitch" })
        EXPECT_NE(dynamic_cast<juce::AudioParameterInt*>(&param(p, id)), nullptr) << id;
    for (auto id : { "s1_k1", "r1_amt", "input", "output", "glide", "amp_a", "amp_s", "seq_swing", "seq_gate" })
        EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(&param(p, id)), nullptr) << id;
    // This is the type name of the state tree's root, which restored state has to match.
    EXPECT_EQ(p.apvts.state.getType().toString(), "STATE");
}

// Both ends are allowed values. For voices and seq_steps the lowest is 1, so neither can be set to
// none.
TEST(ParameterLayout, RangesOfTheIntegerParameters)
{
    VeltspireProcessor p;
    const std::tuple<const char*, int, int> ranges[] = {
        { "s1_type", 0, 31 }, { "s12_type", 0, 31 }, { "r3_src", 0, 9 },     { "r3_dst", 0, 98 },
        { "voices", 1, 16 },  { "bend", 0, 24 },     { "seq_steps", 1, 16 }, { "q2_pitch", -24, 24 },
    };
    for (auto [id, low, high] : ranges)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterInt*>(&param(p, id));
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getRange().getStart(), low) << id;
        EXPECT_EQ(parameter->getRange().getEnd(), high) << id;
    }
}

TEST(ParameterLayout, FloatRangesSkewsAndLogarithmicMidpoints)
{
    VeltspireProcessor p;
    auto at = [&](const char* id, float n) { return param(p, id).convertFrom0to1(n); };
    // On a logarithmic range the midpoint is the geometric mean of the ends: the square root of
    // 0.5 × 10000 is 70.71, and of 1 × 20000 it is 141.42.
    EXPECT_NEAR(at("amp_a", 0.5f), 70.71f, 0.01f);
    EXPECT_NEAR(at("amp_d", 0.5f), 141.42f, 0.01f);
    EXPECT_NEAR(at("amp_r", 0.5f), 141.42f, 0.01f);
    // The output snaps to 0.1 dB, so the result may lie half a step from the curve; the tolerance
    // is just above that 0.05.
    EXPECT_NEAR(at("output", 0.5f), -9.98f, 0.051f);
    // Glide starts at 0, which no logarithmic range can reach, so its curve comes from a skew.
    EXPECT_NEAR(at("glide", 0.5f), 353.6f, 0.1f);
    EXPECT_FLOAT_EQ(at("amp_a", 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(at("amp_a", 1.0f), 10000.0f);
    EXPECT_FLOAT_EQ(at("amp_d", 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(at("amp_r", 1.0f), 20000.0f);
    EXPECT_FLOAT_EQ(at("glide", 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(at("seq_swing", 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(at("seq_gate", 0.0f), 0.05f);
    EXPECT_FLOAT_EQ(at("r1_amt", 0.0f), -1.0f);
    EXPECT_FLOAT_EQ(at("input", 0.0f), -24.0f);
    EXPECT_FLOAT_EQ(at("input", 1.0f), 12.0f);

    // The logarithmic mapping and its inverse agree, and values are held to the range.
    auto& attack = param(p, "amp_a");
    // The tolerance grows with the value, because a logarithmic mapping keeps the relative error
    // even: 0.1 at 10000 but 0.000005 at 0.5.
    for (float v : { 0.5f, 1.0f, 5.0f, 70.0f, 999.0f, 10000.0f })
        EXPECT_NEAR(attack.convertFrom0to1(attack.convertTo0to1(v)), v, v * 1e-5f);
    EXPECT_EQ(attack.convertTo0to1(0.1f), 0.0f);
    // A negative value has no logarithm, so it has to be held to the range before the mapping and
    // not after it.
    EXPECT_EQ(attack.convertTo0to1(-5.0f), 0.0f);
    EXPECT_EQ(attack.convertTo0to1(50000.0f), 1.0f);

    // Input and output move in 0.1 dB steps.
    EXPECT_NEAR(param(p, "input").convertFrom0to1(0.5f), -6.0f, 1e-4f);
    EXPECT_NEAR(param(p, "input").convertFrom0to1(0.502f), -5.9f, 1e-4f);
    const float out = param(p, "output").convertFrom0to1(0.7f);
    EXPECT_NEAR(out * 10.0f, std::round(out * 10.0f), 1e-3f);
}

TEST(ParameterLayout, DefaultsOfAFreshInstance)
{
    VeltspireProcessor p;
    // Slots 2, 4 and 12 stand for the empty ones, whose knobs rest at 0.5. Slots 1, 5, 7 and 10
    // start with a module and have knob values to suit it.
    const std::pair<int, std::array<float, 8>> knobDefaults[] = {
        { 1, { 0, 0.5f, 0.5f, 0.5f, 0, 0.55f, 0, 0.8f } },
        { 2, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
        { 4, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
        { 5, { 0.7f, 0.15f, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f } },
        { 7, { 0, 0.606f, 0, 1, 0, 0, 0.5f, 0.5f } },
        { 10, { 0.5f, 0.5f, 0.8f, 0.7f, 0.35f, 0.5f, 0.5f, 0.5f } },
        { 12, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
    };
    for (const auto& [slot, values] : knobDefaults)
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(rawValue(p, "s" + juce::String(slot) + "_k" + juce::String(j + 1)), values[(size_t) j])
                << "slot " << slot << " knob " << j + 1;

    const int types[12] = { 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0 };
    for (int i = 1; i <= 12; ++i)
    {
        EXPECT_EQ(rawValue(p, "s" + juce::String(i) + "_type"), (float) types[i - 1]);
        // The In switch does not follow the module type: slots 5, 7 and 10 hold a module but start
        // switched out, while slots 2 and 3 are switched in with nothing in them.
        EXPECT_EQ(rawValue(p, "s" + juce::String(i) + "_in"), i <= 3 ? 1.0f : 0.0f) << "slot " << i;
    }

    const std::pair<const char*, float> globals[] = {
        { "input", 0 },        { "output", 0 },    { "mode", 0 },       { "voices", 8 },     { "glide", 0 },
        { "bend", 2 },         { "filter_routing", 0 }, { "amp_a", 5 }, { "amp_d", 300 },    { "amp_s", 0.8f },
        { "amp_r", 250 },      { "amp_vel", 0.5f }, { "seq_on", 0 },    { "seq_rate", 3 },   { "seq_steps", 16 },
        { "seq_swing", 0 },    { "seq_gate", 0.5f }, { "seq_latch", 0 }, { "seq_arp", 0 },   { "r5_src", 0 },
        { "r5_dst", 0 },       { "r5_amt", 0 },
    };
    // The tolerance scales with the value, so a default of 0 has to match exactly.
    for (auto [id, value] : globals)
        EXPECT_NEAR(rawValue(p, id), value, value * 1e-6f) << id;
    for (int k = 1; k <= 16; ++k)
    {
        const juce::String n(k);
        EXPECT_EQ(rawValue(p, "q" + n + "_on"), 1.0f);
        EXPECT_EQ(rawValue(p, "q" + n + "_pitch"), 0.0f);
        EXPECT_EQ(rawValue(p, "q" + n + "_acc"), 0.0f);
        EXPECT_EQ(rawValue(p, "q" + n + "_slide"), 0.0f);
    }
    EXPECT_EQ(param(p, "seq_rate").getCurrentValueAsText(), "1/16");
}

// The type range is wider than the set of named modules and the same in every slot. A number
// without a module has to be kept as it is and not pulled to a known one.
TEST(ParameterLayout, ModuleTypeTakesAnyValueUpTo31InEverySlot)
{
    auto p = makeProcessor();
    for (int i = 1; i <= 12; ++i)
    {
        setValue(*p, "s" + juce::String(i) + "_type", 31.0f);
        EXPECT_EQ(rawValue(*p, "s" + juce::String(i) + "_type"), 31.0f);
    }
    setValue(*p, "s1_type", 6.0f);
    EXPECT_EQ(param(*p, "s1_type").getCurrentValueAsText(), "Unknown part 6");
}

// Both functions count slots from 0, while the IDs count from 1.
TEST(ParameterLayout, KnobIdsAndModuleNames)
{
    EXPECT_EQ(VeltspireProcessor::knobID(0, 0), "s1_k1");
    EXPECT_EQ(VeltspireProcessor::knobID(11, 7), "s12_k8");
    EXPECT_EQ(VeltspireProcessor::moduleName(0, 0), "Blank plate");
    EXPECT_EQ(VeltspireProcessor::moduleName(0, 1), "GRUBWELL Saw Pit");
    // A type number has meaning only together with its slot: 1 is the Saw Pit in slot 0 but the
    // Kettle Drive in slot 3, and 3 is a Cave in slot 9 but unknown in slot 3.
    EXPECT_EQ(VeltspireProcessor::moduleName(3, 1), "MALLARDENT Kettle Drive");
    EXPECT_EQ(VeltspireProcessor::moduleName(9, 3), "CAVEPUDDING Cave");
    EXPECT_EQ(VeltspireProcessor::moduleName(6, 2), "EIDERSAG Sag Envelope");
    EXPECT_EQ(VeltspireProcessor::moduleName(0, 6), "Unknown part 6");
    EXPECT_EQ(VeltspireProcessor::moduleName(3, 3), "Unknown part 3");
    // Numbers below zero have to give a text too and must not be used as an index into a table.
    EXPECT_EQ(VeltspireProcessor::moduleName(0, -2), "Unknown part -2");
}

TEST(ParameterLayout, InvariantsOverEveryParameter)
{
    VeltspireProcessor p;
    std::set<juce::String> ids, names;
    for (auto* base : p.getParameters())
    {
        auto& parameter = *dynamic_cast<juce::RangedAudioParameter*>(base);
        // insert reports false for an entry already in the set, so a repeated ID or display name
        // fails here and is named.
        EXPECT_TRUE(ids.insert(parameter.paramID).second) << parameter.paramID;
        EXPECT_TRUE(names.insert(parameter.getName(100)).second) << parameter.getName(100);
        const auto& range = parameter.getNormalisableRange();
        // getDefaultValue is normalised, so it is converted to the parameter's own units before it
        // is compared with the range.
        const float def = parameter.convertFrom0to1(parameter.getDefaultValue());
        EXPECT_GE(def, range.start) << parameter.paramID;
        EXPECT_LE(def, range.end) << parameter.paramID;
        // The raw value the snapshot reads is the parameter's own value, starting at its default.
        EXPECT_FLOAT_EQ(p.apvts.getRawParameterValue(parameter.paramID)->load(), def) << parameter.paramID;
        EXPECT_FALSE(parameter.getText(parameter.getDefaultValue(), 100).isEmpty()) << parameter.paramID;
    }
    EXPECT_EQ(ids.size(), 251u);
    // getRawParameterValue returns null for an unknown ID, so one misspelt ID in the table would
    // show up here.
    for (auto* value : p.rawValues)
        EXPECT_NE(value, nullptr);
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ(p.slotTypeValues[(size_t) s], p.rawValues[(size_t) s]);
    EXPECT_EQ(p.rawValues[VeltspireProcessor::rawSeqArp], p.apvts.getRawParameterValue("seq_arp"));
    // Knobs lie eight to a slot, so slot 5, knob 3 is at 8 × 4 + 2 = 34 from the first knob.
    // Checking entries deep inside or at the end of a family catches a table that has slipped by
    // one.
    EXPECT_EQ(p.rawValues[VeltspireProcessor::rawKnob + 8 * 4 + 2], p.apvts.getRawParameterValue("s5_k3"));
    EXPECT_EQ(p.rawValues[VeltspireProcessor::rawStepSlide + 15], p.apvts.getRawParameterValue("q16_slide"));
    EXPECT_EQ(p.rawValues[VeltspireProcessor::rawRouteDepth + 15], p.apvts.getRawParameterValue("r16_amt"));
}

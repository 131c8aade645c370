/*
 * Loads built-in programs into a real processor and checks the parameter values, counters and host
 * gestures that result. Tests find a program by its name in the shared library, since its index
 * depends on the embedded files, then load it and read the parameters back. One program is
 * compared value by value; the other tests cover reloading over edits, invalid indexes, and name
 * and category queries.
 */
#include "processor/PluginProcessor.h"
#include "processor/factory/FactoryLibrary.h"
#include <gtest/gtest.h>
#include <cmath>

namespace
{
// Gives -1 for an unknown name, an index that loadFactoryProgram ignores.
int indexOf(const juce::String& name)
{
    const auto& entries = velt::factory::Library::get().entries;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return (int) i;
    return -1;
}

float value(VeltspireProcessor& p, const juce::String& id)
{
    auto* raw = p.apvts.getRawParameterValue(id);
    // NaN fails every EXPECT_NEAR, so a mistyped id shows up as a failed check rather than a
    // crash.
    return raw != nullptr ? raw->load() : std::nanf("");
}

// Counts the change gestures a host would record.
struct GestureCounter : juce::AudioProcessorListener
{
    int begins = 0, ends = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
};
} // namespace

TEST(FactoryPrograms, RubberHammerLoadsToItsValues)
{
    VeltspireProcessor p;
    const int index = indexOf("Rubber Hammer");
    ASSERT_GE(index, 0);
    const int generation = p.stateGeneration.load();
    p.loadFactoryProgram(index);
    EXPECT_EQ(p.lastFactoryLinesSkipped, 0);
    EXPECT_EQ(p.lastFactoryLinesApplied, 16);
    EXPECT_EQ(p.currentProgram, index);
    EXPECT_EQ(p.stateGeneration.load(), generation + 1);

    struct Expect
    {
        const char* id;
        double value;
    };
    // The k values are knob positions, not physical values: log(35) / log(1000) is about 0.515,
    // where 10 * 1000^x reaches 350, the physical value checked below.
    const Expect expected[] = {
        { "s1_type", 3 },     { "s1_k1", 2.0 / 15.0 }, { "s1_k4", std::log(35.0) / std::log(1000.0) },
        { "s5_type", 1 },     { "s10_type", 0 },       { "r1_src", 4 },
        { "r1_dst", 33 },     { "r1_amt", 0.3 },       { "amp_a", 1 },
        { "amp_d", 400 },     { "amp_s", 0 },          { "amp_r", 200 },
        { "seq_on", 1 },      { "seq_gate", 0.5 },     { "seq_swing", 0.45 },
        { "seq_rate", 3 },    { "seq_steps", 9 },      { "seq_latch", 0 },
        { "output", 2.1 },    { "q1_pitch", 0 },       { "q5_pitch", 12 },
        { "q9_pitch", 10 },   { "q1_acc", 1 },         { "q2_acc", 0 },
        { "q6_acc", 1 },      { "q1_slide", 0 },       { "q9_on", 1 },
    };
    for (const auto& e : expected)
        EXPECT_NEAR(value(p, e.id), e.value, 1e-3) << e.id;

    // Physical values of the written knobs, read back through the module's curves.
    const auto& twoCog = velt::sprockleSpec();
    EXPECT_NEAR(velt::knobPhysical(twoCog.knobs[3], value(p, "s1_k4")), 350.0, 0.5);
    const auto& valve = velt::slurridgeSpec();
    EXPECT_NEAR(velt::knobPhysical(valve.knobs[0], value(p, "s5_k1")), 3500.0, 5.0);

    // On switches follow the bays: Source 1, Filter 1 and Mod 1 (its default Swing Arm).
    for (int s = 1; s <= 12; ++s)
        EXPECT_EQ(value(p, "s" + juce::String(s) + "_in") > 0.5f, s == 1 || s == 5 || s == 7) << s;
}

TEST(FactoryPrograms, LoadingAgainResetsEditsAndSelectIgnoresTheCurrentProgram)
{
    VeltspireProcessor p;
    const int index = indexOf("Rubber Hammer");
    ASSERT_GE(index, 0);
    p.loadFactoryProgram(index);
    p.setParam("amp_d", 1234.0f);
    // Selecting the program that is already current does nothing, so the edit stays; loading it
    // writes everything again.
    p.selectFactoryProgram(index);
    EXPECT_NEAR(value(p, "amp_d"), 1234.0f, 1e-2);
    p.loadFactoryProgram(index);
    EXPECT_NEAR(value(p, "amp_d"), 400.0f, 1e-2);

    const int generation = p.stateGeneration.load();
    // Both ends of the range: one below the first index and one past the last.
    p.loadFactoryProgram(-1);
    p.loadFactoryProgram(VeltspireProcessor::numFactoryPrograms());
    EXPECT_EQ(p.stateGeneration.load(), generation);
    EXPECT_EQ(p.currentProgram, index);

    // Init is program 0: the default rack.
    p.selectFactoryProgram(0);
    EXPECT_EQ(p.currentProgram, 0);
    // The "_in" switches are left out because they follow the modules in the bays rather than
    // their defaults.
    for (auto* parameter : p.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter)->paramID;
        if (!id.endsWith("_in"))
        {
            EXPECT_FLOAT_EQ(parameter->getValue(), parameter->getDefaultValue()) << id;
        }
    }
}

TEST(FactoryPrograms, EveryWriteIsOneGesture)
{
    VeltspireProcessor p;
    GestureCounter counter;
    p.addListener(&counter);
    p.loadFactoryProgram(indexOf("Rubber Hammer"));
    // counter is destroyed before p, so the listener must be taken off first.
    p.removeListener(&counter);
    // Equal counts mean that no gesture was left open.
    EXPECT_EQ(counter.begins, counter.ends);
    // 251 resets, the preset's writes and twelve on-switches.
    EXPECT_GT(counter.begins, 251 + 12);
}

TEST(FactoryPrograms, QueriesAnswerEmptyOutOfRange)
{
    VeltspireProcessor p;
    EXPECT_EQ(p.factoryProgramName(0), "Init");
    EXPECT_EQ(VeltspireProcessor::programCategory(0), "Init");
    // An index outside the list gives an empty string rather than the nearest program.
    EXPECT_TRUE(p.factoryProgramName(-1).isEmpty());
    EXPECT_TRUE(p.factoryProgramName(VeltspireProcessor::numFactoryPrograms()).isEmpty());
    EXPECT_TRUE(VeltspireProcessor::programCategory(5000).isEmpty());
    EXPECT_EQ(VeltspireProcessor::programCategories()[0], "Init");
}

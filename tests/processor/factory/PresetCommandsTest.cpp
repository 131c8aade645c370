/*
 * Drives the preset command interpreter with single lines and one whole body, against a fake
 * parameter store instead of the processor. Each test makes a sink, feeds it text through run() or
 * runPresetBody(), then compares the returned result, the stored values and the ordered list of
 * accepted writes. State stays in the sink between lines, so a put decides how a later knob line
 * is scaled. Commands count slots, knobs, routes and steps from 0, while the parameter IDs count
 * from 1.
 */
#include "processor/factory/PresetCommands.h"
#include "engine/specs/ModuleSpecs.h"
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <vector>

using namespace velt::factory;

namespace
{
// Records every write in order; knows the IDs of the rack's parameters.
struct RecordingSink : ParameterSink
{
    // The constructor fills in the keys, and has() takes a missing key for an unknown parameter.
    // Indexing with a mistyped ID in a test would create that parameter.
    std::map<juce::String, float> values;
    // Holds accepted writes only. Values a test sets directly in the map don't appear here, so the
    // counts below measure the commands alone.
    std::vector<std::pair<juce::String, float>> writes;

    RecordingSink()
    {
        for (int s = 1; s <= 12; ++s)
        {
            values["s" + juce::String(s) + "_type"] = 0.0f;
            values["s" + juce::String(s) + "_in"] = 0.0f;
            for (int k = 1; k <= 8; ++k)
                values["s" + juce::String(s) + "_k" + juce::String(k)] = 0.5f;
        }
        for (int r = 1; r <= 16; ++r)
            for (auto suffix : { "_src", "_dst", "_amt" })
                values["r" + juce::String(r) + suffix] = 0.0f;
        for (auto id : { "amp_a", "amp_d", "amp_s", "amp_r", "output", "seq_on", "seq_gate", "seq_swing",
                         "seq_rate", "seq_steps", "seq_latch" })
            values[id] = 0.0f;
        for (int q = 1; q <= 16; ++q)
            for (auto suffix : { "_on", "_pitch", "_acc", "_slide" })
                values["q" + juce::String(q) + suffix] = 0.0f;
    }
    bool write(const juce::String& id, float v) override
    {
        // Refuses before touching either container, so an unknown ID leaves no trace in the map or
        // the list.
        if (!has(id))
            return false;
        values[id] = v;
        writes.push_back({ id, v });
        return true;
    }
    float read(const juce::String& id) const override
    {
        // Uses find() because operator[] isn't const and would add the missing ID.
        auto it = values.find(id);
        return it == values.end() ? 0.0f : it->second;
    }
    bool has(const juce::String& id) const override { return values.count(id) != 0; }
};

LineResult run(RecordingSink& sink, const char* line) { return runCommandLine(line, sink); }
} // namespace

TEST(PresetCommands, PutWritesTypeAndKnobDefaultsOfItsFamilyOnly)
{
    RecordingSink sink;
    EXPECT_EQ(run(sink, "put 3 grubwell"), LineResult::skipped); // a source into the shaper slot
    EXPECT_TRUE(sink.writes.empty());
    sink.values["s4_k5"] = 0.9f;
    EXPECT_EQ(run(sink, "put 3 kettlebane"), LineResult::applied);
    // One type write and four knob writes.
    ASSERT_EQ(sink.writes.size(), 5u);
    EXPECT_EQ(sink.writes[0], std::make_pair(juce::String("s4_type"), 1.0f));
    const auto& spec = velt::kettlebaneSpec();
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(sink.values["s4_k" + juce::String(k + 1)], (float) spec.knobs[k].def);
    EXPECT_FLOAT_EQ(sink.values["s4_k5"], 0.9f); // knobs past the module's count keep their values

    // Bad slot tokens and token counts write nothing; "03" is slot 3.
    sink.writes.clear();
    // Slots end at 11, a sign is refused even on a valid number, and module names match by exact
    // case.
    for (auto line : { "put 12 kettlebane", "put -1 kettlebane", "put +3 kettlebane", "put 3", "put 3 kettlebane x",
                       "put 3 Kettlebane" })
        EXPECT_EQ(run(sink, line), LineResult::skipped) << line;
    EXPECT_TRUE(sink.writes.empty());
    EXPECT_EQ(run(sink, "put 03 creasemonger"), LineResult::applied);
    EXPECT_FLOAT_EQ(sink.values["s4_type"], 2.0f);
    EXPECT_EQ(run(sink, "put 9 blank"), LineResult::applied);
    EXPECT_FLOAT_EQ(sink.values["s10_type"], 0.0f);
    // The second identifier of the Four Step.
    EXPECT_EQ(run(sink, "put 6 stoophop"), LineResult::applied);
    EXPECT_FLOAT_EQ(sink.values["s7_type"], 4.0f);
}

TEST(PresetCommands, KnobNormalisesForTheModuleInTheSlot)
{
    RecordingSink sink;
    run(sink, "put 0 sprockle");
    EXPECT_EQ(run(sink, "knob 0 0 2"), LineResult::applied);
    // Arguments come in the knob's own units and are stored as a 0..1 fraction: 2 becomes 2/15,
    // about 0.133.
    EXPECT_NEAR(sink.values["s1_k1"], 2.0 / 15.0, 1e-6);
    EXPECT_EQ(run(sink, "knob 0 3 350"), LineResult::applied);
    // A logarithmic knob: 350 is 35 times 10, and log 35 / log 1000 is about 0.515.
    EXPECT_NEAR(sink.values["s1_k4"], std::log(35.0) / std::log(1000.0), 1e-6);
    // Knob 7 of a seven-knob module is the spare knob: stored clamped to 0..1.
    EXPECT_EQ(run(sink, "knob 0 7 5"), LineResult::applied);
    EXPECT_FLOAT_EQ(sink.values["s1_k8"], 1.0f);

    sink.writes.clear();
    run(sink, "put 9 blank");
    // The put above wrote a type itself, so the list is emptied again before the refusals are
    // counted.
    sink.writes.clear();
    // A blank slot has no module to scale for, 8 and -1 lie outside 0..7, and 1e999 is too large
    // for a double.
    for (auto line : { "knob 9 0 0.5", "knob 0 8 1", "knob 0 -1 1", "knob 0 0 nan", "knob 0 0 inf", "knob 0 0 1e999" })
        EXPECT_EQ(run(sink, line), LineResult::skipped) << line;
    EXPECT_TRUE(sink.writes.empty());
}

TEST(PresetCommands, RouteChecksEveryTokenBeforeWriting)
{
    RecordingSink sink;
    for (auto line : { "route 16 ampenv 4.0 0.3", "route 0 none 4.0 0.3", "route 0 ampenv 12.0 0.3",
                       "route 0 ampenv 40 0.3", "route 0 ampenv 4.8 0.3", "route 0 ampenv +4.0 0.3",
                       "route 0 ampenv 4.0 nan", "route 0 ampenv 4.0" })
        EXPECT_EQ(run(sink, line), LineResult::skipped) << line;
    EXPECT_TRUE(sink.writes.empty());

    EXPECT_EQ(run(sink, "route 15 random volume -0.25"), LineResult::applied);
    ASSERT_EQ(sink.writes.size(), 3u);
    EXPECT_EQ(sink.writes[0], std::make_pair(juce::String("r16_src"), 9.0f));
    // Destinations number the knobs first, as slot * 8 + knob + 1, so 4.0 gives 33. Twelve slots
    // of eight fill 1 to 96; pitch and volume follow as 97 and 98.
    EXPECT_EQ(sink.writes[1], std::make_pair(juce::String("r16_dst"), 98.0f));
    EXPECT_EQ(sink.writes[2], std::make_pair(juce::String("r16_amt"), -0.25f));
    EXPECT_EQ(run(sink, "route 0 ampenv 4.0 0.3"), LineResult::applied);
    EXPECT_FLOAT_EQ(sink.values["r1_dst"], 33.0f);
    EXPECT_EQ(run(sink, "route 1 wheel pitch 1"), LineResult::applied);
    EXPECT_FLOAT_EQ(sink.values["r2_dst"], 97.0f);
}

TEST(PresetCommands, PatternStepAndSeq)
{
    RecordingSink sink;
    // The dot makes a step that is off but still stores its pitch.
    EXPECT_EQ(run(sink, "pattern 0.5 0.45 .n 7"), LineResult::applied);
    EXPECT_FLOAT_EQ(sink.values["seq_on"], 1.0f);
    EXPECT_FLOAT_EQ(sink.values["q1_pitch"], 7.0f);
    EXPECT_FLOAT_EQ(sink.values["q1_on"], 0.0f);
    EXPECT_EQ(sink.writes.size(), 3u + 4u); // one step only: one pitch given

    // Twenty letters and pitches are cut to sixteen steps, 3 + 64 = 67 writes. The letter a sets
    // _acc, s sets _slide and b sets both.
    std::string twenty = "pattern 1 0 abnsbnnnnnnnnnnnnnnn";
    for (int i = 0; i < 20; ++i)
        twenty += " " + std::to_string(i);
    sink.writes.clear();
    EXPECT_EQ(run(sink, twenty.c_str()), LineResult::applied);
    EXPECT_EQ(sink.writes.size(), 3u + 16u * 4u);
    EXPECT_FLOAT_EQ(sink.values["q1_acc"], 1.0f);
    EXPECT_FLOAT_EQ(sink.values["q1_slide"], 0.0f);
    EXPECT_FLOAT_EQ(sink.values["q4_slide"], 1.0f);
    EXPECT_FLOAT_EQ(sink.values["q5_acc"], 1.0f);
    EXPECT_FLOAT_EQ(sink.values["q5_slide"], 1.0f);
    EXPECT_FLOAT_EQ(sink.values["q16_pitch"], 15.0f);

    // A fresh sink, since the pattern above left seq_on at 1 in the first one.
    RecordingSink other;
    EXPECT_EQ(run(other, "seq 3 9 0"), LineResult::applied);
    EXPECT_FLOAT_EQ(other.values["seq_on"], 0.0f); // only a pattern switches the sequencer on
    EXPECT_FLOAT_EQ(other.values["seq_steps"], 9.0f);
    // After the step index come on, pitch, acc and slide, in that order.
    EXPECT_EQ(run(other, "step 2 1 -12 0 1"), LineResult::applied);
    EXPECT_FLOAT_EQ(other.values["q3_on"], 1.0f);
    EXPECT_FLOAT_EQ(other.values["q3_pitch"], -12.0f);
    EXPECT_FLOAT_EQ(other.values["q3_acc"], 0.0f);
    EXPECT_FLOAT_EQ(other.values["q3_slide"], 1.0f);
    EXPECT_EQ(run(other, "step 16 1 0 0 0"), LineResult::skipped);
}

TEST(PresetCommands, BodyCountsAppliedAndSkippedLines)
{
    RecordingSink sink;
    // The two amp lines are applied; the unknown ID and the unknown command are skipped. Headers,
    // blank lines and comments enter neither count. The carriage return and the missing last
    // newline must not spoil a value.
    const std::string body = "category: Bass\n# a comment\n\nparam amp_a 12 # trailing comment\r\n"
                             "param no_such_id 1\nfrobnicate 1 2\nbatch: x\nparam amp_d 5";
    const BodyResult r = runPresetBody(body.data(), (int) body.size(), sink);
    EXPECT_EQ(r.applied, 2);
    EXPECT_EQ(r.skipped, 2);
    EXPECT_FLOAT_EQ(sink.values["amp_a"], 12.0f);
    EXPECT_FLOAT_EQ(sink.values["amp_d"], 5.0f);
}

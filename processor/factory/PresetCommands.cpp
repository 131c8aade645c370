/*
 * Interprets the line-based preset language and turns it into parameter writes on a sink.
 * runPresetBody() cuts the bytes into lines, and runCommandLine() splits a line into words and
 * picks a handler by command and word count; a handler makes its checks before its first write.
 * Slots, knobs, routes and steps count from 0 in the text but from 1 in the parameter IDs. Order
 * matters between lines: put loads a module's default knobs, and knob reads the slot's module back
 * from the sink, so a knob line belongs after the put line for its slot.
 */
#include "processor/factory/PresetCommands.h"
#include "engine/specs/ModuleSpecs.h"
#include <cmath>

namespace velt::factory
{
// Each row gives a name, its family and its type within that family. "stoophop" and "stairpot"
// share family 3, type 4, so both select the same module. Type 0 has no row because put writes it
// for "blank".
const ModuleName moduleNames[moduleNameCount] = {
    { "grubwell", 0, 1 },    { "mothpane", 0, 2 },     { "sprockle", 0, 3 },  { "twangery", 0, 4 },
    { "sootbin", 0, 5 },     { "kettlebane", 1, 1 },   { "creasemonger", 1, 2 },
    { "slurridge", 2, 1 },   { "sogbottom", 2, 2 },    { "gobmouth", 2, 3 },  { "combwallop", 2, 4 },
    { "tickleback", 3, 1 },  { "slumpworks", 3, 2 },   { "dicemold", 3, 3 },  { "stoophop", 3, 4 },
    { "stairpot", 3, 4 },    { "wobblejar", 4, 1 },    { "dripple", 4, 2 },   { "cavepudding", 4, 3 },
};

const char* const sourceNames[10] = { "none", "mod1", "mod2", "mod3", "ampenv",
                                      "velocity", "key", "wheel", "aftertouch", "random" };

namespace
{
bool digitsOnly(const juce::String& t) { return t.isNotEmpty() && t.containsOnly("0123456789"); }

// A slot token: digits only, 0 to 11.
int slotToken(const juce::String& t)
{
    // getIntValue() yields 0 for text that is not a number, so without this test a mistyped slot
    // would silently mean slot 0.
    if (!digitsOnly(t))
        return -1;
    const int s = t.getIntValue();
    return s >= 0 && s < slotCount ? s : -1;
}

// A decimal value; non-finite numbers are refused.
bool decimalToken(const juce::String& t, double& out)
{
    out = t.getDoubleValue();
    return std::isfinite(out);
}

// Slot 0 with "type" gives "s1_type"; the two helpers below shift their numbers in the same way.
juce::String slotParam(int slot, const char* suffix) { return "s" + juce::String(slot + 1) + "_" + suffix; }
juce::String knobParam(int slot, int knob) { return "s" + juce::String(slot + 1) + "_k" + juce::String(knob + 1); }
juce::String stepParam(int step, const char* suffix) { return "q" + juce::String(step + 1) + "_" + suffix; }

const ModuleSpec* moduleInSlot(int slot, const ParameterSink& sink)
{
    // Reads the sink's current value, so it sees a put made earlier in the same body. The type is
    // stored as a float and rounded back to a whole number.
    const int type = (int) std::lround(sink.read(slotParam(slot, "type")));
    return moduleSpec(slotFamily[slot], type);
}

LineResult put(const juce::StringArray& t, ParameterSink& sink)
{
    const int slot = slotToken(t[1]);
    if (slot < 0)
        return LineResult::skipped;
    const juce::String typeId = slotParam(slot, "type");
    // Only the type changes here; the slot's knob parameters keep their values.
    if (t[2] == "blank")
    {
        sink.write(typeId, 0.0f);
        return LineResult::applied;
    }
    for (const auto& m : moduleNames)
    {
        if (t[2] != m.name)
            continue;
        // A slot accepts modules of one family only, so a known name in the wrong slot is refused
        // before anything is written.
        if (m.family != slotFamily[slot])
            return LineResult::skipped;
        const ModuleSpec* spec = moduleSpec(m.family, m.type);
        if (spec == nullptr)
            return LineResult::skipped;
        sink.write(typeId, (float) m.type);
        // Overwrites the module's own knobs, including any set by earlier knob lines; knobs past
        // knobCount are left as they were.
        for (int k = 0; k < spec->knobCount; ++k)
            sink.write(knobParam(slot, k), (float) spec->knobs[k].def);
        return LineResult::applied;
    }
    return LineResult::skipped;
}

LineResult knob(const juce::StringArray& t, ParameterSink& sink)
{
    const int slot = slotToken(t[1]);
    const int k = t[2].getIntValue();
    double value = 0.0;
    if (slot < 0 || k < 0 || k >= maxKnobs || !decimalToken(t[3], value))
        return LineResult::skipped;
    // The value is converted by the description of the module now in the slot, so with no spec the
    // line is skipped.
    const ModuleSpec* spec = moduleInSlot(slot, sink);
    if (spec == nullptr)
        return LineResult::skipped;
    // A knob past the module's count takes the spare knob's description.
    const KnobSpec& ks = spec->knobs[k];
    sink.write(knobParam(slot, k), (float) knobNormalised(ks, value));
    return LineResult::applied;
}

LineResult route(const juce::StringArray& t, ParameterSink& sink)
{
    const int r = t[1].getIntValue();
    if (r < 0 || r > 15)
        return LineResult::skipped;
    // Zero stands for no match. The search starts at 1, so the name "none" is refused like an
    // unknown one.
    int source = 0;
    for (int s = 1; s <= 9; ++s)
        if (t[2] == sourceNames[s])
            source = s;
    if (source == 0)
        return LineResult::skipped;

    // Slot knobs are numbered slot * 8 + knob + 1, and pitch and volume have fixed numbers after
    // them. "2.3" gives 2 * 8 + 3 + 1 = 20, and "11.7" gives 96, just below pitch at 97.
    int destination = 0;
    if (t[3] == "pitch")
        destination = 97;
    else if (t[3] == "volume")
        destination = 98;
    else
    {
        const int dot = t[3].indexOfChar('.');
        if (dot < 0)
            return LineResult::skipped;
        const int slot = slotToken(t[3].substring(0, dot));
        const int k = t[3].substring(dot + 1).getIntValue();
        if (slot < 0 || k < 0 || k > 7)
            return LineResult::skipped;
        destination = slot * 8 + k + 1;
    }
    double depth = 0.0;
    // Tested before the first write so that a refused depth cannot leave a route with a new source
    // and destination but an old amount.
    if (!decimalToken(t[4], depth))
        return LineResult::skipped;
    const juce::String n(r + 1);
    sink.write("r" + n + "_src", (float) source);
    sink.write("r" + n + "_dst", (float) destination);
    sink.write("r" + n + "_amt", (float) depth);
    return LineResult::applied;
}

LineResult param(const juce::StringArray& t, ParameterSink& sink)
{
    double value = 0.0;
    // The ID comes straight from the text, so it is looked up first and an unknown one counts as
    // skipped.
    if (!sink.has(t[1]) || !decimalToken(t[2], value))
        return LineResult::skipped;
    sink.write(t[1], (float) value);
    return LineResult::applied;
}

LineResult pattern(const juce::StringArray& t, ParameterSink& sink)
{
    double gate = 0.0, swing = 0.0;
    if (!decimalToken(t[1], gate) || !decimalToken(t[2], swing))
        return LineResult::skipped;
    sink.write("seq_on", 1.0f);
    sink.write("seq_gate", (float) gate);
    sink.write("seq_swing", (float) swing);
    const juce::String steps = t[3];
    // Stops at the shortest of the step characters, the pitches and 16 steps; later steps keep
    // their values. "pattern 0.5 0 a.s 0 3 7" makes step 1 pitch 0 with accent, step 2 pitch 3 but
    // off, and step 3 pitch 7 with slide. "b" means accent and slide together, and any character
    // except "." turns the step on.
    for (int c = 0; c < steps.length() && 4 + c < t.size() && c <= 15; ++c)
    {
        const juce::juce_wchar ch = steps[c];
        sink.write(stepParam(c, "pitch"), (float) t[4 + c].getIntValue());
        sink.write(stepParam(c, "on"), ch == '.' ? 0.0f : 1.0f);
        sink.write(stepParam(c, "acc"), ch == 'a' || ch == 'b' ? 1.0f : 0.0f);
        sink.write(stepParam(c, "slide"), ch == 's' || ch == 'b' ? 1.0f : 0.0f);
    }
    return LineResult::applied;
}

LineResult seq(const juce::StringArray& t, ParameterSink& sink)
{
    // Leaves seq_on alone; the pattern command is what turns it on.
    sink.write("seq_rate", (float) t[1].getIntValue());
    sink.write("seq_steps", (float) t[2].getIntValue());
    sink.write("seq_latch", t[3].getIntValue() != 0 ? 1.0f : 0.0f);
    return LineResult::applied;
}

LineResult step(const juce::StringArray& t, ParameterSink& sink)
{
    // The on flag comes before the pitch in the text: "step 4 1 7 0 1" switches on q5 with pitch
    // 7, no accent and a slide.
    const int s = t[1].getIntValue();
    if (s < 0 || s > 15)
        return LineResult::skipped;
    sink.write(stepParam(s, "pitch"), (float) t[3].getIntValue());
    sink.write(stepParam(s, "on"), t[2].getIntValue() != 0 ? 1.0f : 0.0f);
    sink.write(stepParam(s, "acc"), t[4].getIntValue() != 0 ? 1.0f : 0.0f);
    sink.write(stepParam(s, "slide"), t[5].getIntValue() != 0 ? 1.0f : 0.0f);
    return LineResult::applied;
}
} // namespace

LineResult runCommandLine(const juce::String& text, ParameterSink& sink)
{
    const juce::String line = text.upToFirstOccurrenceOf("#", false, false).trim();
    juce::StringArray t;
    t.addTokens(line, " \t\r", "");
    t.removeEmptyStrings();
    // A body starts right after its opening line, so header lines such as "category: Bass" pass
    // through here too. They count as neither applied nor skipped.
    if (t.isEmpty() || t[0].endsWithChar(':'))
        return LineResult::nothing;

    const juce::String& command = t[0];
    // Includes the command word itself. Testing the count here lets the handlers read their tokens
    // by position; a wrong count falls through to skipped.
    const int n = t.size();
    if (command == "put" && n == 3)
        return put(t, sink);
    if (command == "knob" && n == 4)
        return knob(t, sink);
    if (command == "route" && n == 5)
        return route(t, sink);
    if (command == "param" && n == 3)
        return param(t, sink);
    if (command == "pattern" && n >= 5)
        return pattern(t, sink);
    if (command == "seq" && n == 4)
        return seq(t, sink);
    if (command == "step" && n == 6)
        return step(t, sink);
    return LineResult::skipped;
}

BodyResult runPresetBody(const char* body, int length, ParameterSink& sink)
{
    BodyResult result;
    if (body == nullptr || length <= 0)
        return result;
    const char* const end = body + length;
    for (const char* line = body; line < end;)
    {
        const char* lineEnd = line;
        while (lineEnd < end && *lineEnd != '\n')
            ++lineEnd;
        const char* cut = line;
        // Cutting at the raw byte is sound in UTF-8, where "#" never occurs inside a longer
        // character.
        while (cut < lineEnd && *cut != '#')
            ++cut;
        const juce::String text = juce::String::fromUTF8(line, (int) (cut - line));
        switch (runCommandLine(text, sink))
        {
            case LineResult::applied: ++result.applied; break;
            case LineResult::skipped: ++result.skipped; break;
            case LineResult::nothing: break;
        }
        line = lineEnd < end ? lineEnd + 1 : end;
    }
    return result;
}
} // namespace velt::factory

/*
 * Builds the words and art names of the face from plain values such as a family, a type, a label
 * or a depth. Art names go through camel, so they must match the spelling it produces, while
 * module names come from velt::moduleSpec. A family or type that is not known yields a fallback
 * text instead of failing.
 */
#include "editor/FaceTexts.h"
#include "engine/specs/ModuleSpecs.h"
#include <cmath>

namespace vsface
{

juce::String camel(const juce::String& text)
{
    juce::String out;
    juce::StringArray words;
    // Both separators split and are dropped, and the empty tokens left by repeated ones are
    // skipped below: "LOW / HIGH" gives "LowHigh".
    words.addTokens(text, " /", "");
    for (const auto& w : words)
        if (w.isNotEmpty())
            out << w.substring(0, 1).toUpperCase() << w.substring(1).toLowerCase();
    return out;
}

juce::String makerArt(const juce::String& code)
{
    if (code == "MALLARDENT")
        return camel("KETTLEBANE");
    if (code == "EIDERSAG")
        return camel("SLUMPWORKS");
    if (code == "PADDLEWAKE")
        return camel("WOBBLEJAR");
    return camel(code);
}

juce::String labelArt(const juce::String& label)
{
    // Note lengths need their own table because camel would drop the slash and turn "1/16" into
    // "116". The match is exact, including case.
    static const char* const table[][2] = {
        { "4 bars", "Bar4" },   { "2 bars", "Bar2" },         { "1 bar", "Bar1" },       { "1/2", "Half" },
        { "1/4", "Quarter" },   { "1/8", "Eighth" },          { "1/16", "Sixteenth" },   { "1/32", "ThirtySecond" },
        { "1/4T", "QuarterT" }, { "1/8T", "EighthT" },        { "1/16T", "SixteenthT" },
    };
    for (const auto& row : table)
        if (label == row[0])
            return row[1];
    return camel(label);
}

juce::String familyWord(int family)
{
    static const char* const words[] = { "source", "shaper", "filter", "modulator", "effect" };
    return juce::isPositiveAndBelow(family, 5) ? words[family] : "";
}

juce::String sizeWord(int family)
{
    static const char* const words[] = { "Wide", "Standard", "Standard", "Narrow", "Effect" };
    return juce::isPositiveAndBelow(family, 5) ? words[family] : "Standard";
}

juce::String inSwitchSentence(int family)
{
    switch (family)
    {
        case 0: return "a source that is out is silent.";
        case 3: return "a modulator that is out moves nothing.";
        default: return "its input passes through untouched.";
    }
}

juce::String plateArtName(int family, int type)
{
    // Type 0 is the empty bay and is settled before the lookup, so a null spec below means a part
    // that is missing.
    if (type == 0)
        return "moduleBlank" + sizeWord(family);
    if (const auto* spec = velt::moduleSpec(family, type))
        return "module" + makerArt(spec->code);
    return "modulePartMissing" + sizeWord(family);
}

juce::String slotLcdText(int family, int type)
{
    if (type == 0)
        return "PARTS ON ORDER";
    // A negative type skips the lookup and reads as a missing part.
    const auto* spec = type > 0 ? velt::moduleSpec(family, type) : nullptr;
    if (spec == nullptr)
        return "PART MISSING";
    return juce::String(spec->code) + " " + spec->name;
}

juce::String presetTagsFor(float mode, float seqOn)
{
    juce::StringArray tags;
    // The mode arrives as a float, so it is rounded before comparing. Mode 2 with the sequencer on
    // gives "LEGATO SEQ"; other modes add no tag.
    const int m = juce::roundToInt(mode);
    if (m == 1)
        tags.add("MONO");
    else if (m == 2)
        tags.add("LEGATO");
    if (seqOn > 0.5f)
        tags.add("SEQ");
    return tags.joinIntoString(" ");
}

juce::String presetButtonDescription(const juce::String& tags)
{
    juce::String d = "Presets: the factory ones by kind of sound, and your own.";
    // The replacement is case sensitive, so it has to run before toLowerCase: "MONO SEQ" becomes
    // "mono sequencer".
    if (tags.isNotEmpty())
        d << " Tag beside the name: " << tags.replace("SEQ", "sequencer").toLowerCase() << ".";
    return d;
}

juce::String routeLcdTextFor(const juce::String& sourceName, const juce::String& destinationName, float depth)
{
    const int percent = (int) std::lround(depth * 100.0f);
    juce::String t = (sourceName + " TO " + destinationName.replace(" > ", " ")).toUpperCase();
    // The sign is written apart from the magnitude so that positive depths show a plus. A depth of
    // -0.254 gives "-25%", and one that rounds to zero gives "+0%".
    t << " " << (percent < 0 ? "-" : "+") << std::abs(percent) << "%";
    return t;
}

juce::String emptyRouteLcdText(int route)
{
    return "ROUTE " + juce::String(route + 1) + " EMPTY";
}

juce::String routesButtonText(int used)
{
    return "ROUTES " + juce::String(used) + " OF 16";
}

} // namespace vsface

// The 251 host parameters in host order, and the conversions between their values and texts.
#include "processor/PluginProcessor.h"
#include "processor/Numbers.h"
#include "processor/ParameterTexts.h"

#include <cmath>
#include <cstdio>

using veltspire::fixedText;
using veltspire::roundHalfEven;

namespace veltspire::texts
{
// The real number at the start of a text (leading blanks skipped, a sign allowed); 0 when there is
// none. A typed "nan" reads as 0 so that it can never become a parameter value.
double numberIn(const juce::String& text)
{
    const double v = text.getDoubleValue();
    return std::isnan(v) ? 0.0 : v;
}

// The integer at the start of a text: leading blanks skipped, then an optional "+" or "-", then
// digits. Unlike the framework's reading it takes a leading "+", so that "+12" reads as 12.
int integerIn(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    long long v = 0;
    for (;;)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            break;
        // Past one billion further digits are still consumed but no longer added. The largest
        // value reached here is 9999999999, which fits a long long, and the cap below brings it to
        // 1000000000, so negating and narrowing to int cannot overflow.
        if (v < 1000000000LL)
            v = v * 10 + (c - '0');
        ++p;
    }
    v = std::min(v, 1000000000LL);
    return (int) (negative ? -v : v);
}

// The value is widened to double before scaling, and the sum is rounded to a whole percent.
// Single-precision noise in 0.8 therefore still shows as 80%.
juce::String percentText(float value, int)
{
    return juce::String(roundHalfEven((double) value * 100.0)) + "%";
}

// The percent sign is ignored and the number is taken as percent with or without it. Because
// numberIn accepts a sign, this also reads back depthText: "+50%" gives 0.5.
float percentFromText(const juce::String& text)
{
    return (float) (numberIn(text) / 100.0);
}

juce::String depthText(float value, int)
{
    // The sign is chosen from the rounded number, not the raw value, so a depth of 0.004 shows as
    // "0%" and not "+0%". Negative numbers bring their own minus.
    const int a = roundHalfEven((double) value * 100.0);
    return (a > 0 ? "+" : "") + juce::String(a) + "%";
}

// Three ranges keep the text short: 1500 gives "1.50 s", 5 gives "5.0 ms" and 300 gives "300 ms".
// The unit has to stay in the text, because msFromText relies on it to tell seconds from
// milliseconds.
juce::String msText(float value, int)
{
    if (value >= 1000.0f)
        return fixedText(value / 1000.0, 2) + " s";
    if (value < 10.0f)
        return fixedText(value, 1) + " ms";
    return juce::String(roundHalfEven(value)) + " ms";
}

float msFromText(const juce::String& text)
{
    double v = numberIn(text);
    const auto lower = text.trim().toLowerCase();
    // Both units end in "s", so "ms" must be ruled out first or "300 ms" would become 300000. A
    // bare number counts as milliseconds, and "2 seconds" also passes the test and gives 2000.
    if (lower.endsWith("s") && ! lower.endsWith("ms"))
        v *= 1000.0;
    return (float) v;
}

juce::String dbText(float value, int)
{
    // Anything that would round to zero at one decimal gets a fixed text, so that no "+0.0 dB" or
    // "-0.0 dB" appears.
    if (std::abs(value) < 0.05f)
        return "0.0 dB";
    return (value > 0.0f ? "+" : "") + fixedText(value, 1) + " dB";
}

juce::String outputText(float value, int length)
{
    if (value <= -60.0f)
        return "-inf dB";
    return dbText(value, length);
}

float outputFromText(const juce::String& text)
{
    // This comes before the number is read, so "-inf dB" from outputText returns to the bottom of
    // the range. The sign is not looked at: "inf" in any position or case gives -60.
    if (text.containsIgnoreCase("inf"))
        return -60.0f;
    return (float) numberIn(text);
}

float plainNumberFromText(const juce::String& text)
{
    return (float) numberIn(text);
}

juce::String bendText(int value, int)
{
    return juce::String(value) + " st";
}

juce::String pitchText(int value, int)
{
    return (value > 0 ? "+" : "") + juce::String(value);
}

juce::String sourceText(int value, int)
{
    // The index is held to the table, so a number outside it shows the nearest end's name instead
    // of reading past the array.
    return velt::modSourceNames[juce::jlimit(0, velt::modSourceCount - 1, value)];
}

// A route source by its name (any case), else the number in the text.
int sourceFromText(const juce::String& text)
{
    const auto trimmed = text.trim();
    // Names go first because a name such as "Mod 1" does not start with a digit, and integerIn
    // would read it as 0.
    for (int s = 0; s < velt::modSourceCount; ++s)
        if (trimmed.equalsIgnoreCase(velt::modSourceNames[s]))
            return s;
    return integerIn(text);
}

// Compares the text with moduleName for each of the 32 types, so whatever the type parameter
// displays can be typed back. This includes "Unknown part 7", which integerIn alone would read as
// 0. Other texts are read as a number held to 0..31.
int typeFromText(int slot, const juce::String& text)
{
    const auto trimmed = text.trim();
    for (int t = 0; t <= 31; ++t)
        if (trimmed.equalsIgnoreCase(VeltspireProcessor::moduleName(slot, t)))
            return t;
    return juce::jlimit(0, 31, integerIn(text));
}

} // namespace veltspire::texts

namespace
{
using namespace veltspire::texts;

// Each slot's module at start-up (module types of its family; 0 is the blank plate).
const int defaultTypes[VeltspireProcessor::numSlots] = { 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0 };

const juce::StringArray onOffChoices { "Off", "On" };

// A range from min to max on a logarithmic scale, computed in single precision.
juce::NormalisableRange<float> logRange(float min, float max)
{
    // Equal steps of the knob multiply the value by equal factors: from 1 to 20000, the middle
    // position gives 1 * sqrt(20000), about 141. The start must be above zero and below the end,
    // since both directions divide by it and take a logarithm of the ratio.
    return juce::NormalisableRange<float>(
        min, max,
        [](float start, float end, float n) { return start * std::pow(end / start, n); },
        [](float start, float end, float v) {
            // Values are held to the range first: a typed value at or below the start (or NaN)
            // is the start, so the logarithm never sees a value it cannot take.
            if (! (v > start))
                return 0.0f;
            if (v >= end)
                return 1.0f;
            return std::log(v / start) / std::log(end / start);
        });
}

// An interval of 0 means no snapping. A skew below 1 gives low values more of the travel: glide, 0
// to 2000 with skew 0.4, is about 354 ms at half way. A skew above 1 favours the top: output's 0
// dB sits at about 0.79.
juce::NormalisableRange<float> linearRange(float start, float end, float interval = 0.0f, float skew = 1.0f)
{
    return juce::NormalisableRange<float>(start, end, interval, skew);
}

using FloatFromText = std::function<float(const juce::String&)>;
using TextFromFloat = std::function<juce::String(float, int)>;
using IntFromText = std::function<int(const juce::String&)>;
using TextFromInt = std::function<juce::String(int, int)>;

std::unique_ptr<juce::AudioParameterFloat> floatParam(const juce::String& id, const juce::String& name,
                                                      juce::NormalisableRange<float> range, float def,
                                                      TextFromFloat text, FloatFromText parse,
                                                      const juce::String& label = {})
{
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction(std::move(text))
                          .withValueFromStringFunction(std::move(parse));
    if (label.isNotEmpty())
        attributes = attributes.withLabel(label);
    // The id is the key by which the constructor's bind finds the parameter and under which the
    // parameter tree stores it, so renaming one breaks both. The 1 is JUCE's version hint for the
    // parameter.
    return std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { id, 1 }, name, range, def, attributes);
}

std::unique_ptr<juce::AudioParameterInt> intParam(const juce::String& id, const juce::String& name, int min,
                                                  int max, int def, TextFromInt text = nullptr,
                                                  IntFromText parse = nullptr)
{
    auto attributes = juce::AudioParameterIntAttributes();
    // Without a text or parse function JUCE's plain integer conversion stays in place, as for
    // "voices" and "seq_steps".
    if (text != nullptr)
        attributes = attributes.withStringFromValueFunction(std::move(text));
    if (parse != nullptr)
        attributes = attributes.withValueFromStringFunction(std::move(parse));
    return std::make_unique<juce::AudioParameterInt>(juce::ParameterID { id, 1 }, name, min, max, def, attributes);
}

std::unique_ptr<juce::AudioParameterChoice> choiceParam(const juce::String& id, const juce::String& name,
                                                        const juce::StringArray& choices, int def)
{
    return std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { id, 1 }, name, choices, def);
}

// Keeps the table's order, so a choice index is also an index into the table. The caller's count
// must not exceed the table's length.
juce::StringArray tableChoices(const char* const* texts, int count)
{
    juce::StringArray choices;
    for (int i = 0; i < count; ++i)
        choices.add(texts[i]);
    return choices;
}

// Picks out the two knobs whose displayed value comes from velt::knobShown and the sample rate.
// Modules are recognised by the address of their spec, so this needs velt::moduleSpec to hand out
// the same objects, not copies. Knob numbers count from 0.
bool isToneKnob(const velt::ModuleSpec& spec, int knob)
{
    return (&spec == &velt::kettlebaneSpec() && knob == 2) || (&spec == &velt::wobblejarSpec() && knob == 3);
}

// A vowel text ("A", "A-E 50%") as the vowel knob's physical value 0..4, or a negative value when
// the text does not start with a vowel letter.
double vowelFromText(const juce::String& text)
{
    static const char letters[] = "AEIOU";
    const auto upper = text.trim().toUpperCase();
    if (upper.isEmpty())
        return -1.0;
    const auto first = upper[0];
    int index = -1;
    for (int i = 0; i < 5; ++i)
        if (first == (juce::juce_wchar) letters[i])
            index = i;
    if (index < 0)
        return -1.0;
    const int blank = upper.indexOfChar(' ');
    // The percentage is how far the value lies towards the next vowel: "E-I 25%" gives 1 + 0.25 =
    // 1.25. The letter after the dash is not read. Without a dash in second place or a blank, the
    // first letter alone decides.
    if (upper.length() > 1 && upper[1] == '-' && blank > 0)
        return index + juce::jlimit(0.0, 100.0, numberIn(upper.substring(blank + 1))) / 100.0;
    return index;
}
} // namespace

// The order of the add calls is the host's parameter order: 108 slot parameters, 48 for routes, 18
// globals, 64 for steps, 12 "_in" switches and seq_arp make 251. It runs while apvts is being
// constructed, so members declared after apvts, such as rawValues and engine, must not be used
// here.
juce::AudioProcessorValueTreeState::ParameterLayout VeltspireProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int s = 0; s < numSlots; ++s)
    {
        const juce::String i(s + 1);
        const juce::String slotName(velt::slotNames[s]);
        const int family = velt::slotFamily[s];
        const int d = defaultTypes[s];
        layout.add(intParam("s" + i + "_type", slotName + " Module", 0, 31, d,
                            [s](int value, int) { return moduleName(s, value); },
                            [s](const juce::String& text) { return typeFromText(s, text); }));
        const auto* spec = velt::moduleSpec(family, d);
        for (int j = 0; j < numKnobs; ++j)
        {
            // Knob defaults follow the slot's start-up module. Knobs that module does not have,
            // and all knobs of a slot without a spec, rest at the middle.
            const float def = (spec != nullptr && j < spec->knobCount) ? (float) spec->knobs[j].def : 0.5f;
            layout.add(floatParam(knobID(s, j), slotName + " Knob " + juce::String(j + 1), linearRange(0.0f, 1.0f),
                                  def, [this, s, j](float value, int) { return knobText(s, j, value); },
                                  [this, s, j](const juce::String& text) { return knobFromText(s, j, text); }));
        }
    }

    for (int r = 0; r < numRoutes; ++r)
    {
        const juce::String n(r + 1);
        layout.add(intParam("r" + n + "_src", "Route " + n + " Source", 0, 9, 0, sourceText, sourceFromText));
        // Destinations 1 to 96 are the 12 slots' knobs, eight to a slot, as destinationFromText
        // decodes them. The range also holds 0, 97 and 98.
        layout.add(intParam("r" + n + "_dst", "Route " + n + " Destination", 0, 98, 0,
                            [this](int value, int) { return destinationName(value); },
                            [this](const juce::String& text) { return destinationFromText(text); }));
        layout.add(floatParam("r" + n + "_amt", "Route " + n + " Depth", linearRange(-1.0f, 1.0f), 0.0f, depthText,
                              percentFromText));
    }

    layout.add(floatParam("input", "Input", linearRange(-24.0f, 12.0f, 0.1f), 0.0f, dbText, plainNumberFromText, "dB"));
    layout.add(floatParam("output", "Output", linearRange(-60.0f, 6.0f, 0.1f, 2.5f), 0.0f, outputText, outputFromText,
                          "dB"));
    layout.add(choiceParam("mode", "Voice Mode", { "Poly", "Mono", "Legato" }, 0));
    layout.add(intParam("voices", "Voices", 1, 16, 8));
    layout.add(floatParam("glide", "Glide", linearRange(0.0f, 2000.0f, 0.0f, 0.4f), 0.0f, msText, msFromText, "ms"));
    layout.add(intParam("bend", "Bend Range", 0, 24, 2, bendText, integerIn));
    layout.add(choiceParam("filter_routing", "Filter Routing", { "Serial", "Parallel" }, 0));
    layout.add(floatParam("amp_a", "Amp Attack", logRange(0.5f, 10000.0f), 5.0f, msText, msFromText, "ms"));
    layout.add(floatParam("amp_d", "Amp Decay", logRange(1.0f, 20000.0f), 300.0f, msText, msFromText, "ms"));
    layout.add(floatParam("amp_s", "Amp Sustain", linearRange(0.0f, 1.0f), 0.8f, percentText, percentFromText));
    layout.add(floatParam("amp_r", "Amp Release", logRange(1.0f, 20000.0f), 250.0f, msText, msFromText, "ms"));
    layout.add(floatParam("amp_vel", "Amp Velocity", linearRange(0.0f, 1.0f), 0.5f, percentText, percentFromText));
    layout.add(choiceParam("seq_on", "Sequencer On", onOffChoices, 0));
    layout.add(choiceParam("seq_rate", "Sequencer Rate", tableChoices(velt::seqRateLabels, velt::seqRateCount), 3));
    layout.add(intParam("seq_steps", "Sequencer Steps", 1, 16, 16));
    layout.add(floatParam("seq_swing", "Sequencer Swing", linearRange(0.0f, 1.0f), 0.0f, percentText, percentFromText));
    layout.add(floatParam("seq_gate", "Sequencer Gate", linearRange(0.05f, 1.0f), 0.5f, percentText, percentFromText));
    layout.add(choiceParam("seq_latch", "Sequencer Latch", onOffChoices, 0));

    for (int k = 0; k < numSteps; ++k)
    {
        const juce::String n(k + 1);
        layout.add(choiceParam("q" + n + "_on", "Step " + n + " Gate", onOffChoices, 1));
        layout.add(intParam("q" + n + "_pitch", "Step " + n + " Pitch", -24, 24, 0, pitchText, integerIn));
        layout.add(choiceParam("q" + n + "_acc", "Step " + n + " Accent", onOffChoices, 0));
        layout.add(choiceParam("q" + n + "_slide", "Step " + n + " Slide", onOffChoices, 0));
    }

    // These switches follow the steps in host order although their raw values sit at index 12 in
    // the processor's snapshot order. The two orders are independent because the constructor binds
    // by id. Slots of the sources family start on, the others off.
    for (int s = 0; s < numSlots; ++s)
        layout.add(choiceParam("s" + juce::String(s + 1) + "_in", juce::String(velt::slotNames[s]) + " In",
                               onOffChoices, velt::slotFamily[s] == velt::familySources ? 1 : 0));

    layout.add(choiceParam("seq_arp", "Sequencer Arp", tableChoices(velt::seqArpLabels, velt::seqArpCount), 0));
    return layout;
}

int VeltspireProcessor::defaultSlotType(int s)
{
    return (s >= 0 && s < numSlots) ? defaultTypes[s] : 0;
}

// Type 0 is answered before the slot is looked at. Every other type is looked up in the slot's
// family, and a type without a spec still gets a text containing its number, so typeFromText can
// find it again.
juce::String VeltspireProcessor::moduleName(int slot, int type)
{
    if (type == 0)
        return "Blank plate";
    const int family = (slot >= 0 && slot < numSlots) ? velt::slotFamily[slot] : -1;
    if (const auto* spec = velt::moduleSpec(family, type))
        return juce::String(spec->code) + " " + spec->name;
    return "Unknown part " + juce::String(type);
}

// Ids count from 1 while slot and knob count from 0. The layout and the constructor's bind both
// use this function, which keeps their ids identical.
juce::String VeltspireProcessor::knobID(int slot, int knob)
{
    return "s" + juce::String(slot + 1) + "_k" + juce::String(knob + 1);
}

juce::String VeltspireProcessor::knobText(int slot, int knob, float value) const
{
    if (slot < 0 || slot >= numSlots || knob < 0)
        return "-";
    // The slot's current module decides the text, so the same position can read differently after
    // a swap. That is why the processor has to report text changes to the host.
    const auto* spec = velt::moduleSpec(velt::slotFamily[slot], slotType(slot));
    if (spec == nullptr || knob >= spec->knobCount)
        return "-";
    // Only tone knobs get a computed value, which depends on the sample rate; the others pass
    // -1.0.
    const double shown = isToneKnob(*spec, knob) ? velt::knobShown(*spec, knob, value, getSampleRate()) : -1.0;
    char text[64];
    velt::formatKnob(spec->knobs[knob], value, text, sizeof text, shown);
    return juce::String(text);
}

float VeltspireProcessor::knobFromText(int slot, int knob, const juce::String& text) const
{
    const auto* spec = (slot >= 0 && slot < numSlots) ? velt::moduleSpec(velt::slotFamily[slot], slotType(slot))
                                                      : nullptr;
    // With no module or no such knob there are no units to convert from, so the number is taken as
    // the 0 to 1 position itself.
    if (spec == nullptr || knob < 0 || knob >= spec->knobCount)
        return (float) juce::jlimit(0.0, 1.0, numberIn(text));

    const auto& k = spec->knobs[knob];
    const auto trimmed = text.trim();
    if (k.format == velt::knobFormat::label && k.labels != nullptr)
        for (int m = 0; m <= (int) k.max; ++m)
            if (trimmed.equalsIgnoreCase(k.labels[m]))
                return (float) velt::knobNormalised(k, m);

    double v = numberIn(text);
    // A "k" anywhere in the text counts, so "2.5k" and "2.5 kHz" both give 2500.
    if (k.format == velt::knobFormat::frequency && text.containsIgnoreCase("k"))
        v *= 1000.0;
    if (k.format == velt::knobFormat::milliseconds)
    {
        const auto lower = trimmed.toLowerCase();
        if (lower.endsWith("s") && ! lower.endsWith("ms"))
            v *= 1000.0;
    }
    if (k.format == velt::knobFormat::vowel)
    {
        // The vowel texts carry no number at their start; read their letters back.
        const double vowel = vowelFromText(text);
        // A negative result means no vowel letter was found, and the number already read stays in
        // force, so a typed "2.5" still works.
        if (vowel >= 0.0)
            v = vowel;
    }

    if (! isToneKnob(*spec, knob))
        return (float) velt::knobNormalised(k, v);

    const double rate = getSampleRate();
    // A target at or below what the knob shows at its lowest position is answered at once, so the
    // search below starts with lo showing less than v.
    if (velt::knobShown(*spec, knob, 0.0, rate) >= v)
        return 0.0f;
    double lo = 0.0, hi = 1.0;
    // Bisection finds the position whose shown value reaches v; it needs knobShown to rise with
    // position. lo always shows less than v, and hi is either 1 or shows at least v. If even the
    // top falls short, hi stays 1. Forty halvings leave a gap of about 1e-12, finer than the float
    // result needs.
    for (int i = 0; i < 40; ++i)
    {
        const double mid = (lo + hi) / 2.0;
        if (velt::knobShown(*spec, knob, mid, rate) < v)
            lo = mid;
        else
            hi = mid;
    }
    return (float) hi;
}

int VeltspireProcessor::destinationFromText(const juce::String& text) const
{
    const auto trimmed = text.trim();
    // Displayed names take precedence, and where two destinations share a name the lower number
    // wins.
    for (int d = 0; d <= 98; ++d)
        if (trimmed.equalsIgnoreCase(destinationName(d)))
            return d;
    for (int d = 1; d <= 96; ++d)
    {
        // Turns a destination into slot and knob: 10 gives slot index 1 and knob 2. This form
        // works whatever module the slot holds.
        const int s = (d - 1) / 8;
        if (trimmed.equalsIgnoreCase(juce::String(velt::slotNames[s]) + " > knob " + juce::String((d - 1) % 8 + 1)))
            return d;
    }
    return integerIn(text);
}

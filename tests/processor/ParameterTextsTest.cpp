/*
 * Checks how parameter values are turned into text and read back. The early tests call the free
 * text functions directly; the later ones go through a processor, because a knob's text depends on
 * the module its slot holds. In calls, slots and knobs count from zero, while parameter ids count
 * from one, so knobText(4, 0, ...) and "s5_k1" mean the same knob. Knob positions run from 0 to 1,
 * and a slot's type has to be set before its texts are asked for.
 */
#include "ProcessorFixture.h"
#include "processor/ParameterTexts.h"

using namespace proctest;
using namespace veltspire::texts;

TEST(ParameterTexts, Percent)
{
    EXPECT_EQ(percentText(0.8f, 0), "80%");
    EXPECT_EQ(percentText(0.0f, 0), "0%");
    EXPECT_EQ(percentText(0.125f, 0), "12%"); // an exact half goes to the even neighbour
    EXPECT_EQ(percentText(0.135f, 0), "14%");
    EXPECT_FLOAT_EQ(percentFromText("80%"), 0.8f);
    EXPECT_FLOAT_EQ(percentFromText("80"), 0.8f);
    // A bare number is a percentage as well, so 0.8 means 0.8 % and is not taken for a fraction.
    EXPECT_FLOAT_EQ(percentFromText("0.8"), 0.008f);
    EXPECT_FLOAT_EQ(percentFromText("  +35 %"), 0.35f);
    EXPECT_FLOAT_EQ(percentFromText("none"), 0.0f);
    EXPECT_FLOAT_EQ(percentFromText("nan"), 0.0f);
}

TEST(ParameterTexts, Depth)
{
    EXPECT_EQ(depthText(0.5f, 0), "+50%");
    EXPECT_EQ(depthText(0.0f, 0), "0%");
    EXPECT_EQ(depthText(-0.25f, 0), "-25%");
    // -0.4 % rounds to zero, and the sign follows the rounded figure, so no minus is shown.
    EXPECT_EQ(depthText(-0.004f, 0), "0%");
    EXPECT_EQ(depthText(1.0f, 0), "+100%");
}

TEST(ParameterTexts, Milliseconds)
{
    // The unit is picked before rounding: 999.7 is under 1000 and stays in ms although it rounds
    // to 1000. Likewise 9.96 keeps its one decimal and shows 10.0.
    EXPECT_EQ(msText(999.7f, 0), "1000 ms");
    EXPECT_EQ(msText(9.96f, 0), "10.0 ms");
    EXPECT_EQ(msText(1000.0f, 0), "1.00 s");
    EXPECT_EQ(msText(1500.0f, 0), "1.50 s");
    EXPECT_EQ(msText(0.5f, 0), "0.5 ms");
    EXPECT_EQ(msText(5.0f, 0), "5.0 ms");
    EXPECT_EQ(msText(300.0f, 0), "300 ms");
    // A seconds suffix multiplies by 1000, in upper or lower case; a number without a unit is
    // taken as milliseconds.
    EXPECT_FLOAT_EQ(msFromText("1.5 s"), 1500.0f);
    EXPECT_FLOAT_EQ(msFromText("1.5 S "), 1500.0f);
    EXPECT_FLOAT_EQ(msFromText("250 ms"), 250.0f);
    EXPECT_FLOAT_EQ(msFromText("250"), 250.0f);
}

TEST(ParameterTexts, Decibels)
{
    EXPECT_EQ(dbText(3.5f, 0), "+3.5 dB");
    EXPECT_EQ(dbText(-12.0f, 0), "-12.0 dB");
    EXPECT_EQ(dbText(0.04f, 0), "0.0 dB");
    EXPECT_EQ(dbText(-0.04f, 0), "0.0 dB");
    EXPECT_EQ(dbText(0.0f, 0), "0.0 dB");
    // The bottom of the range, -60, reads as silence, while -59.9 is still a number. The parser
    // maps the word back to -60, so the two directions agree.
    EXPECT_EQ(outputText(-60.0f, 0), "-inf dB");
    EXPECT_EQ(outputText(-59.9f, 0), "-59.9 dB");
    EXPECT_EQ(outputText(6.0f, 0), "+6.0 dB");
    EXPECT_FLOAT_EQ(outputFromText("-INF dB"), -60.0f);
    EXPECT_FLOAT_EQ(outputFromText("-3.5 dB"), -3.5f);
}

TEST(ParameterTexts, BendPitchSources)
{
    EXPECT_EQ(bendText(2, 0), "2 st");
    EXPECT_EQ(pitchText(12, 0), "+12");
    EXPECT_EQ(pitchText(0, 0), "0");
    EXPECT_EQ(pitchText(-5, 0), "-5");
    EXPECT_EQ(integerIn("+12"), 12);
    EXPECT_EQ(integerIn("  -5 st"), -5);
    EXPECT_EQ(integerIn("st"), 0);
    // Twenty digits do not fit an int; the result stops at 1000000000 instead of overflowing.
    EXPECT_EQ(integerIn("99999999999999999999"), 1000000000);
    const char* names[] = { "None", "Mod 1", "Mod 2", "Mod 3", "Amp Env", "Velocity", "Key", "Mod Wheel",
                            "Aftertouch", "Random" };
    for (int s = 0; s < 10; ++s)
    {
        EXPECT_EQ(sourceText(s, 0), names[s]);
        EXPECT_EQ(sourceFromText(names[s]), s);
        EXPECT_EQ(sourceFromText(juce::String(names[s]).toUpperCase()), s);
    }
    // Indexes outside 0 to 9 take the nearest end: 12 shows source 9 and -1 shows source 0.
    EXPECT_EQ(sourceText(12, 0), "Random");
    EXPECT_EQ(sourceText(-1, 0), "None");
    EXPECT_EQ(sourceFromText("4"), 4);
}

TEST(ParameterTexts, ModuleTypes)
{
    EXPECT_EQ(typeFromText(0, "grubwell saw pit"), 1);
    EXPECT_EQ(typeFromText(0, "  GRUBWELL Saw Pit "), 1);
    // A partial name does not match, and with no number in the text to fall back on the result is
    // 0.
    EXPECT_EQ(typeFromText(0, "Saw Pit"), 0);
    EXPECT_EQ(typeFromText(0, "blank plate"), 0);
    // Types that name no module are shown by number, and that number is read back. Numbers are
    // held to 0 to 31, as 40 and -2 below show.
    EXPECT_EQ(typeFromText(0, "Unknown part 9"), 9);
    EXPECT_EQ(typeFromText(0, "3"), 3);
    EXPECT_EQ(typeFromText(0, "40"), 31);
    EXPECT_EQ(typeFromText(0, "-2"), 0);
    // The slot selects the family of names to search, so this name is found for slot 9, FX 1.
    EXPECT_EQ(typeFromText(9, "dripple drip delay"), 2);

    VeltspireProcessor p;
    EXPECT_EQ(param(p, "s1_type").getText(param(p, "s1_type").convertTo0to1(6.0f), 100), "Unknown part 6");
    EXPECT_EQ(param(p, "s4_type").getText(0.0f, 100), "Blank plate");
}

TEST(ParameterTexts, KnobTextsFollowTheSlotsModule)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->knobText(0, 0, 0.35f), "35%");   // Saw Pit Shape
    EXPECT_EQ(p->knobText(0, 2, 0.5f), "+0 oct"); // Octave
    // The cutoff readings fit 20 Hz times 1000 to the power of the position: 0.7 gives about 2518
    // Hz, and 0.6, used further down, about 1262 Hz.
    EXPECT_EQ(p->knobText(4, 0, 0.7f), "2.52 kHz"); // Slop Valve Cutoff
    EXPECT_EQ(p->knobText(6, 0, 0.75f), "Square");  // Swing Arm Shape
    EXPECT_EQ(p->knobText(4, 5, 0.5f), "-");        // past the Slop Valve's five knobs
    EXPECT_EQ(p->knobText(1, 0, 0.5f), "-");        // blank slot
    EXPECT_EQ(param(*p, "s5_k1").getText(0.7f, 100), "2.52 kHz");

    // The same parameter reads differently under another module.
    setValue(*p, "s5_type", 2.0f); // Ladder
    EXPECT_EQ(p->knobText(4, 4, 1.0f), "24");
    EXPECT_EQ(param(*p, "s5_k5").getText(1.0f, 100), "24");

    // A switched-off slot still shows its module's texts.
    EXPECT_EQ(rawValue(*p, "s5_in"), 0.0f);
    EXPECT_EQ(p->knobText(4, 0, 0.6f), "1.26 kHz");
}

TEST(ParameterTexts, ToneKnobsShowTheReachableCutoff)
{
    auto p = makeProcessor();
    setValue(*p, "s4_type", 1.0f); // Kettle Drive
    EXPECT_EQ(p->knobText(3, 2, 1.0f), "10.89 kHz");
    EXPECT_EQ(p->knobText(3, 2, 0.0f), "799 Hz");
    EXPECT_EQ(p->knobText(9, 3, 0.7f), "9.05 kHz"); // Tin Chorus Tone at its default
    EXPECT_EQ(p->knobText(9, 3, 0.9f), "20.00 kHz");

    const float at2k = p->knobFromText(3, 2, "2 kHz");
    // knobShown takes the sample rate, so this must be the rate the processor was prepared with;
    // makeProcessor defaults to the same constant.
    EXPECT_NEAR(velt::knobShown(velt::kettlebaneSpec(), 2, at2k, proctest::rate), 2000.0, 0.5);
    // Targets beyond the knob's reach stop at its ends: 500 Hz is below the 799 Hz of position 0,
    // and 30 kHz is above the 10.89 kHz of position 1.
    EXPECT_EQ(p->knobFromText(3, 2, "500 Hz"), 0.0f);
    EXPECT_EQ(p->knobFromText(3, 2, "30 kHz"), 1.0f);
}

TEST(ParameterTexts, KnobParsing)
{
    auto p = makeProcessor();
    // Blank slot and spare knobs read a position.
    EXPECT_FLOAT_EQ(p->knobFromText(1, 0, "0.3"), 0.3f);
    EXPECT_FLOAT_EQ(p->knobFromText(1, 0, "150"), 1.0f);
    EXPECT_FLOAT_EQ(p->knobFromText(4, 6, "0.25"), 0.25f);
    // Labels in any case, else the number.
    EXPECT_FLOAT_EQ(p->knobFromText(6, 0, "square"), 0.75f);
    // Steps count from zero and sit a quarter apart, so step 2 is at 2/4 = 0.5.
    EXPECT_FLOAT_EQ(p->knobFromText(6, 0, "2"), 0.5f);
    // Frequencies with k, times in seconds.
    EXPECT_NEAR(velt::knobPhysical(velt::slurridgeSpec().knobs[0], p->knobFromText(4, 0, "1.2 kHz")), 1200.0, 0.01);
    EXPECT_NEAR(velt::knobPhysical(velt::slurridgeSpec().knobs[0], p->knobFromText(4, 0, "1k")), 1000.0, 0.01);
    EXPECT_NEAR(velt::knobPhysical(velt::slurridgeSpec().knobs[0], p->knobFromText(4, 0, "440")), 440.0, 0.01);
    setValue(*p, "s10_type", 2.0f); // Drip Delay
    EXPECT_NEAR(velt::knobPhysical(velt::drippleSpec().knobs[0], p->knobFromText(9, 0, "1.5 s")), 1500.0, 0.01);
    EXPECT_NEAR(velt::knobPhysical(velt::drippleSpec().knobs[0], p->knobFromText(9, 0, "150 ms")), 150.0, 0.01);
    // Signed formats.
    EXPECT_FLOAT_EQ(p->knobFromText(0, 3, "+50 ct"), 0.75f);
    EXPECT_FLOAT_EQ(p->knobFromText(0, 3, "-100 ct"), 0.0f);
}

TEST(ParameterTexts, DestinationNamesParseBack)
{
    auto p = makeProcessor();
    auto& dst = param(*p, "r1_dst");
    // A knob's destination number is 8 times its slot plus the knob counted from one: 4 * 8 + 1 =
    // 33 is the first knob of slot 4. The twelve slots use 1 to 96, which leaves 97 and 98 for
    // pitch and volume.
    for (int d = 0; d <= 98; ++d)
    {
        const float n = dst.convertTo0to1((float) d);
        const auto text = dst.getText(n, 100);
        EXPECT_EQ(dst.getValueForText(text), n) << text;
    }
    EXPECT_EQ(dst.getText(dst.convertTo0to1(33.0f), 100), "Filter 1 > Cutoff");
    EXPECT_EQ(dst.getText(dst.convertTo0to1(97.0f), 100), "Pitch");
    EXPECT_EQ(dst.getText(dst.convertTo0to1(98.0f), 100), "Volume");
    EXPECT_EQ(dst.getText(dst.convertTo0to1(0.0f), 100), "None");
    // A blank slot has no knob labels, so the text uses the knob's number. The parser takes that
    // form for a labelled knob too, as "Filter 1 > knob 1" shows.
    EXPECT_EQ(dst.getText(dst.convertTo0to1(9.0f), 100), "Source 2 > knob 1");
    EXPECT_EQ(dst.convertFrom0to1(dst.getValueForText("filter 1 > cutoff")), 33.0f);
    EXPECT_EQ(dst.convertFrom0to1(dst.getValueForText("Filter 1 > knob 1")), 33.0f);
    EXPECT_EQ(dst.convertFrom0to1(dst.getValueForText("42")), 42.0f);
}

namespace
{
bool discrete(juce::RangedAudioParameter& parameter)
{
    return dynamic_cast<juce::AudioParameterFloat*>(&parameter) == nullptr;
}

// Every parameter's shown text parses back: discrete parameters to the same value, continuous
// ones to a value that shows the same text or lies close by, and whose own text reads back as
// that value again.
void checkRoundTrips(VeltspireProcessor& p, const juce::String& context)
{
    for (auto* base : p.getParameters())
    {
        auto& parameter = *dynamic_cast<juce::RangedAudioParameter*>(base);
        for (int i = 0; i <= 40; ++i)
        {
            // Converting to a value and back snaps the position to one the parameter can hold. A
            // whole-number parameter from 0 to 31 turns 0.025 into 0.775, which rounds to 1 and
            // returns as 1/31; the raw 0.025 could never compare equal.
            const float n = parameter.convertTo0to1(parameter.convertFrom0to1((float) i / 40.0f));
            const auto text = parameter.getText(n, 100);
            const float back = parameter.getValueForText(text);
            if (discrete(parameter))
                EXPECT_EQ(back, n) << context << " " << parameter.paramID << " " << text;
            else
            {
                // Stepped knobs read back the step's own position; the rest land close by.
                EXPECT_TRUE(parameter.getText(back, 100) == text || std::abs(back - n) < 0.01f)
                    << context << " " << parameter.paramID << " " << text << " at " << n;
                // A second pass must stay put, or writing shown texts back repeatedly would make
                // the value drift.
                EXPECT_NEAR(parameter.getValueForText(parameter.getText(back, 100)), back, 1e-5f)
                    << context << " " << parameter.paramID << " " << text;
            }
        }
    }
}
} // namespace

TEST(ParameterTexts, EveryShownTextParsesBackUnderEveryModule)
{
    auto p = makeProcessor();
    checkRoundTrips(*p, "defaults");
    for (int type = 1; type <= 5; ++type)
    {
        // A slot whose family has fewer modules than this number keeps its type from an earlier
        // pass.
        for (int s = 0; s < 12; ++s)
            if (type <= velt::moduleCount(velt::slotFamily[s]))
                setValue(*p, "s" + juce::String(s + 1) + "_type", (float) type);
        checkRoundTrips(*p, "type " + juce::String(type));
    }
}

TEST(ParameterTexts, PitchShowsAndReadsItsSign)
{
    VeltspireProcessor p;
    auto& pitch = param(p, "q1_pitch");
    const float twelve = pitch.convertTo0to1(12.0f);
    EXPECT_EQ(pitch.getText(twelve, 100), "+12");
    EXPECT_EQ(pitch.getValueForText("+12"), twelve);
    EXPECT_EQ(pitch.getValueForText("-24"), 0.0f);
    EXPECT_EQ(pitch.getValueForText("+99"), 1.0f);
}

TEST(ParameterTexts, VowelTextsReadBack)
{
    auto p = makeProcessor();
    setValue(*p, "s5_type", 3.0f); // Vowel Throat
    // The vowels sit a quarter apart, so 0.125 is halfway from A to E. A plain number counts them
    // from zero, which puts 2 at 0.5.
    EXPECT_EQ(p->knobText(4, 0, 0.125f), "A-E 50%");
    EXPECT_FLOAT_EQ(p->knobFromText(4, 0, "A-E 50%"), 0.125f);
    EXPECT_FLOAT_EQ(p->knobFromText(4, 0, "u"), 1.0f);
    EXPECT_FLOAT_EQ(p->knobFromText(4, 0, "2"), 0.5f);
}

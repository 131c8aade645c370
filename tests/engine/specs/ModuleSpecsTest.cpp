/*
 * Tests how a knob's position becomes a physical value, how that value becomes text, and how both
 * are undone or bounded for bad input. The path is knobPhysical for the curve, knobNormalised for
 * its inverse, formatKnob for the text, and knobShown for two Tone knobs whose display differs
 * from their setting. Small helpers build artificial knobs for single curves and formats, while
 * catalogue knobs check the real ranges. Much of the input is deliberately out of range, infinite
 * or NaN, since these functions must give a usable result for it.
 */
#include "engine/specs/ModuleSpecs.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include <unistd.h>

using velt::KnobSpec;

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The reference stays valid after the call because an accessor returns its one shared record, not
// a temporary.
const KnobSpec& knobOf(const velt::ModuleSpec& (*accessor)(), int index) { return accessor().knobs[index]; }

// Formats a knob into a string. With the default of -1.0 for shown, the physical value at the
// position is printed; a value of 0 or more is printed in place of it.
std::string text(const KnobSpec& knob, double normalised, double shown = -1.0)
{
    char buffer[64];
    // Filled with a visible letter so that a missing terminator or an untouched buffer shows up in
    // the result.
    std::memset(buffer, 'x', sizeof buffer);
    velt::formatKnob(knob, normalised, buffer, sizeof buffer, shown);
    // strnlen stops at the buffer's end, so an unterminated text gives a wrong 64-character string
    // and a failed comparison instead of a read past the array.
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// Builds a knob with just the fields that matter to a test; def keeps the record's own initial
// value. The labels pointer is stored as it is, so the table must outlive the knob.
KnobSpec makeKnob(int32_t format, int32_t curve, double min, double max, const char* const* labels = nullptr)
{
    KnobSpec k;
    k.name = "Test";
    k.format = format;
    k.curve = curve;
    k.min = min;
    k.max = max;
    k.labels = labels;
    k.tip = "tip";
    return k;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Value curves

TEST(KnobCurves, PhysicalValuesOfEachCurve)
{
    struct Case
    {
        // Held by value, so each row owns the knob that makeKnob returns.
        KnobSpec knob;
        double normalised;
        double physical;
        double tolerance;
    };
    // Worked by curve: linear -100 + 0.25 * 200 = -50; exponential 20 * 100^0.69897 = 500;
    // squared, with a minimum of 0, 50 * 0.55^2 = 15.125; stepped -3 + 0.58 * 6 = 0.48, which
    // rounds to 0. A tolerance of 0.0 marks results that must be exact, such as whole steps and
    // clamped ends.
    const Case cases[] = {
        { makeKnob(0, 0, -100, 100), 0.25, -50.0, 1e-12 },
        { makeKnob(0, 0, 5, 95), 0.5, 50.0, 1e-12 },
        { makeKnob(4, 1, 20, 2000), 0.6989700043360187, 500.0, 1e-9 },
        { makeKnob(4, 1, 20, 2000), 0.5, 200.0, 1e-9 },
        { makeKnob(2, 1, 20, 20000), 0.6, 1261.914688, 1e-5 },
        { makeKnob(4, 2, 0, 10000), 0.0316227766016838, 10.0, 1e-9 },
        { makeKnob(4, 2, 0, 10000), 0.173205080756888, 300.0, 1e-9 },
        { makeKnob(6, 2, 0, 50), 0.55, 15.125, 1e-12 },
        // Stepped: halves round away from zero.
        { makeKnob(5, 3, -3, 3), 0.5, 0.0, 0.0 },
        { makeKnob(5, 3, -3, 3), 0.58, 0.0, 0.0 },
        { makeKnob(5, 3, -3, 3), 0.48, 0.0, 0.0 },
        { makeKnob(5, 3, -3, 3), 0.6, 1.0, 0.0 },
        { makeKnob(5, 3, -3, 3), 0.25, -2.0, 0.0 }, // -1.5
        { makeKnob(5, 3, -3, 3), 0.75, 2.0, 0.0 },  // +1.5
        { makeKnob(10, 3, 0, 15), 0.0666666666666667, 1.0, 0.0 },
        { makeKnob(10, 3, 0, 10), 0.6, 6.0, 0.0 },
        // Clamping of the position, and NaN taken as 0.
        { makeKnob(0, 0, -100, 100), -0.5, -100.0, 0.0 },
        { makeKnob(0, 0, -100, 100), 7.0, 100.0, 0.0 },
        { makeKnob(4, 1, 20, 2000), -infinity, 20.0, 0.0 },
        { makeKnob(4, 1, 20, 2000), infinity, 2000.0, 1e-9 },
        { makeKnob(4, 1, 20, 2000), notANumber, 20.0, 0.0 },
        { makeKnob(4, 2, 0, 10000), 1.5, 10000.0, 0.0 },
        { makeKnob(5, 3, -3, 3), -1.0, -3.0, 0.0 },
        { makeKnob(5, 3, -3, 3), notANumber, -3.0, 0.0 },
        // An unknown curve gives the minimum.
        { makeKnob(0, 4, 3, 9), 0.5, 3.0, 0.0 },
        { makeKnob(0, -1, 3, 9), 1.0, 3.0, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(velt::knobPhysical(c.knob, c.normalised), c.physical, c.tolerance)
            << "curve " << c.knob.curve << " at " << c.normalised;
}

// Goes there and back for each catalogue knob, so a new module is covered without a change here.
TEST(KnobCurves, InverseUndoesEveryCurveOfEveryCatalogueKnob)
{
    // Types start at 1, so the inner loop includes the count itself. The lookup can be
    // dereferenced because it has a record for each type up to that count.
    for (int family = 0; family < velt::familyCount; ++family)
        for (int type = 1; type <= velt::moduleCount(family); ++type)
        {
            const velt::ModuleSpec& m = *velt::moduleSpec(family, type);
            for (int j = 0; j < m.knobCount; ++j)
            {
                const KnobSpec& k = m.knobs[j];
                // A stepped knob maps a whole stretch of positions to one step, so the position
                // can't be recovered. The round trip therefore starts from the step, which must
                // come back exactly.
                if (k.curve == velt::knobCurve::stepped)
                {
                    for (int step = (int) k.min; step <= (int) k.max; ++step)
                        EXPECT_EQ(velt::knobPhysical(k, velt::knobNormalised(k, step)), step) << m.name << " " << k.name;
                }
                else
                {
                    // The 21 positions include both ends, where a logarithm or root is most likely
                    // to slip just outside 0 to 1. The tolerance covers the rounding of those
                    // functions.
                    for (int i = 0; i <= 20; ++i)
                    {
                        const double x = i / 20.0;
                        EXPECT_NEAR(velt::knobNormalised(k, velt::knobPhysical(k, x)), x, 1e-12) << m.name << " " << k.name;
                    }
                }
            }
        }
}

// The inverse must give a position from 0 to 1 for any number at all, with NaN taken as 0.
TEST(KnobCurves, InverseClampsAndRejectsNonsense)
{
    const KnobSpec linear = makeKnob(0, 0, -100, 100);
    const KnobSpec expo = makeKnob(2, 1, 20, 20000);
    const KnobSpec squared = makeKnob(4, 2, 0, 10000);
    const KnobSpec stepped = makeKnob(5, 3, -3, 3);
    struct Case
    {
        // Points to one of the four knobs above, which live as long as the table does.
        const KnobSpec* knob;
        double physical;
        double normalised;
    };
    // Inside the range: sqrt(20 * 20000) = 632.46 is the middle of the exponential curve,
    // sqrt(2500 / 10000) = 0.5 for the squared one, and (1 + 3) / 6 for the stepped one. The
    // exponential rows with 0 and -5 matter because the logarithm fails there, so the clamp has to
    // catch them.
    const Case cases[] = {
        { &linear, -150, 0.0 }, { &linear, 150, 1.0 }, { &linear, 0, 0.5 }, { &linear, notANumber, 0.0 },
        { &linear, infinity, 1.0 }, { &linear, -infinity, 0.0 },
        { &expo, 10, 0.0 }, { &expo, 0, 0.0 }, { &expo, -5, 0.0 }, { &expo, 40000, 1.0 }, { &expo, notANumber, 0.0 },
        { &expo, infinity, 1.0 }, { &expo, 632.4555320336759, 0.5 },
        { &squared, -1, 0.0 }, { &squared, 0, 0.0 }, { &squared, 2500, 0.5 }, { &squared, 20000, 1.0 },
        { &squared, notANumber, 0.0 }, { &squared, infinity, 1.0 },
        { &stepped, -4, 0.0 }, { &stepped, 4, 1.0 }, { &stepped, 1, 4.0 / 6.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(velt::knobNormalised(*c.knob, c.physical), c.normalised, 1e-12)
            << "curve " << c.knob->curve << " value " << c.physical;

    // An unknown curve gives position 0, which matches knobPhysical giving the minimum for it.
    EXPECT_EQ(velt::knobNormalised(makeKnob(0, 7, 0, 1), 0.5), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Text formats

TEST(FormatKnob, TextsOfEveryFormat)
{
    // Static, since the knobs made in the loop keep only a pointer to it.
    static const char* const threeLabels[] = { "Pluck", "Bow", "Blow" };
    struct Case
    {
        int32_t format;
        // In the unit of the format: hertz for 2 and 3, milliseconds for 4, an index for 10, and a
        // place between vowels for 12.
        double shown;
        const char* expected;
    };
    const Case cases[] = {
        { 0, 35, "35%" }, { 0, 34.5, "35%" }, { 0, 34.49, "34%" }, { 0, -0.5, "-1%" }, { 0, 0, "0%" },
        { 1, 50, "+50%" }, { 1, 0, "+0%" }, { 1, 0.4, "+0%" }, { 1, 60, "+60%" },
        { 2, 999.6, "1000 Hz" }, { 2, 1000, "1.00 kHz" }, { 2, 1261.914688, "1.26 kHz" }, { 2, 440.4, "440 Hz" },
        { 2, 20000, "20.00 kHz" }, { 2, 798.5418, "799 Hz" },
        { 3, 2, "2.00 Hz" }, { 3, 12, "12.0 Hz" }, { 3, 2.002, "2.00 Hz" }, { 3, 40, "40.0 Hz" },
        { 4, 500, "500 ms" }, { 4, 1000, "1.00 s" }, { 4, 9.5, "9.5 ms" }, { 4, 1999.9, "2.00 s" },
        { 4, 0, "0.0 ms" }, { 4, 10000, "10.00 s" },
        { 5, 0, "+0 oct" }, { 5, 1.9, "+1 oct" }, { 5, -2.5, "-2 oct" }, { 5, 3, "+3 oct" },
        { 6, 0, "+0 ct" }, { 6, 15.125, "+15 ct" }, { 6, -99.5, "-100 ct" },
        { 7, 1, "1" }, { 7, 6.9, "6" },
        { 8, 9, "+9.0 dB" }, { 8, 0, "+0.0 dB" }, { 8, 24, "+24.0 dB" },
        { 9, 0, "0 deg" }, { 9, 359.5, "360 deg" },
        { 10, 0, "Pluck" }, { 10, 1.9, "Bow" }, { 10, 2, "Blow" },
        { 11, 0, "+0 st" }, { 11, -24, "-24 st" }, { 11, 7.5, "+8 st" },
        { 12, 0, "A" }, { 12, 0.5, "A-E 50%" }, { 12, 1, "E" }, { 12, 0.996, "E" }, { 12, 3.99, "O-U 99%" },
        { 12, 4, "U" }, { 12, 2.25, "I-O 25%" }, { 12, 0.004, "A" }, { 12, 3.996, "U" }, { 12, -0.5, "A" }, { 12, 7.5, "U" },
        // Unknown formats leave an empty text.
        { 13, 1, "" }, { 99, 1, "" },
    };
    for (const auto& c : cases)
    {
        // The value reaches the text as the knob's own physical value (a linear knob starting at it) and,
        // when not negative, as a shown value.
        const KnobSpec knob = makeKnob(c.format, 0, c.shown, c.shown + 1.0, c.format == 10 ? threeLabels : nullptr);
        // Position 0 gives the minimum, which was set to the wanted value, so even odd values
        // arrive unchanged by the curve.
        EXPECT_EQ(text(knob, 0.0), c.expected) << "format " << c.format << " value " << c.shown;
        // A negative shown value means that none is given, so negative cases can't take the second
        // path.
        if (c.shown >= 0.0)
        {
            // At position 0.7 the knob's own value is 0.7 higher than the expected one. The text
            // matches only if the shown value replaces it: 500 must not turn into 500.7.
            EXPECT_EQ(text(knob, 0.7, c.shown), c.expected) << "format " << c.format << " shown " << c.shown;
        }
    }
}

// Runs catalogue knobs from position to text, so a wrong range, curve or format in a record shows
// up as a wrong text.
TEST(FormatKnob, PrintsThePhysicalValueWhenShownIsNegative)
{
    struct Case
    {
        const velt::ModuleSpec& (*module)();
        int knob;
        double normalised;
        const char* expected;
    };
    // Some traced: 5/11 is step 5 of the sync range 0 to 11, which is 1/4; the vowel knob at 0.125
    // stands at 0.125 * 4 = 0.5, halfway from A to E; the octave knob at 0 is at its minimum of
    // -3.
    const Case cases[] = {
        { velt::drippleSpec, 0, 0.6989700043360187, "500 ms" },
        { velt::drippleSpec, 0, 1.0, "2.00 s" },
        { velt::sogbottomSpec, 0, 0.6, "1.26 kHz" },
        { velt::slurridgeSpec, 0, 0.7, "2.52 kHz" },
        { velt::twangerySpec, 4, 0.5654, "2.00 s" },
        { velt::slumpworksSpec, 0, 0.0316227766016838, "10 ms" },
        { velt::slumpworksSpec, 1, 0.173205080756888, "300 ms" },
        { velt::slumpworksSpec, 4, 0.5, "+0%" },
        { velt::sprockleSpec, 0, 0.0666666666666667, "1" },
        { velt::sprockleSpec, 0, 1.0, "11" },
        { velt::stairpotSpec, 4, 0.6, "1/16" },
        { velt::sogbottomSpec, 4, 1.0, "24" },
        { velt::ticklebackSpec, 1, 0.606, "2.00 Hz" },
        { velt::ticklebackSpec, 2, 5.0 / 11.0, "1/4" },
        { velt::grubwellSpec, 2, 0.5, "+0 oct" },
        { velt::grubwellSpec, 2, 0.0, "-3 oct" },
        { velt::grubwellSpec, 4, 0.0, "1" },
        { velt::grubwellSpec, 5, 0.55, "+15 ct" },
        { velt::gobmouthSpec, 0, 0.125, "A-E 50%" },
        { velt::gobmouthSpec, 1, 0.5, "100%" },
        { velt::sootbinSpec, 2, 0.0, "-24 st" },
        { velt::kettlebaneSpec, 0, 0.25, "+9.0 dB" },
        { velt::combwallopSpec, 1, 0.8, "+60%" },
        { velt::ticklebackSpec, 5, 0.25, "90 deg" },
        // Out-of-range positions are clamped.
        { velt::drippleSpec, 0, -3.0, "20 ms" },
        { velt::mothpaneSpec, 0, 2.0, "Growl" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(knobOf(c.module, c.knob), c.normalised), c.expected) << c.module().name << " knob " << c.knob;
}

TEST(FormatKnob, LabelKnobWithoutLabelsPrintsQuestionMark)
{
    // A label format with a null table must not read through it. Both ways to an index are tried:
    // from the position here, and from a shown value on the next line.
    EXPECT_EQ(text(makeKnob(10, 3, 0, 3), 0.5), "?");
    EXPECT_EQ(text(makeKnob(10, 3, 0, 3), 0.0, 2.0), "?");
}

// A shown value doesn't pass through the knob's range, so the formatter itself has to keep the
// index inside the table.
TEST(FormatKnob, LabelIndexOutsideTheTableTakesTheNearerEnd)
{
    const KnobSpec& table = knobOf(velt::mothpaneSpec, 0);
    EXPECT_EQ(text(table, 0.0, 99.0), "Growl");
    EXPECT_EQ(text(table, 0.0, 8.0), "Growl");
    // The fraction is dropped, giving 7, the last index. The 8.0 above is the first value past the
    // end.
    EXPECT_EQ(text(table, 0.0, 7.999), "Growl");
    // This and infinity don't fit an int, and converting them is undefined in C++, so the limit
    // must be applied while the value is still a double.
    EXPECT_EQ(text(table, 0.0, 1e300), "Growl");
    EXPECT_EQ(text(table, 0.0, infinity), "Growl");
    EXPECT_EQ(text(table, 0.0, -5.0), "Glass"); // a negative shown value prints the knob's own position
    EXPECT_EQ(text(table, 0.0, notANumber), "Glass");
}

// Tries 17 formats, 5 curves and 16 by 16 values, 21760 calls in all. What the text says doesn't
// matter here, only that it ends inside the given size and nothing is written behind it.
TEST(FormatKnob, AnyValueOrCodeLeavesATerminatedTextInsideTheBuffer)
{
    // Chosen around the limits of integer conversion: 4294967296 is 2^32, and the two values
    // ending in .5 lie just outside the range of a 32-bit int. Negative zero and 1e-300 test signs
    // and tiny numbers.
    const double values[] = { notANumber, infinity, -infinity, 1e300, -1e300, 4294967296.0, -4294967296.0, 2147483647.5,
                              -2147483648.5, -1.0, -0.0, 0.0, 0.5, 1.0, 3.999999, 1e-300 };
    static const char* const labels[] = { "Free", "Note" };
    // Goes two codes beyond the known formats 0 to 12 on either side; the curves include 4, which
    // is unknown.
    for (int32_t format = -2; format <= 14; ++format)
        for (int curve = 0; curve <= 4; ++curve)
            for (const double normalised : values)
                for (const double shown : values)
                {
                    // The exponential curve needs a minimum above 0, so it gets 1.0, equal to its
                    // maximum: a range without width, which must be survived too.
                    const KnobSpec knob = makeKnob(format, curve, curve == 1 ? 1.0 : 0.0, 1.0,
                                                   format == 10 ? labels : nullptr);
                    // Larger than the 64 bytes passed on below, so the last 16 act as a guard
                    // area.
                    char buffer[80];
                    std::memset(buffer, 'x', sizeof buffer);
                    velt::formatKnob(knob, normalised, buffer, 64, shown);
                    // Stops at the first failure, since one fault would otherwise be reported
                    // thousands of times.
                    ASSERT_LT(strnlen(buffer, 64), 64u) << "format " << format;
                    for (size_t i = 64; i < sizeof buffer; ++i)
                        ASSERT_EQ(buffer[i], 'x') << "format " << format << " wrote past its size";
                }
}

TEST(FormatKnob, CutsLongTextsToTheGivenSize)
{
    const KnobSpec& cutoff = knobOf(velt::sogbottomSpec, 0);
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    // The full text is 1.26 kHz. A size of 5 leaves room for four characters and the terminator,
    // so the size counts the terminator.
    velt::formatKnob(cutoff, 0.6, buffer, 5, -1.0);
    EXPECT_STREQ(buffer, "1.26");
    EXPECT_EQ(buffer[5], 'x');

    // Refilled before each call, as the checks for untouched bytes would otherwise see what the
    // last call left.
    std::memset(buffer, 'x', sizeof buffer);
    velt::formatKnob(cutoff, 0.6, buffer, 1, -1.0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 'x');

    std::memset(buffer, 'x', sizeof buffer);
    // With size 0 there is no room even for a terminator, so the first byte must stay as it was.
    velt::formatKnob(cutoff, 0.6, buffer, 0, -1.0);
    EXPECT_EQ(buffer[0], 'x');

    velt::formatKnob(cutoff, 0.6, nullptr, 64, -1.0); // nothing to write into: no crash
}

TEST(FormatKnob, UnknownFormatEmptiesTheBuffer)
{
    // Starts with old text, so a formatter that simply returned on an unknown format would leave
    // it behind and fail.
    char buffer[8] = "stale";
    velt::formatKnob(makeKnob(13, 0, 0, 1), 0.5, buffer, sizeof buffer, -1.0);
    EXPECT_STREQ(buffer, "");
}

using murktest::CommaLocale;

TEST(FormatKnob, DecimalPointIsAFullStopInAnyLocale)
{
    // A named variable, so that it lives until the end of the test; a temporary would be destroyed
    // before the texts are made.
    CommaLocale locale;
    // Without a comma locale the checks would pass and prove nothing, so the test is reported as
    // skipped.
    if (! CommaLocale::active())
        GTEST_SKIP() << "no locale with a decimal comma is available";
    // Together the five knobs reach the formats that print decimals: kilohertz, decibels, low
    // hertz, seconds and short milliseconds.
    EXPECT_EQ(text(knobOf(velt::sogbottomSpec, 0), 0.6), "1.26 kHz");
    EXPECT_EQ(text(knobOf(velt::kettlebaneSpec, 0), 0.25), "+9.0 dB");
    EXPECT_EQ(text(knobOf(velt::ticklebackSpec, 1), 0.606), "2.00 Hz");
    EXPECT_EQ(text(knobOf(velt::drippleSpec, 0), 1.0), "2.00 s");
    EXPECT_EQ(text(knobOf(velt::slumpworksSpec, 0), 0.01), "1.0 ms");
}

// ---------------------------------------------------------------------------------------------
// Shown values of the two Tone knobs

TEST(KnobShown, ToneKnobsShowTheRealHalfPowerFrequency)
{
    const velt::ModuleSpec& kettle = velt::kettlebaneSpec();
    const velt::ModuleSpec& chorus = velt::wobblejarSpec();
    // Follows the path of a displayed value: knobShown works out the number, and text prints it
    // instead of the physical value because it is not negative.
    const auto shownText = [](const velt::ModuleSpec& m, int knob, double x, double rate) {
        return text(m.knobs[knob], x, velt::knobShown(m, knob, x, rate));
    };
    for (const double rate : { 48000.0, 0.0, -44100.0 }) // no sample rate: taken as 48000
    {
        // The knob is set to 20 kHz here, but the filter's real half-power point is far lower, and
        // that is what the user sees.
        EXPECT_EQ(shownText(kettle, 2, 1.0, rate), "10.89 kHz");
        EXPECT_EQ(shownText(kettle, 2, 0.0, rate), "799 Hz");
        EXPECT_EQ(shownText(chorus, 3, 0.7, rate), "9.05 kHz");
        EXPECT_EQ(shownText(chorus, 3, 1.0, rate), "20.00 kHz");
    }
    EXPECT_NEAR(velt::knobShown(kettle, 2, 1.0, 48000.0), 10887.39, 0.01);
    EXPECT_NEAR(velt::knobShown(chorus, 3, 0.7, 48000.0), 9053.17, 0.01);

    // The chorus's Tone reaches its maximum only from about 13.1 kHz: at 9.4 kHz it still shows 10.91 kHz.
    const KnobSpec& tone = chorus.knobs[3];
    // knobNormalised turns a setting in hertz into the position that knobShown expects.
    EXPECT_EQ(shownText(chorus, 3, velt::knobNormalised(tone, 9400.0), 48000.0), "10.91 kHz");
    EXPECT_EQ(shownText(chorus, 3, velt::knobNormalised(tone, 13000.0), 48000.0), "19.52 kHz");
    EXPECT_EQ(velt::knobShown(chorus, 3, velt::knobNormalised(tone, 13200.0), 48000.0), 20000.0);
    // Once the response at Nyquist stays above one half the result is half the rate, capped at the maximum.
    EXPECT_EQ(velt::knobShown(chorus, 3, velt::knobNormalised(tone, 14000.0), 48000.0), 20000.0);
    // Half of 30000 is 15000, below the knob's maximum of 20000, so here the rate sets the limit
    // and not the knob.
    EXPECT_EQ(velt::knobShown(chorus, 3, 1.0, 30000.0), 15000.0);
}

TEST(KnobShown, RisesWithTheKnobAndStaysInRange)
{
    // Holds addresses of the shared records, not copies, because knobShown treats only the
    // catalogue's own records as Tone knobs.
    for (const auto& [module, knob] : { std::pair { &velt::kettlebaneSpec(), 2 }, std::pair { &velt::wobblejarSpec(), 3 } })
        for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            // Reset for each module and rate, since the values only need to rise within one sweep.
            // Starting at 0 also rules out a negative first value, which formatKnob would take as
            // no shown value.
            double previous = 0.0;
            for (int i = 0; i <= 100; ++i)
            {
                const double shown = velt::knobShown(*module, knob, i / 100.0, rate);
                // Equal neighbours are allowed: near the top the value stays flat once it reaches
                // the maximum or half the sample rate.
                EXPECT_GE(shown, previous) << module->name << " at " << rate;
                EXPECT_LE(shown, module->knobs[knob].max);
                EXPECT_LE(shown, rate / 2.0);
                previous = shown;
            }
        }
}

TEST(KnobShown, EveryOtherKnobShowsItsPhysicalValue)
{
    const velt::ModuleSpec& kettle = velt::kettlebaneSpec();
    const velt::ModuleSpec& chorus = velt::wobblejarSpec();
    const velt::ModuleSpec& ladder = velt::sogbottomSpec();
    // Includes -1 and 2, so both functions must clamp a position in the same way.
    for (const double x : { -1.0, 0.0, 0.3, 0.6, 1.0, 2.0 })
    {
        // Covers unused slots as well. They are plain knobs from 0 to 1 and give their physical
        // value like the rest.
        for (int j = 0; j < velt::maxKnobs; ++j)
        {
            // Knob 2 here and knob 3 of the chorus are the two Tone knobs, left out because their
            // shown value differs on purpose.
            if (j != 2)
            {
                EXPECT_EQ(velt::knobShown(kettle, j, x, 48000.0), velt::knobPhysical(kettle.knobs[j], x));
            }
            if (j != 3)
            {
                EXPECT_EQ(velt::knobShown(chorus, j, x, 48000.0), velt::knobPhysical(chorus.knobs[j], x));
            }
            EXPECT_EQ(velt::knobShown(ladder, j, x, 48000.0), velt::knobPhysical(ladder.knobs[j], x));
        }
    }
    // A copy of a Tone knob's record is not the module: it shows the plain value.
    const velt::ModuleSpec copy = kettle;
    // The shared record gives about 10887 at this position, while the copy gives the plain 20000:
    // the module is recognised by its address, not by its contents.
    EXPECT_EQ(velt::knobShown(copy, 2, 1.0, 48000.0), 20000.0);
}

TEST(KnobShown, ClampsPositionsAndIgnoresKnobsOutsideThePlate)
{
    const velt::ModuleSpec& kettle = velt::kettlebaneSpec();
    EXPECT_EQ(velt::knobShown(kettle, 2, -0.5, 48000.0), velt::knobShown(kettle, 2, 0.0, 48000.0));
    EXPECT_EQ(velt::knobShown(kettle, 2, 3.0, 48000.0), velt::knobShown(kettle, 2, 1.0, 48000.0));
    // NaN counts as position 0, as in knobPhysical, and on the next line a NaN rate counts as
    // 48000, like a rate of 0 or less.
    EXPECT_EQ(velt::knobShown(kettle, 2, notANumber, 48000.0), velt::knobShown(kettle, 2, 0.0, 48000.0));
    EXPECT_EQ(velt::knobShown(kettle, 2, 1.0, notANumber), velt::knobShown(kettle, 2, 1.0, 48000.0));
    // An index before the first slot or past the last gives 0 without touching the array. The
    // unused slots 4 to 7 of this module are still inside it and don't fall under this rule.
    EXPECT_EQ(velt::knobShown(kettle, -1, 0.5, 48000.0), 0.0);
    EXPECT_EQ(velt::knobShown(kettle, 8, 0.5, 48000.0), 0.0);
}

/*
 * Checks the module catalogue and the slot and sequencer tables against values written out by hand
 * here. The array of expected modules is the spine: the lookup test, the record rules and the list
 * of knob defaults all walk it, so its rows must agree with the totals and per-family counts
 * asserted further down. Records are compared by address as well as by content, because the
 * catalogue hands out one shared record for each module. The later tests cover parallel tables
 * whose entries belong together by index, such as labels beside beats or ratios.
 */
#include "engine/specs/ModuleSpecs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

using velt::KnobSpec;
using velt::ModuleSpec;

namespace
{
using Accessor = const ModuleSpec& (*)();

// One expected module. A new module needs a row here, a higher total and family count in the
// lookup test, and one default case for each of its knobs, or those tests fail.
struct Entry
{
    // Families count from 0 but types count from 1 within their family, so { 0, 1 } is the first
    // source and type 0 finds no module.
    int family;
    int type;
    // Kept as a function pointer so that a row can be matched with a default case by comparing
    // accessors, and so that calling it twice can show that both calls give the same record.
    Accessor accessor;
    // The code need not match the accessor's name: kettlebaneSpec carries MALLARDENT and
    // stairpotSpec carries STOOPHOP. Take this text from the record, not from the function.
    const char* code;
    const char* name;
    // Used knobs only. The record holds maxKnobs slots, and those from this count upwards must
    // keep their unused defaults.
    int knobCount;
};

// Rows are grouped by family with types rising from 1, giving 5, 2, 4, 4 and 3 modules, 18 in all.
// The order of rows matters only to perModule, which counts default cases by row index.
const Entry catalogue[] = {
    { 0, 1, velt::grubwellSpec, "GRUBWELL", "Saw Pit", 8 },
    { 0, 2, velt::mothpaneSpec, "MOTHPANE", "Glass Table", 8 },
    { 0, 3, velt::sprockleSpec, "SPROCKLE", "Two-Cog", 7 },
    { 0, 4, velt::twangerySpec, "TWANGERY", "Wire Pit", 7 },
    { 0, 5, velt::sootbinSpec, "SOOTBIN", "Hiss Box", 5 },
    { 1, 1, velt::kettlebaneSpec, "MALLARDENT", "Kettle Drive", 4 },
    { 1, 2, velt::creasemongerSpec, "CREASEMONGER", "Folder", 4 },
    { 2, 1, velt::slurridgeSpec, "SLURRIDGE", "Slop Valve", 5 },
    { 2, 2, velt::sogbottomSpec, "SOGBOTTOM", "Ladder", 5 },
    { 2, 3, velt::gobmouthSpec, "GOBMOUTH", "Vowel Throat", 4 },
    { 2, 4, velt::combwallopSpec, "COMBWALLOP", "Comb", 5 },
    { 3, 1, velt::ticklebackSpec, "TICKLEBACK", "Swing Arm", 6 },
    { 3, 2, velt::slumpworksSpec, "EIDERSAG", "Sag Envelope", 5 },
    { 3, 3, velt::dicemoldSpec, "DICEMOLD", "Wobble Box", 4 },
    { 3, 4, velt::stairpotSpec, "STOOPHOP", "Four Step", 6 },
    { 4, 1, velt::wobblejarSpec, "PADDLEWAKE", "Tin Chorus", 5 },
    { 4, 2, velt::drippleSpec, "DRIPPLE", "Drip Delay", 6 },
    { 4, 3, velt::cavepuddingSpec, "CAVEPUDDING", "Cave", 4 },
};

// The label tables and their sizes, to check each label knob's range against its table.
struct LabelTable
{
    // Compared as an address, never by its strings. A knob that points to a separate table with
    // equal texts would not be found.
    const char* const* labels;
    int count;
};
// std::size takes the length from the array type, so these tables must be visible as arrays of
// known size. A label table used by a knob but absent from this list fails the range check in the
// record rules test.
const LabelTable labelTables[] = {
    { velt::lfoShapeLabels, (int) std::size(velt::lfoShapeLabels) },
    { velt::retrigLabels, (int) std::size(velt::retrigLabels) },
    { velt::filterModeLabels, (int) std::size(velt::filterModeLabels) },
    { velt::slopeLabels, (int) std::size(velt::slopeLabels) },
    { velt::mothTableLabels, (int) std::size(velt::mothTableLabels) },
    { velt::mothWarpLabels, (int) std::size(velt::mothWarpLabels) },
    { velt::twangeryExciteLabels, (int) std::size(velt::twangeryExciteLabels) },
    { velt::sprockleRatioLabels, (int) std::size(velt::sprockleRatioLabels) },
    { velt::syncLabels, (int) std::size(velt::syncLabels) },
    { velt::stairRateLabels, (int) std::size(velt::stairRateLabels) },
};

// Finds a table's length from the pointer stored in a knob, which carries no length itself.
int labelCount(const char* const* labels)
{
    for (const auto& t : labelTables)
        if (t.labels == labels)
            return t.count;
    // An unlisted table gives -1, so the caller expects a maximum of -2. That can't hold for a
    // knob whose minimum is 0, and the missing row shows up as a failure instead of being skipped.
    return -1;
}

// Text of a knob at a position from 0 to 1. The last argument, -1.0, tells formatKnob that there
// is no separate shown value, so it prints the physical value that the position gives.
std::string shownText(const KnobSpec& k, double normalised)
{
    char buffer[64];
    velt::formatKnob(k, normalised, buffer, sizeof buffer, -1.0);
    return buffer;
}
} // namespace

// Looks up each row by family and type and compares the result with the accessor's record, then
// checks the counts that bound the type numbers.
TEST(ModuleCatalogue, LookupGivesEachModuleOfEachFamily)
{
    int total = 0;
    for (const auto& e : catalogue)
    {
        const ModuleSpec* spec = velt::moduleSpec(e.family, e.type);
        // This must be an assertion that stops the test, since the lines below read through the
        // pointer.
        ASSERT_NE(spec, nullptr) << e.code;
        // Same address, not just equal content. knobShown gives its special Tone values only for
        // the catalogue's own record, so a lookup that returned a copy would change what those
        // knobs display.
        EXPECT_EQ(spec, &e.accessor());
        // The family can be given as a plain int or as the enum, and both forms must reach the
        // same record.
        EXPECT_EQ(spec, velt::moduleSpec((velt::Family) e.family, e.type));
        EXPECT_EQ(&e.accessor(), &e.accessor()); // the same record every time
        EXPECT_EQ(spec->id, e.type);
        EXPECT_STREQ(spec->code, e.code);
        EXPECT_STREQ(spec->name, e.name);
        EXPECT_EQ(spec->knobCount, e.knobCount) << e.code;
        ++total;
    }
    EXPECT_EQ(total, 18);
    // Indexed by family, so it needs one number for each family. A sixth family would make the
    // loop read past the end until a number is added here.
    const int counts[] = { 5, 2, 4, 4, 3 };
    for (int f = 0; f < velt::familyCount; ++f)
        EXPECT_EQ(velt::moduleCount(f), counts[f]);
    // A family outside 0 to 4 has no modules rather than being an error, so a loop over its types
    // simply does not run.
    EXPECT_EQ(velt::moduleCount(-1), 0);
    EXPECT_EQ(velt::moduleCount(5), 0);
}

// An unknown family or type must give null, without reading outside the tables.
TEST(ModuleCatalogue, LookupOfNoModuleGivesNull)
{
    // The pairs sit on the edges: type 0, one past each family's last type (6 for five sources, 3
    // for two shapers), and families -1 and 5. The huge values would catch an index that is
    // computed before it is checked. The smallest int is written as -2147483647 - 1 because
    // 2147483648 does not fit an int literal.
    const int cases[][2] = { { 0, 0 }, { 1, 0 }, { 4, 0 }, { 0, -1 }, { 2, -7 }, { 0, 6 }, { 1, 3 },
                             { 2, 5 }, { 3, 5 }, { 4, 4 }, { 4, 31 }, { -1, 1 }, { 5, 1 }, { 99, 1 },
                             { 0, 1 << 30 }, { -2147483647 - 1, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ(velt::moduleSpec(c[0], c[1]), nullptr) << c[0] << ", " << c[1];
    // The same edges through the enum: effects end at type 3, while shaper 2 is the last valid one
    // and must still be found.
    EXPECT_EQ(velt::moduleSpec(velt::familyEffects, 4), nullptr);
    EXPECT_EQ(velt::moduleSpec(velt::familyShapers, 2), &velt::creasemongerSpec());
}

// Rules that hold for any module, so a new one is checked as soon as it has a row in the
// catalogue. Used knobs and unused slots follow different rules.
TEST(ModuleCatalogue, EveryKnobKeepsTheRecordRules)
{
    // These live outside the loop, so codes and names must be unique over all families and not
    // only within one.
    std::set<std::string> codes, names;
    for (const auto& e : catalogue)
    {
        const ModuleSpec& m = e.accessor();
        EXPECT_TRUE(codes.insert(m.code).second) << m.code;
        EXPECT_TRUE(names.insert(m.name).second) << m.name;
        // Codes are made of capital letters alone: a digit, space or underscore fails. The cast is
        // needed because isupper is undefined for a negative char value.
        for (const char* c = m.code; *c != 0; ++c)
            EXPECT_TRUE(std::isupper((unsigned char) *c)) << m.code;
        EXPECT_GT(std::strlen(m.blurb), 0u) << m.code;
        ASSERT_GE(m.knobCount, 0);
        // The count splits the slots into used and unused below, so a count outside 0 to maxKnobs
        // stops the test here.
        ASSERT_LE(m.knobCount, velt::maxKnobs);

        // Started afresh for each module: two modules may both have a knob called Mix, but one
        // module may not have two.
        std::set<std::string> knobNames;
        // Runs over all slots, past the used ones, so that leftovers behind the last knob are
        // noticed too.
        for (int j = 0; j < velt::maxKnobs; ++j)
        {
            const KnobSpec& k = m.knobs[j];
            SCOPED_TRACE(std::string(m.name) + " knob " + std::to_string(j));
            // An unused slot must still be a harmless record: a linear knob from 0 to 1 without
            // labels, and with name and tip pointing to real, empty strings. Code that walks all
            // maxKnobs slots can then read it without a special case.
            if (j >= m.knobCount)
            {
                EXPECT_STREQ(k.name, "");
                EXPECT_STREQ(k.tip, "");
                EXPECT_EQ(k.format, 0);
                EXPECT_EQ(k.curve, 0);
                EXPECT_EQ(k.min, 0.0);
                EXPECT_EQ(k.max, 1.0);
                EXPECT_EQ(k.def, 0.0);
                EXPECT_EQ(k.labels, nullptr);
                continue;
            }
            EXPECT_GT(std::strlen(k.name), 0u);
            EXPECT_TRUE(knobNames.insert(k.name).second);
            EXPECT_GT(std::strlen(k.tip), 0u);
            // Formats 0 to 12 and curves 0 to 3 are the known codes. Outside them formatKnob
            // leaves an empty text and knobPhysical gives just the minimum, so a wrong code here
            // would make a dead knob.
            EXPECT_GE(k.format, 0);
            EXPECT_LE(k.format, 12);
            EXPECT_GE(k.curve, 0);
            EXPECT_LE(k.curve, 3);
            // Strictly less, because the inverse curve divides by the span or by the logarithm of
            // the ratio, and both are zero when the ends are equal.
            EXPECT_LT(k.min, k.max);
            // The default is a position on the knob, not a physical value. A default written in
            // hertz or percent by mistake, such as 50, fails here.
            EXPECT_GE(k.def, 0.0);
            EXPECT_LE(k.def, 1.0);
            // This curve is min * (max / min)^x, which has no meaning for a minimum of 0. A time
            // knob that must reach 0 ms uses the squared curve instead.
            if (k.curve == velt::knobCurve::exponential)
            {
                EXPECT_GT(k.min, 0.0);
            }
            // Steps are whole numbers and are cast to int to index tables, so both ends must be
            // whole as well.
            if (k.curve == velt::knobCurve::stepped)
            {
                EXPECT_EQ(k.min, std::round(k.min));
                EXPECT_EQ(k.max, std::round(k.max));
            }
            // Checked in both directions: a label knob without a table would print a question
            // mark, and a table on a knob of another format would never be used.
            EXPECT_EQ(k.format == velt::knobFormat::label, k.labels != nullptr);
            if (k.labels != nullptr)
            {
                EXPECT_EQ(k.curve, velt::knobCurve::stepped);
                EXPECT_EQ(k.min, 0.0);
                // The physical value is the label's index, so a table of 16 labels needs a range
                // of 0 to 15. A larger maximum would point past the table and a smaller one would
                // leave labels out of reach.
                EXPECT_EQ(k.max, labelCount(k.labels) - 1.0);
            }
        }
    }
}

// The default of every used knob, and the physical value or label it gives (to the precision listed).
TEST(ModuleCatalogue, DefaultsGiveTheListedValues)
{
    // One knob and its expected default. A case uses one of three checks: text if it is set,
    // otherwise label if it is set, otherwise the physical value with its tolerance.
    struct Case
    {
        Accessor module;
        int knob;
        const char* text;  // expected text, for a knob whose default is best told by its text
        const char* label; // expected label, for a label knob
        // Ignored when text or label is set, and written as 0.0 there.
        double physical;
        // Follows the precision of the listed number: 1999.9 allows 0.05, while 2.002 allows
        // 0.0005. Whole numbers allow 0.5.
        double tolerance;
    };
    // The numbers are physical values after the curve, not positions. A knob from 20 to 20000 Hz
    // on the exponential curve gives 20 * 1000^0.6 = 1261.9 at position 0.6.
    const Case cases[] = {
    { &velt::grubwellSpec, 0, nullptr, nullptr, 0.0, 0.5 },
    { &velt::grubwellSpec, 1, nullptr, nullptr, 50.0, 0.5 },
    { &velt::grubwellSpec, 2, nullptr, nullptr, 0.0, 0.5 },
    { &velt::grubwellSpec, 3, nullptr, nullptr, 0.0, 0.5 },
    { &velt::grubwellSpec, 4, nullptr, nullptr, 1.0, 0.5 },
    { &velt::grubwellSpec, 5, nullptr, nullptr, 15.13, 0.005 },
    { &velt::grubwellSpec, 6, nullptr, nullptr, 0.0, 0.5 },
    { &velt::grubwellSpec, 7, nullptr, nullptr, 80.0, 0.5 },
    { &velt::mothpaneSpec, 0, nullptr, "Glass", 0.0, 0.0 },
    { &velt::mothpaneSpec, 1, nullptr, nullptr, 0.0, 0.5 },
    { &velt::mothpaneSpec, 2, nullptr, "Bend", 0.0, 0.0 },
    { &velt::mothpaneSpec, 3, nullptr, nullptr, 0.0, 0.5 },
    { &velt::mothpaneSpec, 4, nullptr, nullptr, 0.0, 0.5 },
    { &velt::mothpaneSpec, 5, nullptr, nullptr, 0.0, 0.5 },
    { &velt::mothpaneSpec, 6, nullptr, nullptr, 1.0, 0.5 },
    { &velt::mothpaneSpec, 7, nullptr, nullptr, 80.0, 0.5 },
    { &velt::sprockleSpec, 0, nullptr, "1", 0.0, 0.0 },
    { &velt::sprockleSpec, 1, nullptr, nullptr, 30.0, 0.5 },
    { &velt::sprockleSpec, 2, nullptr, nullptr, 0.0, 0.5 },
    { &velt::sprockleSpec, 3, nullptr, nullptr, 10000.0, 0.5 },
    { &velt::sprockleSpec, 4, nullptr, nullptr, 0.0, 0.5 },
    { &velt::sprockleSpec, 5, nullptr, nullptr, 0.0, 0.5 },
    { &velt::sprockleSpec, 6, nullptr, nullptr, 80.0, 0.5 },
    { &velt::twangerySpec, 0, nullptr, "Pluck", 0.0, 0.0 },
    { &velt::twangerySpec, 1, nullptr, nullptr, 35.0, 0.5 },
    { &velt::twangerySpec, 2, nullptr, nullptr, 60.0, 0.5 },
    { &velt::twangerySpec, 3, nullptr, nullptr, 30.0, 0.5 },
    { &velt::twangerySpec, 4, nullptr, nullptr, 1999.9, 0.05 },
    { &velt::twangerySpec, 5, nullptr, nullptr, 0.0, 0.5 },
    { &velt::twangerySpec, 6, nullptr, nullptr, 80.0, 0.5 },
    { &velt::sootbinSpec, 0, nullptr, nullptr, 50.0, 0.5 },
    { &velt::sootbinSpec, 1, nullptr, nullptr, 0.0, 0.5 },
    { &velt::sootbinSpec, 2, nullptr, nullptr, 0.0, 0.5 },
    { &velt::sootbinSpec, 3, nullptr, nullptr, 0.0, 0.5 },
    { &velt::sootbinSpec, 4, nullptr, nullptr, 80.0, 0.5 },
    { &velt::kettlebaneSpec, 0, nullptr, nullptr, 9.0, 0.5 },
    { &velt::kettlebaneSpec, 1, nullptr, nullptr, 0.0, 0.5 },
    { &velt::kettlebaneSpec, 2, nullptr, nullptr, 20000.0, 0.5 },
    { &velt::kettlebaneSpec, 3, nullptr, nullptr, 100.0, 0.5 },
    { &velt::creasemongerSpec, 0, nullptr, nullptr, 35.0, 0.5 },
    { &velt::creasemongerSpec, 1, nullptr, nullptr, 0.0, 0.5 },
    { &velt::creasemongerSpec, 2, nullptr, nullptr, 50.0, 0.5 },
    { &velt::creasemongerSpec, 3, nullptr, nullptr, 100.0, 0.5 },
    { &velt::slurridgeSpec, 0, nullptr, nullptr, 2517.9, 0.05 },
    { &velt::slurridgeSpec, 1, nullptr, nullptr, 15.0, 0.5 },
    { &velt::slurridgeSpec, 2, nullptr, "LP", 0.0, 0.0 },
    { &velt::slurridgeSpec, 3, nullptr, nullptr, 50.0, 0.5 },
    { &velt::slurridgeSpec, 4, nullptr, nullptr, 0.0, 0.5 },
    { &velt::sogbottomSpec, 0, nullptr, nullptr, 1261.9, 0.05 },
    { &velt::sogbottomSpec, 1, nullptr, nullptr, 20.0, 0.5 },
    { &velt::sogbottomSpec, 2, nullptr, nullptr, 0.0, 0.5 },
    { &velt::sogbottomSpec, 3, nullptr, nullptr, 50.0, 0.5 },
    { &velt::sogbottomSpec, 4, nullptr, "24", 0.0, 0.0 },
    { &velt::gobmouthSpec, 0, "A", nullptr, 0.0, 0.0 },
    { &velt::gobmouthSpec, 1, nullptr, nullptr, 100.0, 0.5 },
    { &velt::gobmouthSpec, 2, nullptr, nullptr, 50.0, 0.5 },
    { &velt::gobmouthSpec, 3, nullptr, nullptr, 100.0, 0.5 },
    { &velt::combwallopSpec, 0, nullptr, nullptr, 0.0, 0.5 },
    { &velt::combwallopSpec, 1, nullptr, nullptr, 60.0, 0.5 },
    { &velt::combwallopSpec, 2, nullptr, nullptr, 30.0, 0.5 },
    { &velt::combwallopSpec, 3, nullptr, nullptr, 100.0, 0.5 },
    { &velt::combwallopSpec, 4, nullptr, nullptr, 100.0, 0.5 },
    { &velt::ticklebackSpec, 0, nullptr, "Sine", 0.0, 0.0 },
    { &velt::ticklebackSpec, 1, nullptr, nullptr, 2.002, 0.0005 },
    { &velt::ticklebackSpec, 2, nullptr, "Off", 0.0, 0.0 },
    { &velt::ticklebackSpec, 3, nullptr, "Note", 0.0, 0.0 },
    { &velt::ticklebackSpec, 4, nullptr, nullptr, 0.0, 0.5 },
    { &velt::ticklebackSpec, 5, nullptr, nullptr, 0.0, 0.5 },
    { &velt::slumpworksSpec, 0, nullptr, nullptr, 10.0, 0.5 },
    { &velt::slumpworksSpec, 1, nullptr, nullptr, 300.0, 0.5 },
    { &velt::slumpworksSpec, 2, nullptr, nullptr, 50.0, 0.5 },
    { &velt::slumpworksSpec, 3, nullptr, nullptr, 300.0, 0.5 },
    { &velt::slumpworksSpec, 4, nullptr, nullptr, 50.0, 0.5 },
    { &velt::dicemoldSpec, 0, nullptr, nullptr, 2.002, 0.0005 },
    { &velt::dicemoldSpec, 1, nullptr, nullptr, 50.0, 0.5 },
    { &velt::dicemoldSpec, 2, nullptr, "Off", 0.0, 0.0 },
    { &velt::dicemoldSpec, 3, nullptr, nullptr, 100.0, 0.5 },
    { &velt::stairpotSpec, 0, nullptr, nullptr, 100.0, 0.5 },
    { &velt::stairpotSpec, 1, nullptr, nullptr, 0.0, 0.5 },
    { &velt::stairpotSpec, 2, nullptr, nullptr, 50.0, 0.5 },
    { &velt::stairpotSpec, 3, nullptr, nullptr, -50.0, 0.5 },
    { &velt::stairpotSpec, 4, nullptr, "1/16", 0.0, 0.0 },
    { &velt::stairpotSpec, 5, nullptr, nullptr, 0.0, 0.5 },
    { &velt::wobblejarSpec, 0, nullptr, nullptr, 0.5, 0.05 },
    { &velt::wobblejarSpec, 1, nullptr, nullptr, 50.0, 0.5 },
    { &velt::wobblejarSpec, 2, nullptr, nullptr, 80.0, 0.5 },
    { &velt::wobblejarSpec, 3, nullptr, nullptr, 8141.8, 0.05 },
    { &velt::wobblejarSpec, 4, nullptr, nullptr, 35.0, 0.5 },
    { &velt::drippleSpec, 0, nullptr, nullptr, 500.0, 0.5 },
    { &velt::drippleSpec, 1, nullptr, "Off", 0.0, 0.0 },
    { &velt::drippleSpec, 2, nullptr, nullptr, 40.0, 0.5 },
    { &velt::drippleSpec, 3, nullptr, nullptr, 60.0, 0.5 },
    { &velt::drippleSpec, 4, nullptr, nullptr, 25.0, 0.5 },
    { &velt::drippleSpec, 5, nullptr, nullptr, 30.0, 0.5 },
    { &velt::cavepuddingSpec, 0, nullptr, nullptr, 50.0, 0.5 },
    { &velt::cavepuddingSpec, 1, nullptr, nullptr, 2000.0, 0.5 },
    { &velt::cavepuddingSpec, 2, nullptr, nullptr, 40.0, 0.5 },
    { &velt::cavepuddingSpec, 3, nullptr, nullptr, 25.0, 0.5 },
    };
    // One counter for each catalogue row, all starting at 0, to show at the end that no used knob
    // was left out of the cases.
    int perModule[std::size(catalogue)] = {};
    for (const auto& c : cases)
    {
        const ModuleSpec& m = c.module();
        const KnobSpec& k = m.knobs[c.knob];
        SCOPED_TRACE(std::string(m.name) + " " + k.name);
        // Unused slots have plausible defaults, such as a value of 0, so a case that named one
        // could pass without testing a knob.
        ASSERT_LT(c.knob, m.knobCount);
        const double v = velt::knobPhysical(k, k.def);
        // The vowel knob takes the first branch: its value runs between vowels, and the text says
        // more than the number. In the label branch the stepped value is already whole, so the
        // cast only changes its type to an index.
        if (c.text != nullptr)
            EXPECT_EQ(shownText(k, k.def), c.text);
        else if (c.label != nullptr)
            EXPECT_STREQ(k.labels[(int) v], c.label);
        else
            EXPECT_NEAR(v, c.physical, c.tolerance);
        // Finds the case's row by its accessor. The rows have distinct accessors, so one case
        // raises one counter.
        for (size_t i = 0; i < std::size(catalogue); ++i)
            if (catalogue[i].accessor == c.module)
                ++perModule[i];
    }
    // Every used knob is listed once.
    for (size_t i = 0; i < std::size(catalogue); ++i)
        EXPECT_EQ(perModule[i], catalogue[i].knobCount) << catalogue[i].code;
}

// Carries defaults right through to the printed text, where units and rounding come in.
TEST(ModuleCatalogue, DefaultTextsOfTheListedExamples)
{
    EXPECT_EQ(shownText(velt::sogbottomSpec().knobs[0], velt::sogbottomSpec().knobs[0].def), "1.26 kHz");
    // The default is 1999.9 ms, not an even two seconds. From 1000 ms the text changes to seconds
    // with two decimals, so 1.9999 prints as 2.00.
    EXPECT_EQ(shownText(velt::twangerySpec().knobs[4], velt::twangerySpec().knobs[4].def), "2.00 s");
    EXPECT_EQ(shownText(velt::drippleSpec().knobs[0], velt::drippleSpec().knobs[0].def), "500 ms");
    EXPECT_EQ(shownText(velt::sprockleSpec().knobs[0], velt::sprockleSpec().knobs[0].def), "1");
    // Follows the path from default position to step to ratio. The label alone would not show that
    // the step also picks the right entry of the separate ratio table.
    EXPECT_EQ(velt::sprockleRatios[(int) velt::knobPhysical(velt::sprockleSpec().knobs[0], velt::sprockleSpec().knobs[0].def)], 1.0);
    EXPECT_EQ(shownText(velt::stairpotSpec().knobs[4], velt::stairpotSpec().knobs[4].def), "1/16");
    EXPECT_EQ(shownText(velt::sogbottomSpec().knobs[4], velt::sogbottomSpec().knobs[4].def), "24");
    // The Saw Pit's Width stays inside 5..95 for any position.
    const KnobSpec& width = velt::grubwellSpec().knobs[1];
    // Positions are clamped before the curve is applied: -1 counts as 0 and 2 counts as 1. The
    // ends come out exact, so no tolerance is needed.
    EXPECT_EQ(velt::knobPhysical(width, -1.0), 5.0);
    EXPECT_EQ(velt::knobPhysical(width, 2.0), 95.0);
}

// These texts are compared letter by letter, so a change of wording in a record must be made here
// too.
TEST(ModuleCatalogue, TextsAreTheProductsOwn)
{
    EXPECT_STREQ(velt::grubwellSpec().blurb, "Saws dug out of the ground by hand. Thick, warm, slightly unwell.");
    EXPECT_STREQ(velt::sootbinSpec().blurb, "Contents may settle. Breath, wind, vinyl and the yimble snoring.");
    // Adjacent literals join with nothing between them, so the space at the end of each piece but
    // the last is part of the expected text.
    EXPECT_STREQ(velt::creasemongerSpec().knobs[0].tip,
                 "How hard the signal is pushed into the folds: each turn adds a new set of harmonics. It changes "
                 "the sound, not the level. Folding starts at the first turn: about 75% up for a sound peaking at "
                 "-18 dBFS, 38% at -9, 12% at -3.");
    EXPECT_STREQ(velt::combwallopSpec().knobs[0].tip,
                 "Where the teeth ring, in semitones from the note played (from C4 when Key is 0).");
    EXPECT_STREQ(velt::cavepuddingSpec().knobs[3].name, "Mix");
    EXPECT_STREQ(velt::stairpotSpec().knobs[2].tip, "The third step's value. Mind it.");
}

// Pins the order of the slots and the family each one accepts.
TEST(SlotTables, SlotsAndTheirFamilies)
{
    const char* const names[] = { "Source 1", "Source 2", "Source 3", "Shaper", "Filter 1", "Filter 2",
                                  "Mod 1",    "Mod 2",    "Mod 3",    "FX 1",   "FX 2",     "FX 3" };
    // Index by index beside the names: three sources, one shaper, two filters, three modulators
    // and three effects make 12.
    const int families[] = { 0, 0, 0, 1, 2, 2, 3, 3, 3, 4, 4, 4 };
    // Stops the build if either table gains or loses a slot, so the two lists above must be
    // changed along with it.
    static_assert(std::size(velt::slotNames) == 12 && std::size(velt::slotFamily) == 12);
    for (int s = 0; s < velt::slotCount; ++s)
    {
        EXPECT_STREQ(velt::slotNames[s], names[s]);
        EXPECT_EQ(velt::slotFamily[s], families[s]);
    }
    // Three fixed positions: a source inserted before any of them moves it to another index and
    // fails.
    EXPECT_STREQ(velt::modSourceNames[0], "None");
    EXPECT_STREQ(velt::modSourceNames[4], "Amp Env");
    EXPECT_STREQ(velt::modSourceNames[9], "Random");
}

TEST(SlotTables, SequencerTables)
{
    // Lengths in quarter-note beats. A triplet lasts two thirds of the plain note: 1/8T is 0.5 * 2
    // / 3 = 1/3 and 1/16T is 0.25 * 2 / 3 = 1/6.
    const double beats[] = { 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };
    const char* const rates[] = { "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32" };
    const char* const arps[] = { "Off", "Played", "Up", "Down", "Up-Down", "Random" };
    // One bound serves three tables. The arpeggio labels have nothing to do with the rates but
    // also number six here; if either list grows alone, this loop must be split.
    for (int i = 0; i < velt::seqRateCount; ++i)
    {
        // Thirds and sixths have no exact binary form, so this allows the last few bits to differ.
        EXPECT_DOUBLE_EQ(velt::seqRateBeats[i], beats[i]);
        EXPECT_STREQ(velt::seqRateLabels[i], rates[i]);
        EXPECT_STREQ(velt::seqArpLabels[i], arps[i]);
    }
}

// The Four Step module's rates repeat the sync list shifted by one: rate i is sync entry i + 1,
// since entry 0 is Off and a stepper has no such choice.
TEST(SlotTables, FourStepRatesAreTheSyncValuesWithoutOff)
{
    EXPECT_STREQ(velt::syncLabels[0], "Off");
    EXPECT_EQ(velt::syncBeats[0], 0.0);
    // Checked before the loop because this is what keeps the index i + 1 inside the sync tables.
    EXPECT_EQ(velt::syncCount, velt::stairRateCount + 1);
    for (int i = 0; i < velt::stairRateCount; ++i)
    {
        EXPECT_STREQ(velt::stairRateLabels[i], velt::syncLabels[i + 1]);
        EXPECT_EQ(velt::stairRateBeats[i], velt::syncBeats[i + 1]);
    }
    EXPECT_EQ(velt::syncBeats[1], 16.0);        // 4 bars
    EXPECT_EQ(velt::syncBeats[3], 4.0);         // 1 bar
    // Compared exactly, so the table must hold the same double as this division. A shortened
    // decimal such as 0.667 would fail.
    EXPECT_EQ(velt::syncBeats[9], 2.0 / 3.0);   // 1/4T
    EXPECT_EQ(velt::syncBeats[11], 1.0 / 6.0);  // 1/16T
    // Starts at 1: Off is the one entry with zero beats.
    for (int i = 1; i < velt::syncCount; ++i)
        EXPECT_GT(velt::syncBeats[i], 0.0);
}

TEST(SlotTables, RatioLabelsNameTheirRatios)
{
    for (int i = 0; i < velt::sprockleRatioCount; ++i)
        EXPECT_EQ(std::strtod(velt::sprockleRatioLabels[i], nullptr), velt::sprockleRatios[i]) << i;
    // Without these fixed values, labels and ratios could be changed together and still agree.
    EXPECT_EQ(velt::sprockleRatios[2], 1.41);
    EXPECT_EQ(velt::sprockleRatios[6], 2.76);
    EXPECT_EQ(velt::sprockleRatios[15], 11.0);
}

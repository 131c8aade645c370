// The shipped factory presets: the data (counts, names, categories, tags, ranges) and the sound of
// every one of them, played through the processor as a host would.

#include "../ProcessorFixture.h"
#include "support/Measure.h"
#include "engine/specs/ModuleSpecs.h"
#include "processor/factory/FactoryLibrary.h"
#include "processor/factory/PresetCommands.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

namespace
{
using velt::factory::Library;

// One row of the table that the data tests and the sound tests share. A row owns the next count
// programs after those of the rows before it, so its place in the table matters as much as its
// contents.
struct BatchFile
{
    // Labels failures and gives the sound test and its dump file their names; the entries
    // themselves are matched by batch.
    const char* file;
    const char* batch;
    int count;
    // Presets per category, adding up to count. It is compared as a whole map, so a category
    // missing here fails just as a wrong number does.
    std::map<juce::String, int> categories;
    // Makes the sound test run checkLargeRack on each preset of the file.
    bool large;
};

const std::vector<BatchFile>& shippedFiles()
{
    // Rows stand in program order. A new row or a changed count moves the first index of the rows
    // after it, and the totals 1380 and 35 written out in the tests below have to follow.
    static const std::vector<BatchFile> files = {
        { "000-waves.presets", "waves", 18,
          { { "Init", 1 }, { "Bass", 4 }, { "Pads", 4 }, { "Plucks", 3 }, { "Leads", 3 }, { "Bells and metal", 2 },
            { "Keys", 1 } }, false },
        { "001-presets-a.presets", "presets-a", 41,
          { { "Bass", 10 }, { "Leads", 9 }, { "Keys", 8 }, { "Plucks", 7 }, { "Sequences", 7 } }, false },
        { "002-presets-b.presets", "presets-b", 41,
          { { "Pads", 10 }, { "Textures and drones", 8 }, { "FX", 8 }, { "Percussion", 8 }, { "Bells and metal", 7 } },
          false },
        { "003-arps.presets", "arps", 50, { { "Arps", 50 } }, false },
        { "004-seqs.presets", "seqs", 50, { { "Sequences", 50 } }, false },
        { "005-bass.presets", "bass", 50, { { "Bass", 50 } }, false },
        { "006-pads.presets", "pads", 50, { { "Pads", 50 } }, false },
        { "007-leads.presets", "leads", 50, { { "Leads", 50 } }, false },
        { "008-keys.presets", "keys", 49, { { "Keys", 49 } }, false },
        { "009-plucks.presets", "plucks", 50, { { "Plucks", 50 } }, false },
        { "010-textures.presets", "textures", 50, { { "Textures and drones", 50 } }, false },
        { "011-fx.presets", "fx", 50, { { "FX", 50 } }, false },
        { "012-perc.presets", "perc", 50, { { "Percussion", 50 } }, false },
        { "013-bass-2.presets", "bass-2", 49, { { "Bass", 49 } }, false },
        { "014-pads-2.presets", "pads-2", 50, { { "Pads", 50 } }, false },
        { "015-bigrack.presets", "bigrack", 39,
          { { "Leads", 6 }, { "Textures and drones", 5 }, { "Bass", 5 }, { "FX", 5 }, { "Arps", 5 }, { "Keys", 5 },
            { "Pads", 4 }, { "Sequences", 4 } }, true },
        { "016-mad.presets", "mad", 50, { { "Mad", 50 } }, false },
        { "017-bigrack-2.presets", "bigrack-2", 39,
          { { "Pads", 6 }, { "Textures and drones", 6 }, { "Arps", 6 }, { "Leads", 5 }, { "Sequences", 5 }, { "Bass", 4 },
            { "FX", 4 }, { "Keys", 3 } }, true },
        { "018-bigrack-3.presets", "bigrack-3", 34,
          { { "Textures and drones", 8 }, { "Arps", 7 }, { "Sequences", 6 }, { "Bass", 5 }, { "Pads", 4 }, { "FX", 4 } },
          true },
        { "019-bigrack-4.presets", "bigrack-4", 40,
          { { "Leads", 9 }, { "Bass", 7 }, { "Plucks", 7 }, { "Keys", 6 }, { "Percussion", 6 }, { "Bells and metal", 5 } },
          true },
        { "020-bells.presets", "bells", 50, { { "Bells and metal", 50 } }, false },
        { "021-leads-2.presets", "leads-2", 50, { { "Leads", 50 } }, false },
        { "022-bigrack-5.presets", "bigrack-5", 38,
          { { "Pads", 9 }, { "Textures and drones", 8 }, { "FX", 6 }, { "Arps", 6 }, { "Sequences", 5 }, { "Leads", 3 },
            { "Keys", 1 } }, true },
        { "023-seqs-2.presets", "seqs-2", 34, { { "Sequences", 34 } }, false },
        { "024-arps-2.presets", "arps-2", 40, { { "Arps", 40 } }, false },
        { "025-textures-2.presets", "textures-2", 40, { { "Textures and drones", 40 } }, false },
        { "026-keys-2.presets", "keys-2", 27, { { "Keys", 27 } }, false },
        { "027-plucks-2.presets", "plucks-2", 30, { { "Plucks", 30 } }, false },
        { "028-perc-2.presets", "perc-2", 30, { { "Percussion", 30 } }, false },
        { "029-fx-2.presets", "fx-2", 30, { { "FX", 30 } }, false },
        { "030-bigrack-6.presets", "bigrack-6", 35,
          { { "Sequences", 6 }, { "Arps", 6 }, { "FX", 6 }, { "Textures and drones", 5 }, { "Bass", 5 }, { "Pads", 4 },
            { "Leads", 3 } }, true },
        { "031-bells-2.presets", "bells-2", 29, { { "Bells and metal", 29 } }, false },
        { "032-topup.presets", "topup", 19, { { "Bass", 10 }, { "Keys", 9 } }, false },
        { "033-hollis-v.presets", "hollis-v", 10,
          { { "Leads", 5 }, { "Bass", 2 }, { "Sequences", 2 }, { "Pads", 1 } }, false },
        { "034-dunmore.presets", "dunmore", 18,
          { { "Bass", 5 }, { "Leads", 4 }, { "Pads", 3 }, { "Textures and drones", 2 }, { "Arps", 1 },
            { "Bells and metal", 1 }, { "Plucks", 1 }, { "Keys", 1 } }, false },
    };
    return files;
}

// Program index of the first preset of file f.
int firstIndex(size_t f)
{
    // Adds up the counts of the rows before f: firstIndex(2) is 18 + 41 = 59. Passing the number
    // of rows is allowed and gives the total, one past the last program.
    int index = 0;
    for (size_t i = 0; i < f; ++i)
        index += shippedFiles()[i].count;
    return index;
}

juce::StringArray bodyLines(const Library::Entry& entry)
{
    // The body is read by its stated length. No quote characters are given to the splitter, so a
    // quotation mark in a description can't join two lines.
    juce::StringArray lines;
    lines.addTokens(juce::String::fromUTF8(entry.body, entry.bodyLength), "\n", "");
    return lines;
}

juce::StringArray tokensOf(const juce::String& line)
{
    // Cuts the comment first, then splits. The carriage return counts as a separator so that it
    // can't stick to the last token, and runs of blanks would leave empty tokens if they weren't
    // removed. A blank or comment line gives an empty array.
    juce::StringArray tokens;
    tokens.addTokens(line.upToFirstOccurrenceOf("#", false, false).trim(), " \t\r", "");
    tokens.removeEmptyStrings();
    return tokens;
}
} // namespace

// ------------------------------------------------------------------------------------------------
// The data.

TEST(ShippedPresets, CountsPerFileAndCategoryFollowTheTable)
{
    const auto& entries = Library::get().entries;
    // Fatal, because the loops below index entries up to 1379 from the table alone.
    ASSERT_EQ(entries.size(), 1380u);
    EXPECT_EQ(VeltspireProcessor::numFactoryPrograms(), 1380);
    ASSERT_EQ(shippedFiles().size(), 35u);
    for (size_t f = 0; f < shippedFiles().size(); ++f)
    {
        const BatchFile& file = shippedFiles()[f];
        // Tallies what the library holds in this row's index range. A preset that has slipped into
        // a neighbouring batch shows up in the batch check, and usually in the tally as well.
        std::map<juce::String, int> seen;
        for (int i = firstIndex(f); i < firstIndex(f) + file.count; ++i)
        {
            EXPECT_EQ(entries[(size_t) i].batch, file.batch) << file.file << " program " << i;
            ++seen[entries[(size_t) i].category];
        }
        EXPECT_EQ(seen, file.categories) << file.file;
    }
    // Ties the table's sum to the library's size; without it a wrong last count could leave
    // programs unchecked.
    EXPECT_EQ(firstIndex(35), 1380);
    EXPECT_EQ(entries[1379].batch, "dunmore");
}

TEST(ShippedPresets, InitIsFirstAndAloneAndNamesAreUnique)
{
    const auto& entries = Library::get().entries;
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].name, "Init");
    EXPECT_EQ(entries[0].category, "Init");
    // insert() reports false for a name already present, so the second holder of the name is the
    // one reported.
    std::set<juce::String> names;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_TRUE(names.insert(entries[i].name).second) << "name used twice: " << entries[i].name;
        EXPECT_FALSE(entries[i].name.isEmpty()) << i;
        if (i > 0)
        {
            EXPECT_NE(entries[i].category, "Init") << entries[i].name;
        }
        // Evocative names, never a numbered one.
        EXPECT_FALSE(entries[i].name.containsAnyOf("0123456789")) << entries[i].name;
    }
}

TEST(ShippedPresets, CategoriesAndTagsComeFromTheVocabulary)
{
    const Library& library = Library::get();
    EXPECT_EQ(library.vocabularyCategories.size(), 13);
    EXPECT_EQ(library.vocabularyTags.size(), 11);
    // Equality, not mere membership: a vocabulary category that the library doesn't list fails
    // too.
    EXPECT_EQ(library.categories, library.vocabularyCategories);
    for (const auto& e : library.entries)
    {
        EXPECT_TRUE(library.vocabularyCategories.contains(e.category)) << e.name << ": " << e.category;
        EXPECT_FALSE(e.tags.isEmpty()) << e.name;
        for (const auto& tag : e.tags)
            EXPECT_TRUE(library.vocabularyTags.contains(tag)) << e.name << ": " << tag;
        // A set drops repeats, so a smaller size than the tag list means that a tag was given
        // twice.
        std::set<juce::String> unique(e.tags.begin(), e.tags.end());
        EXPECT_EQ(unique.size(), (size_t) e.tags.size()) << e.name;
    }
}

TEST(ShippedPresets, ProducerBatchesCarryTheirProducer)
{
    const auto& entries = Library::get().entries;
    int hollis = 0, dunmore = 0, insDefaults = 0;
    for (const auto& e : entries)
    {
        // The batch decides, and both checks below are equalities: a producer preset without the
        // mark fails, and so does an ordinary preset with it.
        const bool producerBatch = e.batch == "hollis-v" || e.batch == "dunmore";
        EXPECT_EQ(e.isProducer, producerBatch) << e.name;
        EXPECT_EQ(e.tags.contains("PRODUCER"), producerBatch) << e.name;
        if (producerBatch)
        {
            // The tag has to come first in the list, not just be somewhere in it.
            EXPECT_EQ(e.tags[0], "PRODUCER") << e.name;
        }
        hollis += e.producer == "Hollis V" ? 1 : 0;
        dunmore += e.producer == "Dunmore" ? 1 : 0;
        insDefaults += e.insDefaults ? 1 : 0;
    }
    // These totals match the last two rows of the table, so a misspelt producer name lowers a
    // count and fails.
    EXPECT_EQ(hollis, 10);
    EXPECT_EQ(dunmore, 18);
    EXPECT_GE(insDefaults, 1);
}

TEST(ShippedPresets, RubberHammerIsShippedAsWritten)
{
    const auto& entries = Library::get().entries;
    // Program 150, the first one of the seqs batch: 18 + 41 + 41 + 50 come before it.
    const int first = firstIndex(4);
    // The name is checked first, so that a shifted library fails here and not as a long difference
    // between two unrelated bodies.
    ASSERT_EQ(entries[(size_t) first].name, "Rubber Hammer");
    const juce::String body = juce::String::fromUTF8(entries[(size_t) first].body, entries[(size_t) first].bodyLength);
    // Compared character by character, line order and final newline included. The pattern has nine
    // letters and nine pitches, and the seq line sets nine steps to match.
    EXPECT_EQ(body, "category: Sequences\n"
                    "tags: POLY SEQ DARK MOVING\n"
                    "batch: seqs\n"
                    "about: a bouncing mallet, nine steps with a limp swing; hold a key\n"
                    "put 0 sprockle\n"
                    "knob 0 0 2\n"
                    "knob 0 1 40\n"
                    "knob 0 3 350\n"
                    "put 4 slurridge\n"
                    "knob 4 0 3500\n"
                    "knob 4 1 12\n"
                    "put 9 blank\n"
                    "route 0 ampenv 4.0 0.3\n"
                    "param amp_a 1\n"
                    "param amp_d 400\n"
                    "param amp_s 0.0\n"
                    "param amp_r 200\n"
                    "pattern 0.5 0.45 annnnannn 0 5 7 5 12 0 3 7 10\n"
                    "seq 3 9 0\n"
                    "param output 2.1\n");
}

// Every knob line names a knob of the module in its slot and a value inside that knob's range,
// every stepped knob an integer; every other value lies inside its parameter's range; no number
// carries a plus sign; routes end on real knobs.
TEST(ShippedPresets, ValuesLieInsideTheirRanges)
{
    // Module type per slot before a body's first line, with slots 0, 4, 6 and 9 filled. A knob or
    // route line that comes before any put for its slot is judged against these.
    static const int defaultTypes[12] = { 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0 };
    // Supplies parameter ranges only; no preset is loaded into it.
    VeltspireProcessor processor;
    for (const auto& e : Library::get().entries)
    {
        // Copied afresh for each preset, so that one body's put lines don't carry over into the
        // next.
        int types[12];
        std::copy(std::begin(defaultTypes), std::end(defaultTypes), types);
        for (const auto& line : bodyLines(e))
        {
            const auto tokens = tokensOf(line);
            // Header lines such as category: or about: hold free text, which the number checks
            // below must not see.
            if (tokens.isEmpty() || tokens[0].endsWithChar(':'))
                continue;
            for (const auto& t : tokens)
                EXPECT_FALSE(t.startsWithChar('+')) << e.name << ": " << line;
            if (tokens[0] == "put" && tokens.size() == 3)
            {
                const int slot = tokens[1].getIntValue();
                // Empties the slot first, so blank, or a name from another family, leaves type 0.
                // The family has to match because type numbers are only meaningful within the
                // family of the slot.
                types[slot] = 0;
                for (const auto& m : velt::factory::moduleNames)
                    if (tokens[2] == m.name && m.family == velt::slotFamily[slot])
                        types[slot] = m.type;
            }
            else if (tokens[0] == "knob" && tokens.size() == 4)
            {
                const int slot = tokens[1].getIntValue(), k = tokens[2].getIntValue();
                // Uses the type left by the put lines read so far, which makes line order count: a
                // knob line before its put is checked against the wrong module.
                const velt::ModuleSpec* spec = velt::moduleSpec(velt::slotFamily[slot], types[slot]);
                // This check and the next are fatal because the lines after them dereference spec
                // and index its knobs. A failure here ends the test for the remaining presets too.
                ASSERT_NE(spec, nullptr) << e.name << ": " << line;
                ASSERT_LT(k, spec->knobCount) << e.name << ": " << line;
                const auto& knob = spec->knobs[k];
                const double v = tokens[3].getDoubleValue();
                EXPECT_GE(v, knob.min) << e.name << ": " << line;
                EXPECT_LE(v, knob.max) << e.name << ": " << line;
                if (knob.curve == velt::knobCurve::stepped)
                {
                    // Looks at the text and not the value, so 2.0 is refused for a stepped knob
                    // where 2 passes.
                    EXPECT_TRUE(tokens[3].containsOnly("-0123456789")) << e.name << ": " << line;
                }
            }
            else if (tokens[0] == "param" && tokens.size() == 3)
            {
                auto* parameter = processor.apvts.getParameter(tokens[1]);
                ASSERT_NE(parameter, nullptr) << e.name << ": " << line;
                // Limits in the parameter's own units, the same ones the param line is written in,
                // not the 0..1 form.
                const auto& range = parameter->getNormalisableRange();
                EXPECT_GE(tokens[2].getDoubleValue(), range.start) << e.name << ": " << line;
                EXPECT_LE(tokens[2].getDoubleValue(), range.end) << e.name << ": " << line;
            }
            else if (tokens[0] == "pattern" && tokens.size() >= 5)
            {
                EXPECT_GE(tokens[1].getDoubleValue(), 0.05) << e.name << ": " << line;
                EXPECT_LE(tokens[1].getDoubleValue(), 1.0) << e.name << ": " << line;
                EXPECT_GE(tokens[2].getDoubleValue(), 0.0) << e.name << ": " << line;
                EXPECT_LE(tokens[2].getDoubleValue(), 1.0) << e.name << ": " << line;
                // Four tokens come before the pitches: the command, two numbers and the step
                // letters. Rubber Hammer's line has 13 tokens, so 9 pitches for its 9 letters.
                EXPECT_EQ(tokens[3].length(), tokens.size() - 4) << e.name << ": one pitch per step";
                for (int t = 4; t < tokens.size(); ++t)
                {
                    EXPECT_GE(tokens[t].getIntValue(), -24) << e.name << ": " << line;
                    EXPECT_LE(tokens[t].getIntValue(), 24) << e.name << ": " << line;
                }
            }
            else if (tokens[0] == "seq" && tokens.size() == 4)
            {
                EXPECT_GE(tokens[1].getIntValue(), 0) << e.name << ": " << line;
                EXPECT_LE(tokens[1].getIntValue(), 5) << e.name << ": " << line;
                // The second number is the step count, limited to the sixteen steps that exist.
                EXPECT_GE(tokens[2].getIntValue(), 1) << e.name << ": " << line;
                EXPECT_LE(tokens[2].getIntValue(), 16) << e.name << ": " << line;
            }
            else if (tokens[0] == "route" && tokens.size() == 5)
            {
                EXPECT_GE(tokens[4].getDoubleValue(), -1.0) << e.name << ": " << line;
                EXPECT_LE(tokens[4].getDoubleValue(), 1.0) << e.name << ": " << line;
                // A route with amount 0 moves nothing, and checkTags doesn't count one as movement
                // either.
                EXPECT_NE(tokens[4].getDoubleValue(), 0.0) << e.name << ": " << line;
            }
            // A separate if, since the chain above has already taken the route line for its
            // amount. Pitch and volume name no slot and are left out.
            if (tokens[0] == "route" && tokens.size() == 5 && tokens[3] != "pitch" && tokens[3] != "volume")
            {
                // Splits slot.knob at the dot: 4.0 is slot 4, knob 0. As with knob lines, the put
                // that fills the slot has to come earlier in the body.
                const int slot = tokens[3].upToFirstOccurrenceOf(".", false, false).getIntValue();
                const int k = tokens[3].fromFirstOccurrenceOf(".", false, false).getIntValue();
                const velt::ModuleSpec* spec = velt::moduleSpec(velt::slotFamily[slot], types[slot]);
                ASSERT_NE(spec, nullptr) << e.name << ": " << line;
                EXPECT_LT(k, spec->knobCount) << e.name << ": " << line;
            }
        }
    }
}

// ------------------------------------------------------------------------------------------------
// The sound: one test per batch file, so the files render in parallel.

namespace
{
float raw(VeltspireProcessor& p, const juce::String& id) { return proctest::rawValue(p, id); }

bool slotActive(VeltspireProcessor& p, int slot)
{
    // Slots count from 0 and IDs from 1, so slot 3 reads s4_type and s4_in. A slot is active only
    // if it holds a module and is also switched in.
    const juce::String s = "s" + juce::String(slot + 1);
    return std::lround(raw(p, s + "_type")) != 0 && raw(p, s + "_in") > 0.5f;
}

int slotType(VeltspireProcessor& p, int slot) { return (int) std::lround(raw(p, "s" + juce::String(slot + 1) + "_type")); }

double knobValue(VeltspireProcessor& p, int slot, int k)
{
    // Knobs are stored as 0..1, and only the module in the slot knows their real scale. An empty
    // slot gives 0, so callers that compare with a limit should test the slot's type or activity
    // first. k must be a knob that the module has.
    const velt::ModuleSpec* spec = velt::moduleSpec(velt::slotFamily[slot], slotType(p, slot));
    if (spec == nullptr)
        return 0.0;
    return velt::knobPhysical(spec->knobs[k], raw(p, "s" + juce::String(slot + 1) + "_k" + juce::String(k + 1)));
}

// Checks that the tags say what the loaded rack does.
void checkTags(VeltspireProcessor& p, const Library::Entry& e)
{
    // Call after the preset is loaded. The voice mode tags, SEQ and ARP are checked both ways.
    // DARK, BRIGHT, WET, MOVING and DIRTY are checked one way: the tag needs a reason in the rack,
    // but a rack with the reason may go untagged.
    const auto& tags = e.tags;
    const int mode = (int) std::lround(raw(p, "mode"));
    EXPECT_EQ(tags.contains("POLY"), mode == 0) << e.name;
    EXPECT_EQ(tags.contains("MONO"), mode == 1) << e.name;
    EXPECT_EQ(tags.contains("LEGATO"), mode == 2) << e.name;

    // One switch runs both: with seq_arp at 0 it is a sequence, above 0 an arpeggio, and with the
    // switch off neither tag is allowed.
    const bool seqOn = raw(p, "seq_on") > 0.5f;
    const int arp = (int) std::lround(raw(p, "seq_arp"));
    EXPECT_EQ(tags.contains("SEQ"), seqOn && arp == 0) << e.name;
    EXPECT_EQ(tags.contains("ARP"), seqOn && arp > 0) << e.name;
    EXPECT_FALSE(seqOn && raw(p, "seq_latch") > 0.5f) << e.name << ": a latched sequence never stops";

    // Stands for no active lowpass. DARK then fails, since 1e9 is above 4000, while BRIGHT passes
    // because nothing dulls the sound.
    double lowestLowpass = 1e9;
    bool drive = false;
    for (int slot = 4; slot < 6; ++slot)
    {
        if (!slotActive(p, slot))
            continue;
        const int type = slotType(p, slot);
        // Type 1 counts as a lowpass only with knob 2 at 0, type 2 whatever its settings. Knob 0
        // is the cutoff, and the lower of the two filters decides.
        if ((type == 1 && std::lround(knobValue(p, slot, 2)) == 0) || type == 2)
            lowestLowpass = std::min(lowestLowpass, knobValue(p, slot, 0));
        // The drive amount sits on a different knob in each type, knob 4 in type 1 and knob 2 in
        // type 2.
        drive = drive || (type == 1 && knobValue(p, slot, 4) > 0.0) || (type == 2 && knobValue(p, slot, 2) > 0.0);
    }
    if (tags.contains("DARK"))
    {
        EXPECT_LE(lowestLowpass, 4000.0) << e.name;
    }
    if (tags.contains("BRIGHT"))
    {
        EXPECT_GE(lowestLowpass, 3000.0) << e.name;
    }
    // The two limits overlap: a cutoff of 3500 would satisfy both, so carrying both tags is ruled
    // out separately.
    EXPECT_FALSE(tags.contains("DARK") && tags.contains("BRIGHT")) << e.name;

    // Types from 2 up in the last three slots count as an echo; a module of type 1 there doesn't
    // justify WET.
    bool echo = false;
    for (int slot = 9; slot < 12; ++slot)
        echo = echo || (slotActive(p, slot) && slotType(p, slot) >= 2);
    if (tags.contains("WET"))
    {
        EXPECT_TRUE(echo) << e.name;
    }

    // A route counts only with both a source and an amount other than 0. A running sequencer is
    // enough by itself.
    bool routed = false;
    for (int n = 1; n <= 16; ++n)
        routed = routed || (std::lround(raw(p, "r" + juce::String(n) + "_src")) != 0
                            && raw(p, "r" + juce::String(n) + "_amt") != 0.0f);
    if (tags.contains("MOVING"))
    {
        EXPECT_TRUE(seqOn || routed) << e.name;
    }

    // The type is tested before the knob because knob 1 means dust only in a source of type 5.
    bool dust = false;
    for (int slot = 0; slot < 3; ++slot)
        dust = dust || (slotActive(p, slot) && slotType(p, slot) == 5 && knobValue(p, slot, 1) > 0.0);
    if (tags.contains("DIRTY"))
    {
        // Three separate reasons will do: an active module in slot 3, drive in a filter, or dust
        // in a source.
        EXPECT_TRUE(slotActive(p, 3) || drive || dust) << e.name;
    }
}

// Checks the category's own sound: basses low and short, pads that swell, plucks and drums that
// die away, bells with an inharmonic source, sequences and arpeggios that use the sequencer.
void checkDesign(VeltspireProcessor& p, const Library::Entry& e)
{
    // Seven categories have a rule here. Init, Leads, Keys, Textures and drones, FX and Mad pass
    // through without one.
    const juce::String& c = e.category;
    const double attack = raw(p, "amp_a"), sustain = raw(p, "amp_s"), release = raw(p, "amp_r");
    const bool seqOn = raw(p, "seq_on") > 0.5f;
    const int arp = (int) std::lround(raw(p, "seq_arp"));
    if (c == "Bass")
    {
        // The first source sits at least an octave down: the octave knob of each source module.
        static const int octaveKnob[6] = { -1, 2, 4, 4, 5, -1 };
        // The type indexes octaveKnob, where -1 means that there is no octave knob to check. Type
        // 5 therefore skips the octave limit, and an empty first slot is refused before the
        // lookup. The fatal check leaves only this function; the calling test goes on.
        const int type = slotType(p, 0);
        ASSERT_GT(type, 0) << e.name;
        if (octaveKnob[type] >= 0)
        {
            EXPECT_LE(knobValue(p, 0, octaveKnob[type]), -1.0) << e.name;
        }
        EXPECT_LE(release, 400.0) << e.name;
    }
    else if (c == "Pads")
    {
        EXPECT_GE(attack, 200.0) << e.name;
        EXPECT_GE(release, 500.0) << e.name;
    }
    else if (c == "Plucks")
    {
        // With so little sustain the note dies away even while the key is held.
        EXPECT_LE(sustain, 0.15) << e.name;
    }
    else if (c == "Percussion")
    {
        // An exact comparison: any sustain at all, however small, would keep a drum sounding under
        // a held key.
        EXPECT_EQ(sustain, 0.0f) << e.name;
        EXPECT_LE(raw(p, "amp_d"), 1000.0) << e.name;
    }
    else if (c == "Bells and metal")
    {
        bool clang = false;
        for (int slot = 0; slot < 3; ++slot)
        {
            if (!slotActive(p, slot))
                continue;
            // Knob 0 picks the ratio in type 3 and the table in type 2, so the number is read
            // together with the type. One active source with a listed setting is enough.
            const int ratio = (int) std::lround(knobValue(p, slot, 0));
            clang = clang || (slotType(p, slot) == 3 && (ratio == 2 || ratio == 5 || ratio == 6 || ratio == 8));
            clang = clang || (slotType(p, slot) == 2 && ratio == 6); // the bell table
        }
        EXPECT_TRUE(clang) << e.name;
    }
    else if (c == "Sequences")
    {
        EXPECT_TRUE(seqOn && arp == 0) << e.name;
    }
    else if (c == "Arps")
    {
        EXPECT_TRUE(seqOn && arp > 0) << e.name;
    }
}

void checkLargeRack(VeltspireProcessor& p, const Library::Entry& e)
{
    // Counts what is fitted, not what is heard: a module that is switched out and a cable with
    // amount 0 both count. The upper limits are the numbers of slots and routes looked at.
    int modules = 0, cables = 0;
    for (int slot = 0; slot < 12; ++slot)
        modules += slotType(p, slot) != 0 ? 1 : 0;
    for (int n = 1; n <= 16; ++n)
        cables += std::lround(raw(p, "r" + juce::String(n) + "_src")) != 0 ? 1 : 0;
    EXPECT_GE(modules, 9) << e.name;
    EXPECT_LE(modules, 12) << e.name;
    EXPECT_GE(cables, 10) << e.name;
    EXPECT_LE(cables, 16) << e.name;
}

// Everything one preset rendered, in three stretches. Each block adds 960 floats, so block b has
// its left samples from b * 960 and its right ones from b * 960 + 480.
struct Played
{
    // Should be close to silence, since no key has been pressed yet.
    std::vector<float> before;  // the moments before the key
    std::vector<float> held;    // per block: its left samples, then its right ones
    std::vector<float> release; // the same, after the release
    // A single verdict over all three stretches; the levels mean nothing when it is false.
    bool finite = true;
};

// Ten milliseconds at 48 kHz, so a hundred blocks make a second.
constexpr int blockSize = 480;
constexpr int settleBlocks = 10;    // the host plays on for a moment before the first key
constexpr int heldBlocks = 200;     // two seconds at 48 kHz
constexpr int releaseBlocks = 1000; // ten seconds

void append(std::vector<float>& out, const juce::AudioBuffer<float>& buffer)
{
    // Channels go in one after the other without interleaving, which level measures don't mind but
    // anything that reads time from an index must allow for.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        out.insert(out.end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + buffer.getNumSamples());
}

// Holds a note (a chord for an arpeggio) for two seconds, lets go and renders ten more.
Played play(VeltspireProcessor& p, const std::vector<int>& notes)
{
    // Works on a processor that already has its preset loaded, and leaves it ten seconds past the
    // release.
    Played out;
    for (int b = 0; b < settleBlocks; ++b)
        append(out.before, proctest::render(p, blockSize));
    for (int b = 0; b < heldBlocks; ++b)
    {
        // A new buffer for each block, so the note-ons go out once, at the first sample of the
        // first block, and aren't sent again.
        juce::MidiBuffer midi;
        if (b == 0)
            for (int note : notes)
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);
        append(out.held, proctest::render(p, blockSize, midi));
    }
    // The note-offs open this stretch, so its first sample is also the moment of release.
    for (int b = 0; b < releaseBlocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            for (int note : notes)
                midi.addEvent(juce::MidiMessage::noteOff(1, note), 0);
        append(out.release, proctest::render(p, blockSize, midi));
    }
    out.finite = murktest::allFinite(out.before) && murktest::allFinite(out.held) && murktest::allFinite(out.release);
    return out;
}

// The parameter is a row of shippedFiles(), not a program index.
class ShippedPresetSound : public ::testing::TestWithParam<int>
{
};

std::string fileTestName(const ::testing::TestParamInfo<int>& info)
{
    // Test names may hold only letters, digits and underscores, so 003-arps.presets becomes
    // File003_arps. The cast matters because isalnum is undefined for negative char values.
    std::string name = shippedFiles()[(size_t) info.param].file;
    name = name.substr(0, name.find('.'));
    for (char& c : name)
        if (!std::isalnum((unsigned char) c))
            c = '_';
    return "File" + name;
}
} // namespace

TEST_P(ShippedPresetSound, EveryPresetLoadsPlaysAndFallsSilent)
{
    const size_t f = (size_t) GetParam();
    const BatchFile& file = shippedFiles()[f];
    const auto& entries = Library::get().entries;
    ASSERT_EQ(entries.size(), 1380u);
    // A level report for tuning the presets: MURK_PRESET_REPORT=1 prints one line per preset.
    const bool report = std::getenv("MURK_PRESET_REPORT") != nullptr;
    // MURK_PRESET_DUMP=FOLDER writes what every preset of the file played (raw floats, block by
    // block, each block's left samples then its right ones) to FOLDER/<file>.f32, so that the
    // renders of two builds can be compared byte for byte.
    std::unique_ptr<FILE, int (*)(FILE*)> dump(nullptr, &std::fclose);
    // Each batch writes to a file of its own, so batches running in parallel don't collide. The
    // pointer closes the file on each way out, a fatal check included.
    if (const char* folder = std::getenv("MURK_PRESET_DUMP"))
    {
        dump.reset(std::fopen((std::string(folder) + "/" + file.file + ".f32").c_str(), "wb"));
        ASSERT_NE(dump, nullptr) << folder;
    }

    for (int index = firstIndex(f); index < firstIndex(f) + file.count; ++index)
    {
        const Library::Entry& e = entries[(size_t) index];
        // Names the preset in failures raised inside the check functions as well.
        SCOPED_TRACE(e.name.toStdString());
        // A new processor for each preset, so no tail or voice of the one before can leak into the
        // silence check or the levels.
        auto p = proctest::makeProcessor(proctest::rate, blockSize);
        p->loadFactoryProgram(index);
        // Every command of a shipped body has to be understood; a single skipped line fails the
        // preset.
        EXPECT_EQ(p->lastFactoryLinesSkipped, 0) << e.name;
        // Program 0 is Init, which may have no lines to apply.
        if (index > 0)
        {
            EXPECT_GT(p->lastFactoryLinesApplied, 0) << e.name;
        }
        checkTags(*p, e);
        checkDesign(*p, e);
        if (file.large)
            checkLargeRack(*p, e);

        // An arpeggio gets three keys so that it has notes to step through; everything else gets
        // one.
        const bool chord = std::lround(raw(*p, "seq_on")) != 0 && std::lround(raw(*p, "seq_arp")) > 0;
        const Played played = play(*p, chord ? std::vector<int> { 60, 64, 67 } : std::vector<int> { 60 });
        // Written before the fatal check below, so that a render with bad samples still reaches
        // the dump.
        if (dump != nullptr)
            for (const auto* part : { &played.before, &played.held, &played.release })
                std::fwrite(part->data(), sizeof(float), part->size(), dump.get());
        // Fatal, because the levels below can't be judged with NaN or infinity in them. It also
        // ends the run for the rest of this batch.
        ASSERT_TRUE(played.finite) << e.name;

        // Averaged over both channels and the full two seconds, so a short pluck is measured
        // together with the quiet after it.
        const double heldRms = murktest::toDb(murktest::rms(played.held));
        const double peak = std::max(murktest::peak(played.held), murktest::peak(played.release));
        // The last half second of the ten after the release, both channels (each block holds its
        // left then its right samples).
        const size_t tailSamples = 50 * blockSize * 2;
        // 50 blocks of 960 floats are 48000, so the range starts at 912000 of the 960000 released
        // samples.
        const double tail = murktest::peak(played.release, played.release.size() - tailSamples, played.release.size());
        if (report)
            std::printf("LEVEL %4d %-28s rms %6.1f peak %6.1f tail %7.1f\n", index, e.name.toRawUTF8(), heldRms,
                        murktest::toDb(peak), murktest::toDb(tail));
        // This limit is linear: 1e-4 is -80 dB, the same floor that the tail has to fall below.
        EXPECT_LT(murktest::peak(played.before), 1e-4) << e.name << " sounds before any key";
        EXPECT_GT(heldRms, -45.0) << e.name << " is too quiet";
        EXPECT_LE(peak, 1.0) << e.name << " clips";
        EXPECT_LT(murktest::toDb(tail), -80.0) << e.name << " still sounds ten seconds after the release";
    }
}

// The end of the range is excluded, giving rows 0 to 34. A row added to the table isn't played
// until this number grows with it.
INSTANTIATE_TEST_SUITE_P(Batches, ShippedPresetSound, ::testing::Range(0, 35), fileTestName);

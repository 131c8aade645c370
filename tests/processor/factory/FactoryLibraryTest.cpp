/*
 * Checks how the preset library turns its text files into entries, category lists and vocabulary.
 * The first tests build a Library from small in-memory texts through libraryOf and read back what
 * it indexed; the last two look at the embedded set, through the shared Library::get() and through
 * the resource tables. The texts show the format: a bracketed name opens a preset, and the lines
 * up to the next bracket are its body.
 */
#include "processor/factory/FactoryLibrary.h"
#include "VSPresetData.h"
#include <gtest/gtest.h>

using velt::factory::Library;

namespace
{
// Each File points into the caller's strings without copying them, so texts is taken by reference
// and must outlive the use of its entries.
Library libraryOf(std::vector<std::pair<const char*, std::string>>& texts)
{
    std::vector<Library::File> files;
    for (auto& [name, text] : texts)
        files.push_back({ name, text.data(), (int) text.size() });
    return Library(files);
}

juce::String bodyOf(const Library::Entry& e) { return juce::String::fromUTF8(e.body, e.bodyLength); }
} // namespace

TEST(FactoryLibrary, IndexesNamesHeadersAndBodies)
{
    // The files are given out of name order. Only the bracketed text, trimmed, names a preset, and
    // a missing closing bracket is accepted. Tags split at commas and blanks alike, so "POLY,,DARK
    // MOVING" gives three and no empty one.
    std::vector<std::pair<const char*, std::string>> texts = {
        { "VOCABULARY.txt", "# vocab\ncategories: Init, Bass ,, Pads # comment\ntags: MONO, POLY\n" },
        { "001-b.presets", "[  Second  ] trailing text\ncategory : Bass\ncategory:Bass\ntags:  POLY,,DARK   MOVING \n"
                           "put 0 grubwell\n[No bracket\ncategory: Weird\n" },
        { "000-a.presets", "# leading comment\nignored: before any preset\n[Init]\ncategory: Init\n"
                           "ins: defaults\nins: defaultsx\n" },
    };
    const Library lib = libraryOf(texts);
    ASSERT_EQ(lib.entries.size(), 3u);
    // Batch files are taken in file-name order.
    EXPECT_EQ(lib.entries[0].name, "Init");
    EXPECT_FALSE(lib.entries[0].insDefaults); // a later "ins:" overrides
    EXPECT_EQ(lib.entries[1].name, "Second");
    // "category :" (a blank before the colon) is a body line; "category:Bass" is a header.
    EXPECT_EQ(lib.entries[1].category, "Bass");
    EXPECT_EQ(lib.entries[1].tags, juce::StringArray({ "POLY", "DARK", "MOVING" }));
    EXPECT_TRUE(bodyOf(lib.entries[1]).startsWith("category : Bass\n"));
    // The body keeps its header lines and runs up to the next opening bracket.
    EXPECT_TRUE(bodyOf(lib.entries[1]).endsWith("put 0 grubwell\n"));
    EXPECT_EQ(lib.entries[2].name, "No bracket");
    EXPECT_EQ(bodyOf(lib.entries[2]), "category: Weird\n");

    EXPECT_EQ(lib.vocabularyCategories, juce::StringArray({ "Init", "Bass", "Pads" }));
    EXPECT_EQ(lib.vocabularyTags, juce::StringArray({ "MONO", "POLY" }));
    // Used vocabulary categories in vocabulary order, then unknown ones in order of first use.
    EXPECT_EQ(lib.categories, juce::StringArray({ "Init", "Bass", "Weird" }));
}

TEST(FactoryLibrary, ProducerTagComesFirstWhicheverHeaderIsFirst)
{
    // The producer's name runs from "By " to the next colon, or to the end of the line when there
    // is none. The match is case-sensitive, so "by" in the third preset marks nobody.
    std::vector<std::pair<const char*, std::string>> texts = {
        { "000-p.presets", "[A]\nabout: By Hollis V: a lead\ntags: POLY\n"
                           "[B]\ntags: POLY\nabout: By Dunmore\n"
                           "[C]\nabout: by someone: lower case\ntags: POLY\n" },
    };
    const Library lib = libraryOf(texts);
    ASSERT_EQ(lib.entries.size(), 3u);
    EXPECT_EQ(lib.entries[0].tags, juce::StringArray({ "PRODUCER", "POLY" }));
    EXPECT_EQ(lib.entries[0].producer, "Hollis V");
    EXPECT_EQ(lib.entries[1].tags, juce::StringArray({ "PRODUCER", "POLY" }));
    EXPECT_EQ(lib.entries[1].producer, "Dunmore");
    EXPECT_FALSE(lib.entries[2].isProducer);
    EXPECT_TRUE(lib.entries[2].producer.isEmpty());
    EXPECT_EQ(lib.entries[2].tags, juce::StringArray({ "POLY" }));
}

TEST(FactoryLibrary, CrLfIndexesLikeLf)
{
    const std::string lf = "[One]\ncategory: Bass\ntags: MONO DARK\nabout: By X: y\nput 0 grubwell\n[Two]\nbatch: b\n";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::vector<std::pair<const char*, std::string>> a = { { "000.presets", lf } }, b = { { "000.presets", crlf } };
    const Library la = libraryOf(a), lb = libraryOf(b);
    // The loop reads lb by la's index, so unequal sizes must end the test here.
    ASSERT_EQ(la.entries.size(), lb.entries.size());
    for (size_t i = 0; i < la.entries.size(); ++i)
    {
        EXPECT_EQ(la.entries[i].name, lb.entries[i].name);
        EXPECT_EQ(la.entries[i].category, lb.entries[i].category);
        EXPECT_EQ(la.entries[i].batch, lb.entries[i].batch);
        EXPECT_EQ(la.entries[i].tags, lb.entries[i].tags);
        EXPECT_EQ(la.entries[i].producer, lb.entries[i].producer);
    }
}

TEST(FactoryLibrary, EmptyAndMissingFiles)
{
    std::vector<std::pair<const char*, std::string>> none;
    const Library lib = libraryOf(none);
    EXPECT_TRUE(lib.entries.empty());
    EXPECT_TRUE(lib.categories.isEmpty());
    EXPECT_TRUE(lib.vocabularyTags.isEmpty());
}

TEST(FactoryLibrary, EmbeddedSetStartsWithInit)
{
    const Library& lib = Library::get();
    // Both calls must give the same object.
    EXPECT_EQ(&lib, &Library::get());
    ASSERT_FALSE(lib.entries.empty());
    EXPECT_EQ(lib.entries[0].name, "Init");
    EXPECT_EQ(lib.entries[0].category, "Init");
    // These counts follow the embedded vocabulary file and change with it.
    EXPECT_EQ(lib.vocabularyCategories.size(), 13);
    EXPECT_EQ(lib.vocabularyCategories[0], "Init");
    EXPECT_EQ(lib.vocabularyTags.size(), 11);
    int inits = 0;
    for (const auto& e : lib.entries)
        inits += e.category == "Init" ? 1 : 0;
    EXPECT_EQ(inits, 1);
}

TEST(FactoryLibrary, EmbeddedSetLookups)
{
    // Starting from 123 shows that a failed lookup sets the size to 0 itself.
    int size = 123;
    EXPECT_EQ(VSPresetData::getNamedResource("no_such_file", size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(VSPresetData::getNamedResourceOriginalFilename("no_such_file"), nullptr);
    const char* vocabulary = VSPresetData::getNamedResource("VOCABULARY_txt", size);
    ASSERT_NE(vocabulary, nullptr);
    EXPECT_GT(size, 0);
    EXPECT_STREQ(VSPresetData::getNamedResourceOriginalFilename("VOCABULARY_txt"), "VOCABULARY.txt");
    // Resource names are made into identifiers: the dash is dropped, the dot becomes an
    // underscore, and a leading digit gets an underscore in front.
    EXPECT_STREQ(VSPresetData::getNamedResourceOriginalFilename("_000waves_presets"), "000-waves.presets");
    EXPECT_STREQ(VSPresetData::namedResourceList[0], "VOCABULARY_txt");
    EXPECT_STREQ(VSPresetData::originalFilenames[1], "000-waves.presets");
}

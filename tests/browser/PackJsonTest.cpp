#include "browser/PackJson.h"
#include <gtest/gtest.h>
#include <string>

namespace
{
juce::String text(const std::string& s) { return juce::String::fromUTF8(s.data(), (int) s.size()); }

// How a value reads back, for comparing two readings of one text.
juce::String shown(const juce::var& v) { return v.isVoid() ? "<void>" : juce::JSON::toString(v, true, 15); }

double seconds(const std::function<void()>& f)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    f();
    return (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
}
} // namespace

TEST(PackJson, NestingIsBoundedHoweverTheTextQuotes)
{
    const auto nest = [](int depth) { return std::string((size_t) depth, '[') + std::string((size_t) depth, ']'); };
    EXPECT_TRUE(vspack::parseJson(text(nest(32))).isArray());
    EXPECT_TRUE(vspack::parseJson(text(nest(33))).isVoid());

    // Each opening holds a string that a scanner knowing only some of the reader's quoting would
    // take to run on past its end: then a million "[" follow. None may reach the depth of the
    // brackets, and each reads as JUCE reads it when the brackets are few.
    const std::string openings[] = {
        R"({"format":1,"name":"X","author":"me","z":['"',)", // a double quote inside single quotes
        R"(['\'"', )",                                      // an escaped single quote, then a double one
        R"(["\"'", )",                                      // the other way round
        R"(['\\', "x", )",                                  // an escaped backslash ends the string
        R"(["\\", 'x', )",
        R"(["\u0022[", )",                                  // a quote written as an escape
        R"(['\u0027[', )",
        R"(["\x\"[", )",                                    // an unknown escape, then an escaped quote
        R"(['\q', "'", )",
        R"(["\/'\a\b\f\n\r\t", )",
        "[\"line\nbreak[\", ",                              // raw control characters in a string
        "['tab\t{', ",
        R"({"a":'}{', "b":[ )",
        R"([{"k\"":"[", "'": '[' }, )",
    };
    for (const auto& opening : openings)
    {
        const std::string deep = opening + std::string(1000000, '[');
        EXPECT_TRUE(vspack::parseJson(text(deep)).isVoid()) << opening;

        // Closed after a few levels, JUCE's own parse is safe: the closing that fits is the one
        // it reads (the brackets inside strings need none).
        std::string closing;
        for (char c : opening)
            if (c == '[' || c == '{')
                closing.insert(closing.begin(), c == '[' ? ']' : '}');
        bool compared = false;
        for (size_t drop = 0; drop <= closing.size() && !compared; ++drop)
        {
            const std::string shallow = opening + "[[1]]" + closing.substr(drop);
            const juce::var juce = juce::JSON::parse(text(shallow));
            if (juce.isVoid())
                continue;
            EXPECT_EQ(shown(vspack::parseJson(text(shallow))), shown(juce)) << shallow;
            compared = true;
        }
        EXPECT_TRUE(compared) << opening;
    }
}

TEST(PackJson, ReadsWhatJuceReads)
{
    const std::string texts[] = {
        "",
        "   ",
        "{}",
        "[]",
        R"({ "format": 1, "name": "Dusk", "presets": { "a": { "tags": ["DARK", 'WET'] } } })",
        R"({"a": 1,})",            // a trailing comma
        R"([1, 2,])",
        R"([,])",
        R"({"a": 1, "a": 2, "b": 3})", // a repeated key keeps its place and takes the later value
        R"({"": 1})",              // an empty key
        R"({'a': 1})",             // a key in single quotes
        R"({"a" 1})",
        R"([007, -  5, 1., 1.5e3, 2E-2, -0.25, 0])",
        R"([1.2.3])",
        R"([1e])",
        R"([12x])",
        R"([2147483647, 2147483648, -2147483647, -2147483648, 9223372036854775807, -9223372036854775807])",
        R"([true, false, null, nul])",
        R"({} trailing text is not read)",
        R"(5)",
        R"("text")",
        R"(["unterminated)",
        R"(["\u00e9\u20ac", "\uzzzz"])",
        R"(["a\u0000b"])",
        "[\"caf\xc3\xa9\"]",
        R"({"a": [1, {"b": [2, {"c": null}]}]})",
        R"([-])",
        R"([+1])",
        R"([.5])",
    };
    for (const auto& t : texts)
        EXPECT_EQ(shown(vspack::parseJson(text(t))), shown(juce::JSON::parse(text(t)))) << t;

    // A minus without digits after it is no number (JUCE reads "- x" as -72).
    EXPECT_TRUE(vspack::parseJson("[- x]").isVoid());
    // A byte-order mark in front is dropped.
    EXPECT_TRUE(vspack::parseJson(juce::String::charToString(0xfeff) + "{\"a\": 1}").isObject());
    // Integers keep JUCE's types: 32 bits an int, more an int64.
    const juce::var n = vspack::parseJson("[2147483647, 2147483648, -2147483648, 1.0]");
    EXPECT_TRUE(n[0].isInt() && n[1].isInt64() && n[2].isInt64() && n[3].isDouble());
    EXPECT_EQ((juce::int64) n[2], -2147483648LL);
}

TEST(PackJson, NumbersOutOfRangeAreRefusedNeverWrapped)
{
    struct Case
    {
        std::string number;
        juce::String reads; // "<void>" when the text is refused
    };
    const std::string digits(2000000, '9');
    const Case cases[] = {
        { "18446744073709551617", "<void>" }, // wraps to 1 in 64 bits
        { "18446744073709551616", "<void>" },
        { "9223372036854775808", "<void>" },
        { "-9223372036854775809", "<void>" },
        { "9223372036854775807", "[9223372036854775807]" },
        { "-9223372036854775807", "[-9223372036854775807]" },
        { "-9223372036854775808", "<void>" }, // the parser adds up the digits before the sign
        { "99999999999999999999.5", "<void>" }, // the digits before a point are added up too
        { digits, "<void>" },
        { "1e400", "<void>" },
        { "-1e400", "<void>" },
        { "1e4294967296", "<void>" },  // an exponent that wraps to 0 in 32 bits
        { "1e4294967297", "<void>" },
        { "1e" + digits, "<void>" },
        { "1e-400", "[0.0]" },         // too small: zero, as every reader rounds it
        { "1e-" + digits, "<void>" },  // an exponent is added up in 32 bits, whatever its sign
        { "0e" + digits, "<void>" },
        { "1e-0000000000000000000005", "[1.0e-5]" }, // leading zeros of an exponent add nothing
        { "1." + digits, "[2.0]" },    // every digit counts in the rounding
        { "0.000" + digits + "e3", "[0.999999999999999]" }, // the digits JUCE keeps
        { "1.5", "[1.5]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(vspack::parseJson(text("[" + c.number + "]"))).removeCharacters(" \n"), c.reads)
            << c.number.substr(0, 40);
}

TEST(PackJson, ObjectsStaySmallEnoughToBuildAtOnce)
{
    // JUCE keeps an object's members in a list searched at every insertion, and every key in one
    // pool: the members of a whole text are bounded.
    auto members = [](int count) {
        std::string s = "{";
        for (int i = 0; i < count; ++i)
            s += "\"k" + std::to_string(i) + "\":0,";
        return s + "\"z\":{}}";
    };
    EXPECT_TRUE(vspack::parseJson(text(members(vspack::maxJsonMembers - 1))).isObject());
    EXPECT_TRUE(vspack::parseJson(text(members(vspack::maxJsonMembers))).isVoid());

    // A manifest-sized text of distinct keys, of long strings, of small values answers at once.
    std::string strings = "['" + std::string(2000000, 'a') + "', \"" + std::string(50000, '\\') + "\"]";
    std::string values = "[";
    for (int i = 0; i < 400000; ++i)
        values += "1,";
    values += "0]";
    for (const auto& t : { members(170000), strings, values })
    {
        const juce::String s = text(t);
        EXPECT_LT(seconds([&] { vspack::parseJson(s); }), 1.0) << t.substr(0, 30);
    }
}

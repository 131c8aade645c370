/*
 * Feeds raw bytes, texts and JUCE binary blocks to the XML reader and checks which come back as an
 * element tree and which as null. Ordinary documents and accepted blocks are also read by JUCE
 * itself, and the two trees must agree. The helpers build inputs that sit on or just past the
 * reader's limits, and raw bytes are copied to heap blocks of their exact size before parsing. The
 * last test covers the writing side: text passed through storableText must survive a save and a
 * read.
 */
#include "processor/SafeXml.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace xml = veltspire::xml;

namespace
{
// Bytes in a heap block of exactly their size, so that AddressSanitizer sees any read past the end.
std::vector<char> exactly(const std::string& bytes) { return std::vector<char>(bytes.begin(), bytes.end()); }

std::string repeated(const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

// "<e a0=... a<n-1>=...>" nested `depth` deep.
std::string nested(int depth, int attributes = 0)
{
    // Closing tags are gathered apart because they follow all the opening ones: nested(2) gives
    // <e><e></e></e>, and nested(1, 2) gives <e a0="0" a1="1"></e>.
    std::string open, close;
    for (int d = 0; d < depth; ++d)
    {
        open += "<e";
        for (int a = 0; a < attributes; ++a)
            open += " a" + std::to_string(a) + "=\"" + std::to_string(a) + "\"";
        open += ">";
        close = "</e>" + close;
    }
    return open + close;
}

// The count is written as given, not measured from the text, so a test can claim too many, too few
// or a negative number of bytes. Both integers are little-endian, as JUCE frames them.
juce::MemoryBlock binary(int magic, int length, const std::string& text, bool zero = true)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(magic);
    out.writeInt(length);
    out.write(text.data(), text.size());
    if (zero)
        out.writeByte(0);
    return block;
}

// Comments, PIs, CDATA sections and character references end where a reader of untrusted
// input ends them; the comment opened as "<!-->" hides nothing.
const std::string hiddenDoctype = "<!--><a \"-->\n<!DOCTYPE STATE [<!ENTITY r 'x&r;'>]><STATE program=\"0\">"
                                  "<PARAM id=\"amp_a\" value=\"&r;\"/></STATE><!-- \" --></a>";
} // namespace

TEST(SafeXml, Utf8Validation)
{
    struct Case
    {
        std::string bytes;
        bool valid;
    };
    // A hex escape swallows every hex digit that follows it, so "\xc3" "a" must stay two literals:
    // joined, the letter would become part of the escape.
    const Case cases[] = {
        { "plain", true },
        { "\xc3\xa9", true },                       // U+00E9
        { "\xe2\x82\xac", true },                   // U+20AC
        { "\xf0\x9f\x8e\xb9", true },               // U+1F3B9
        { "\xf4\x8f\xbf\xbf", true },               // U+10FFFF
        { "\xef\xbf\xbd", true },                   // U+FFFD
        { "\x80", false },                          // a continuation byte alone
        { "\xc0\x80", false },                      // overlong NUL
        { "\xc1\xbf", false },                      // overlong
        { "\xe0\x80\x80", false },                  // overlong
        { "\xf0\x80\x80\x80", false },              // overlong
        { "\xed\xa0\x80", false },                  // a surrogate
        { "\xf4\x90\x80\x80", false },              // above U+10FFFF
        { "\xf5\x80\x80\x80", false },              // no such lead byte
        { "\xff", false },
        { "<STATE/>\xf0", false },                  // a lead byte at the very end
        { "<STATE/>\xf0\x9f\x8e", false },          // a sequence cut short
        { "<STATE/>\xe2\x82", false },
        { "<STATE/>\xc3", false },
        { "\xc3" "a", false },                      // a lead byte followed by no continuation
        { "\xf0\x9f\x8e" "a", false },
    };
    for (const auto& c : cases)
    {
        const auto bytes = exactly(c.bytes);
        EXPECT_EQ(xml::isValidUtf8(bytes.data(), bytes.size()), c.valid) << c.bytes;
        // Bad encoding has to stop parseBytes too, even where a complete <STATE/> stands before
        // the broken bytes. The valid rows are plain characters rather than documents, so they are
        // not parsed.
        if (!c.valid)
        {
            EXPECT_EQ(xml::parseBytes(bytes.data(), bytes.size()), nullptr) << c.bytes;
        }
    }
}

TEST(SafeXml, ReadsWhatJuceWritesAsJuceReadsIt)
{
    juce::XmlElement state("STATE");
    state.setAttribute("program", 12);
    state.setAttribute("userPreset", juce::String::fromUTF8("Pad \"\xc3\xa9\" <&> 'x'\ttab\nline \xf0\x9f\x8e\xb9"));
    for (int i = 0; i < 3; ++i)
    {
        auto* row = state.createNewChildElement("PARAM");
        row->setAttribute("id", "p" + juce::String(i));
        row->setAttribute("value", 0.1 * i);
    }
    state.createNewChildElement("MEMORY")->setAttribute("s1_t2", "0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5");
    state.createNewChildElement("NOTE")->addTextElement("some text & more");

    // The first three are layouts of JUCE's own writer. The last brings in single quotes, a
    // declared ISO-8859-1 encoding, a processing instruction, comments outside the root, and
    // references that spell A, B, < and é.
    const juce::String texts[] = {
        state.toString(),
        state.toString(juce::XmlElement::TextFormat().singleLine()),
        state.toString(juce::XmlElement::TextFormat().withoutHeader()),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<A x='1'><!-- note --><?pi data?><B/> "
        "&#65;&#x42;&lt;&#233;</A>\n<!-- after -->",
    };
    for (const auto& text : texts)
    {
        auto ours = xml::parseText(text);
        auto theirs = juce::parseXML(text);
        ASSERT_NE(ours, nullptr) << text;
        ASSERT_NE(theirs, nullptr) << text;
        // Passing false makes the order of attributes count as well.
        EXPECT_TRUE(ours->isEquivalentTo(theirs.get(), false)) << text << "\n" << ours->toString();
    }
    // Two readers could agree and both be wrong, so these values are held against what was put in,
    // including the quotes, tab, newline and four-byte character of the attribute.
    auto read = xml::parseText(state.toString());
    EXPECT_EQ(read->getStringAttribute("userPreset"), state.getStringAttribute("userPreset"));
    EXPECT_EQ(read->getChildByName("NOTE")->getAllSubText(), "some text & more");
    EXPECT_EQ(xml::parseText("<A>a <![CDATA[<raw>]]></A>")->getAllSubText(), "a <raw>");
}

TEST(SafeXml, RefusedTexts)
{
    // About 22 KB of text that would grow to 10000 * 4000 = 40 million characters if the
    // references were expanded.
    std::string manyRefs = "<!--><a \"-->\n<!DOCTYPE STATE [<!ENTITY e '" + std::string(10000, 'x')
                           + "'>]><STATE><PARAM id=\"amp_a\" value=\"" + repeated("&e;", 4000) + "\"/></STATE>";
    // The root counts as an element, so this holds maxElements + 1 of them.
    std::string manyElements = "<STATE>" + repeated("<a/>", xml::maxElements) + "</STATE>";
    // The zero-byte case states its length, 8 + 1 + 4 = 13, because a string built from the bare
    // literal would stop at the zero and leave a valid <STATE/>.
    const std::string cases[] = {
        hiddenDoctype,
        "<STATE><z></z \">" + repeated("<b>", 30000) + "\"",
        manyRefs,
        "<STATE>" + repeated("<b>", 200000),
        "<STATE>" + repeated("<b>", 200000) + repeated("</b>", 200000) + "</STATE>",
        nested(xml::maxDepth + 1),
        "<e" + nested(1, xml::maxAttributes + 1).substr(2),
        manyElements,
        "<!DOCTYPE STATE><STATE/>",
        "<!DOCTYPE STATE SYSTEM \"/etc/passwd\"><STATE/>",
        "<!DOCTYPE STATE [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><STATE/>",
        "<!DOCTYPE STATE [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><STATE a=\"&x;\"/>",
        "<STATE a=\"&undeclared;\"/>",
        "<PARAM id=\"voices\" id=\"amp_a\" value=\"12\"/>",
        "<PARAM id=\"voices\" value=\"12\" value=\"2\"/>",
        "<STATE a=\"&#1;\"/>",        // not a character XML can hold
        "<STATE/><STATE/>",           // a second root
        "<STATE/>junk",
        "<STATE><PARAM></STATE>",     // mismatched
        "<STATE>",                    // cut short
        "",
        "   ",
        "not xml",
        std::string("<STATE/>\0<X/>", 13), // a zero byte inside
    };
    for (const auto& text : cases)
    {
        const auto bytes = exactly(text);
        // A refusal must also be quick: deep nesting or entity growth that ended in null after a
        // long stall would still hang a host.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ(xml::parseBytes(bytes.data(), bytes.size()), nullptr) << text.substr(0, 80);
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << text.substr(0, 80);
    }
    EXPECT_EQ(hiddenDoctype.size(), 122u);
    // Just inside the limits is read.
    EXPECT_NE(xml::parseText(nested(xml::maxDepth)), nullptr);
    EXPECT_NE(xml::parseText("<e" + nested(1, xml::maxAttributes).substr(2)), nullptr);
    // With the root this makes exactly maxElements, the largest count accepted.
    EXPECT_NE(xml::parseText("<STATE>" + repeated("<a/>", xml::maxElements - 1) + "</STATE>"), nullptr);
    // Too large a text is refused before it is read.
    EXPECT_EQ(xml::parseText("<A>" + juce::String::repeatedString(" ", xml::maxTextBytes) + "</A>"), nullptr);
}

TEST(SafeXml, BinaryBlocksAsJuceFramesThem)
{
    constexpr int magic = 0x21324356;
    const std::string doc = "<STATE a=\"1\"><B/></STATE>";
    const int n = (int) doc.size();
    struct Case
    {
        juce::MemoryBlock block;
        bool read;
    };
    // The document is 25 bytes long. A count of n - 3 = 22 leaves it ending in "</STA", and n + 5
    // = 30 spans the text, the zero byte and the four letters behind it.
    const Case cases[] = {
        { binary(magic, n, doc), true },
        { binary(magic, n + 1000, doc), true },           // a count past the end: the bytes present
        { binary(magic, n, doc, false), true },           // no terminating zero
        { binary(magic, n + 5, doc + std::string("\0zz", 3) + "zz"), true }, // the text ends at a zero byte
        { binary(magic, n - 3, doc), false },             // cut by the count
        { binary(magic, 0, doc), false },
        { binary(magic, -1, doc), false },
        { binary(magic, (int) 0x80000000, doc), false },
        { binary(magic + 1, n, doc), false },
        { binary(magic, n + 1, doc + "\xf0", false), false }, // a lead byte at the block's end
        { juce::MemoryBlock(8), false },
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& block = cases[i].block;
        // Copied to a block of exactly its size.
        std::vector<char> bytes((const char*) block.getData(), (const char*) block.getData() + block.getSize());
        auto ours = xml::parseBinary(bytes.data(), (int) bytes.size());
        EXPECT_EQ(ours != nullptr, cases[i].read) << i;
        if (cases[i].read)
        {
            // Refused blocks are not compared, since JUCE's reader need not refuse the same ones.
            auto theirs = juce::AudioProcessor::getXmlFromBinary(bytes.data(), (int) bytes.size());
            ASSERT_NE(theirs, nullptr) << i;
            EXPECT_TRUE(ours->isEquivalentTo(theirs.get(), false)) << i;
        }
    }
    EXPECT_EQ(xml::parseBinary(nullptr, 100), nullptr);
}

TEST(SafeXml, StorableTextReadsBack)
{
    // The literal is split after \x01 because "\x01b" would be the single byte 0x1B. U+FFFE and
    // U+FFFF are valid UTF-8 but not XML characters, so they go along with the control codes; tab,
    // line feed, carriage return and 0x7F stay.
    const auto text = juce::String::fromUTF8("a\x01" "b\x1f\tc\nd\re \xef\xbf\xbe\xef\xbf\xbf\xc3\xa9\x7f");
    const auto kept = xml::storableText(text);
    EXPECT_EQ(kept, juce::String::fromUTF8("ab\tc\nd\re \xc3\xa9\x7f"));
    juce::XmlElement e("A");
    e.setAttribute("t", kept);
    // Carriage returns and line feeds are the delicate part here, as XML readers may normalise
    // them in attributes unless they are written as references.
    auto read = xml::parseText(e.toString());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getStringAttribute("t"), kept);
}

#include "processor/SafeXml.h"
#include "processor/OutsideFile.h"
#include <cstring>
#include <expat.h>
#include <string>
#include <vector>

namespace veltspire::xml
{
namespace
{
// An element whose end tag has not been read yet, with the children read so far (attached when it
// ends: appending to a juce::XmlElement walks its child list, prepending does not).
struct OpenElement
{
    std::unique_ptr<juce::XmlElement> element;
    std::vector<std::unique_ptr<juce::XmlElement>> children;
};

// Builds the tree from expat's events, keeping the open elements on a stack of its own.
class TreeBuilder
{
public:
    explicit TreeBuilder(XML_Parser p) : parser(p) {}

    static void XMLCALL startElement(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<TreeBuilder*>(user)->guarded([&](TreeBuilder& b) { b.start(name, attributes); });
    }

    static void XMLCALL endElement(void* user, const XML_Char*)
    {
        static_cast<TreeBuilder*>(user)->guarded([](TreeBuilder& b) { b.end(); });
    }

    static void XMLCALL characters(void* user, const XML_Char* text, int length)
    {
        static_cast<TreeBuilder*>(user)->guarded([&](TreeBuilder& b) { b.text.append(text, (size_t) length); });
    }

    // Any document type declaration, with or without an internal subset.
    static void XMLCALL doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeBuilder*>(user)->refuse();
    }

    static void XMLCALL entityDeclaration(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                          const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<TreeBuilder*>(user)->refuse();
    }

    std::unique_ptr<juce::XmlElement> finish(XML_Status status)
    {
        if (status != XML_STATUS_OK || refused || !open.empty())
            return nullptr;
        return std::move(root);
    }

private:
    // Handlers run inside expat's C code: nothing may be thrown through it.
    template <typename Body>
    void guarded(Body&& body)
    {
        if (refused)
            return;
        try
        {
            body(*this);
        }
        catch (...)
        {
            refuse();
        }
    }

    void refuse()
    {
        refused = true;
        XML_StopParser(parser, XML_FALSE);
    }

    void start(const XML_Char* name, const XML_Char** attributes)
    {
        flushText();
        if ((int) open.size() >= maxDepth || ++elements > maxElements)
            return refuse();
        int count = 0;
        while (attributes[2 * count] != nullptr)
            if (++count > maxAttributes)
                return refuse();
        auto element = std::make_unique<juce::XmlElement>(juce::String::fromUTF8(name));
        for (int i = 0; i < count; ++i)
            element->setAttribute(juce::Identifier(juce::String::fromUTF8(attributes[2 * i])),
                                  juce::String::fromUTF8(attributes[2 * i + 1]));
        open.push_back({ std::move(element), {} });
    }

    void end()
    {
        flushText();
        OpenElement closed = std::move(open.back());
        open.pop_back();
        for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
            closed.element->prependChildElement(child->release());
        if (open.empty())
            root = std::move(closed.element);
        else
            open.back().children.push_back(std::move(closed.element));
    }

    // Text between tags becomes a text element unless it is only white space.
    void flushText()
    {
        if (text.empty())
            return;
        const auto content = juce::String::fromUTF8(text.data(), (int) text.size());
        text.clear();
        if (!open.empty() && content.containsNonWhitespaceChars())
            open.back().children.emplace_back(juce::XmlElement::createTextElement(content));
    }

    XML_Parser parser;
    std::vector<OpenElement> open;
    std::unique_ptr<juce::XmlElement> root;
    std::string text;
    int elements = 0;
    bool refused = false;
};

struct ParserDeleter
{
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};
} // namespace

bool isValidUtf8(const char* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    while (i < size)
    {
        const unsigned lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // The allowed range of the first continuation byte excludes overlong forms, surrogates
        // and code points above U+10FFFF.
        size_t extra = 0;
        unsigned low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead == 0xe0)
            extra = 2, low = 0xa0;
        else if (lead == 0xed)
            extra = 2, high = 0x9f;
        else if (lead >= 0xe1 && lead <= 0xef)
            extra = 2;
        else if (lead == 0xf0)
            extra = 3, low = 0x90;
        else if (lead >= 0xf1 && lead <= 0xf3)
            extra = 3;
        else if (lead == 0xf4)
            extra = 3, high = 0x8f;
        else
            return false;
        if (size - i <= extra)
            return false; // cut short
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseBytes(const char* data, size_t size)
{
    if (data == nullptr || size == 0 || size > (size_t) maxTextBytes || !isValidUtf8(data, size))
        return nullptr;
    // The encoding given here overrides any the document declares.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (parser == nullptr)
        return nullptr;
    TreeBuilder builder(parser.get());
    XML_SetUserData(parser.get(), &builder);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetElementHandler(parser.get(), TreeBuilder::startElement, TreeBuilder::endElement);
    XML_SetCharacterDataHandler(parser.get(), TreeBuilder::characters);
    XML_SetStartDoctypeDeclHandler(parser.get(), TreeBuilder::doctype);
    XML_SetEntityDeclHandler(parser.get(), TreeBuilder::entityDeclaration);
    return builder.finish(XML_Parse(parser.get(), data, (int) size, XML_TRUE));
}

std::unique_ptr<juce::XmlElement> parseText(const juce::String& text)
{
    const size_t size = text.getNumBytesAsUTF8();
    if (size > (size_t) maxTextBytes)
        return nullptr;
    return parseBytes(text.toRawUTF8(), size);
}

std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file, juce::int64 maxBytes)
{
    const auto contents = outside::readFile(file, juce::jmin(maxBytes, (juce::int64) maxTextBytes));
    if (!contents.ok())
        return nullptr;
    return parseBytes(static_cast<const char*>(contents.bytes.getData()), contents.bytes.getSize());
}

std::unique_ptr<juce::XmlElement> parseBinary(const void* data, int size)
{
    // The binary form: a magic number, the text's byte count, the text and a terminating zero.
    // Read as juce::AudioProcessor::getXmlFromBinary reads it: the count as a signed number that
    // must be positive, the text cut to the bytes present and ending at the first zero byte.
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || size <= 8)
        return nullptr;
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != magic)
        return nullptr;
    const auto length = (int) juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length <= 0)
        return nullptr;
    const size_t count = (size_t) juce::jmin(size - 8, length);
    if (count > (size_t) maxTextBytes)
        return nullptr;
    const auto* text = bytes + 8;
    const auto* zero = static_cast<const char*>(std::memchr(text, 0, count));
    return parseBytes(text, zero != nullptr ? (size_t) (zero - text) : count);
}

juce::String storableText(const juce::String& text)
{
    juce::String kept;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c != 0xfffe && c != 0xffff))
            kept += c;
    }
    return kept;
}
} // namespace veltspire::xml

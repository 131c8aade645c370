#include "processor/SafeXml.h"

namespace veltspire::xml
{
namespace
{
// Walks the markup and measures the element depth, stepping over comments, CDATA sections,
// processing instructions and quoted attribute values. False for a declaration or too deep a tree.
bool markupAcceptable(const juce::String& text)
{
    auto p = text.getCharPointer();
    int depth = 0;
    while (!p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        ++p;
        if (*p == '!')
        {
            if (juce::CharacterFunctions::compareUpTo(p, juce::CharPointer_ASCII("!--"), 3) == 0)
            {
                const int end = juce::CharacterFunctions::indexOf(p, juce::CharPointer_ASCII("-->"));
                if (end < 0)
                    return false;
                p += end + 3;
                continue;
            }
            if (juce::CharacterFunctions::compareUpTo(p, juce::CharPointer_ASCII("![CDATA["), 8) == 0)
            {
                const int end = juce::CharacterFunctions::indexOf(p, juce::CharPointer_ASCII("]]>"));
                if (end < 0)
                    return false;
                p += end + 3;
                continue;
            }
            return false; // <!DOCTYPE, <!ENTITY and every other declaration
        }
        if (*p == '?')
        {
            const int end = juce::CharacterFunctions::indexOf(p, juce::CharPointer_ASCII("?>"));
            if (end < 0)
                return false;
            p += end + 2;
            continue;
        }
        const bool closing = *p == '/';
        juce::juce_wchar quote = 0, previous = 0;
        while (!p.isEmpty())
        {
            const juce::juce_wchar c = *p;
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
            previous = c;
            ++p;
        }
        if (p.isEmpty())
            return false;
        ++p;
        if (closing)
            --depth;
        else if (previous != '/')
            ++depth;
        if (depth > maxDepth || depth < 0)
            return false;
    }
    return depth == 0; // a text cut short leaves elements open
}
} // namespace

std::unique_ptr<juce::XmlElement> parseText(const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) maxTextBytes || !markupAcceptable(text))
        return nullptr;
    juce::XmlDocument document(text);
    auto element = document.getDocumentElement();
    if (document.getLastParseError().isNotEmpty())
        return nullptr;
    return element;
}

std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > maxTextBytes)
        return nullptr;
    return parseText(file.loadFileAsString());
}

std::unique_ptr<juce::XmlElement> parseBinary(const void* data, int size)
{
    // The binary form: a magic number, the text's byte count, the text and a terminating zero.
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || size < 8)
        return nullptr;
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != magic)
        return nullptr;
    const auto length = (juce::int64) juce::ByteOrder::littleEndianInt(bytes + 4);
    const auto available = (juce::int64) size - 8;
    if (length <= 0 || length > maxTextBytes)
        return nullptr;
    const int count = (int) juce::jmin(length, available);
    // The stored text ends with a zero byte that is part of the count.
    int textBytes = 0;
    while (textBytes < count && bytes[8 + textBytes] != 0)
        ++textBytes;
    return parseText(juce::String::fromUTF8(bytes + 8, textBytes));
}
} // namespace veltspire::xml

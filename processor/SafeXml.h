#pragma once
#include <juce_core/juce_core.h>
#include <cstddef>
#include <memory>

// Reading XML that came from outside (a host's state block, a preset file, a pack). JUCE's own
// parser expands entities, follows DOCTYPE declarations and recurses without a bound, so outside
// text never reaches it: it is read by expat, which neither expands entities nor recurses, and the
// tree is built from expat's events without recursion. A text is refused when it is too large, is
// not valid UTF-8, has a document type declaration, nests too deep, has too many elements or too
// many attributes on one element, repeats an attribute, or is not well-formed.
namespace veltspire::xml
{
constexpr int maxTextBytes = 4 * 1024 * 1024;
constexpr int maxDepth = 16;
constexpr int maxElements = 16384;
constexpr int maxAttributes = 1024;

// Whether `size` bytes at `data` are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF, no sequence cut short). Reads no byte outside the range.
bool isValidUtf8(const char* data, size_t size);

// The parsed document of UTF-8 bytes, or null when the bytes are refused (see above).
std::unique_ptr<juce::XmlElement> parseBytes(const char* data, size_t size);

// The parsed document, or null when the text is refused.
std::unique_ptr<juce::XmlElement> parseText(const juce::String& text);

// A regular file read with the same checks (through outside::readFile, with the size cap or the
// smaller maxBytes). Null at once for a folder, a FIFO, a device or anything else that is not a
// regular file.
std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file, juce::int64 maxBytes = maxTextBytes);

// The XML inside a block written by juce::AudioProcessor::copyXmlToBinary, with the same checks.
std::unique_ptr<juce::XmlElement> parseBinary(const void* data, int size);

// `text` without the characters an XML 1.0 document cannot hold (control characters other than
// tab, line feed and carriage return; U+FFFE and U+FFFF), so that free text written into a document
// always reads back.
juce::String storableText(const juce::String& text);
} // namespace veltspire::xml

#pragma once
#include <juce_core/juce_core.h>
#include <memory>

// Reading XML that came from outside (a host's state block, a preset file, a pack): JUCE's parser
// expands entities, follows DOCTYPE declarations and recurses without a bound, so text is checked
// first: a size cap, no DOCTYPE or ENTITY declaration, and a bounded element depth.
namespace veltspire::xml
{
constexpr int maxTextBytes = 4 * 1024 * 1024;
constexpr int maxDepth = 16;

// The parsed document, or null when the text is too large, declares a DOCTYPE or ENTITY, nests too
// deep or does not parse.
std::unique_ptr<juce::XmlElement> parseText(const juce::String& text);

// A file read with the same checks (and the size cap applied before reading).
std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file);

// The XML inside a block written by juce::AudioProcessor::copyXmlToBinary, with the same checks.
std::unique_ptr<juce::XmlElement> parseBinary(const void* data, int size);
} // namespace veltspire::xml

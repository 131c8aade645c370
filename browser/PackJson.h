#pragma once
#include <juce_core/juce_core.h>

// Reading the JSON of producer packs ("pack.json"), text that came from outside. JUCE's JSON parser
// reads it, once the text has been scanned by that parser's own rules (strings in double or single
// quotes with its escapes, its numbers) and found within what the parser can take: JUCE's parser
// recurses once per level without a bound, adds up digits without looking at overflow, and keeps
// each object's members in a list it searches at every insertion.
namespace vspack
{
constexpr int maxJsonDepth = 32;      // arrays and objects inside one another
constexpr int maxJsonMembers = 8192;  // object members in the whole text

// The value of the JSON text, or void when it is not JSON, nests deeper than `maxDepth` arrays and
// objects, has more than maxJsonMembers object members, or holds a number out of range (an integer
// beyond 64 bits, an exponent that does not fit in 32 bits, a value beyond a double's range). A
// leading byte-order mark is dropped. Otherwise it is what juce::JSON::parse makes of the text.
juce::var parseJson(const juce::String& text, int maxDepth = maxJsonDepth);
} // namespace vspack

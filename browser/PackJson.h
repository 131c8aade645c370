#pragma once
#include <juce_core/juce_core.h>

// Reading the JSON of producer packs ("pack.json"), text that came from outside. The reader takes
// what JUCE's JSON parser takes (an object or an array at the top, strings in double or single
// quotes with its escapes, a trailing comma, a later repeat of a key replacing its value), but it
// bounds its own nesting instead of recursing without a bound, reads every number without overflow,
// and keeps the objects small enough to build at once.
namespace vspack
{
constexpr int maxJsonDepth = 32;      // arrays and objects inside one another
constexpr int maxJsonMembers = 8192;  // object members in the whole text

// The value of the JSON text, or void when it is not JSON, nests deeper than `maxDepth` arrays and
// objects, has more than maxJsonMembers object members, or holds a number out of range (an integer
// beyond 64 bits, a real number beyond a double's range). A leading byte-order mark is dropped.
// Integers of 32 bits are ints, longer ones int64, numbers with a point or an exponent doubles, and
// null is void, as JUCE reads them.
juce::var parseJson(const juce::String& text, int maxDepth = maxJsonDepth);
} // namespace vspack

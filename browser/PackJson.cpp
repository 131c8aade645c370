#include "browser/PackJson.h"
#include <cmath>
#include <limits>

namespace vspack
{
namespace
{
using Text = juce::String::CharPointerType;

bool isDigit(juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// A number starting at its first digit, by the parser's reading: the digits it adds up in 64 bits,
// then, after a point or an exponent mark, what juce::CharacterFunctions::readDoubleValue reads
// (any number of fraction digits, of which it keeps enough; an exponent it adds up in an int).
// False when the parser's sums would overflow.
bool scanNumber(Text& at)
{
    constexpr auto int64Top = (juce::uint64) std::numeric_limits<juce::int64>::max();
    juce::uint64 magnitude = 0;
    for (; isDigit(*at); ++at)
    {
        const auto digit = (juce::uint64) (*at - '0');
        if (magnitude > (int64Top - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    if (*at == '.')
        for (++at; isDigit(*at); ++at) {}
    if (*at == 'e' || *at == 'E')
    {
        ++at;
        if (*at == '-' || *at == '+')
            ++at;
        for (; *at == '0'; ++at) {}
        int significant = 0;
        for (; isDigit(*at); ++at)
            if (++significant > 9)
                return false;
    }
    return true;
}

// Whether JUCE's parser may be given the text: scanned with the parser's own rules for what is a
// string (so that no bracket, colon or digit inside one counts, and none outside one is missed),
// the nesting, the object members and the numbers stay within bounds up to the end of the text or
// of the first value, where the parser stops. Where the parser finds an error it stops too, so
// what the scan reads past that point only makes it stricter.
bool fitsTheParser(Text at, int maxDepth)
{
    int depth = 0, members = 0;
    for (;;)
    {
        const juce::juce_wchar c = *at;
        if (c == 0)
            return true;
        if (c == '"' || c == '\'')
        {
            // The parser's string: up to the same quote; a backslash takes the next character
            // with it ("\u" takes four more, none of which can be a quote if it reads on).
            for (++at;;)
            {
                const juce::juce_wchar s = at.getAndAdvance();
                if (s == 0)
                    return true; // the parser stops at the text's end inside a string
                if (s == c)
                    break;
                if (s == '\\' && at.getAndAdvance() == 0)
                    return true;
            }
            continue;
        }
        if (c == '-')
        {
            // A number's sign, which the parser lets blanks follow; without a digit after it the
            // parser reads whatever character comes as a digit.
            at = (at + 1).findEndOfWhitespace();
            if (!isDigit(*at) || !scanNumber(at))
                return false;
            continue;
        }
        if (isDigit(c))
        {
            if (!scanNumber(at))
                return false;
            continue;
        }
        ++at;
        if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            if (--depth <= 0)
                return true; // the first value is whole: the parser reads no further
        }
        else if (c == ':' && ++members > maxJsonMembers)
            return false;
    }
}

// Whether a parsed value holds only finite numbers (an exponent past a double's range reads as an
// infinity). The scan bounded the nesting, so the walk is bounded too.
bool finite(const juce::var& v)
{
    if (v.isDouble())
        return std::isfinite((double) v);
    if (const auto* elements = v.getArray())
    {
        for (const auto& e : *elements)
            if (!finite(e))
                return false;
    }
    else if (auto* object = v.getDynamicObject())
    {
        for (const auto& member : object->getProperties())
            if (!finite(member.value))
                return false;
    }
    return true;
}
} // namespace

juce::var parseJson(const juce::String& text, int maxDepth)
{
    Text start = text.getCharPointer();
    if (*start == (juce::juce_wchar) 0xfeff)
        ++start;
    if (!fitsTheParser(start, maxDepth))
        return {};
    juce::var result = juce::JSON::parse(juce::String(start));
    return finite(result) ? result : juce::var();
}
} // namespace vspack

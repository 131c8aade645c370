#include "browser/PackJson.h"
#include "processor/Numbers.h"
#include <limits>
#include <string>

namespace vspack
{
namespace
{
using Text = juce::String::CharPointerType;

// One pass over the text. Each value is read by a call that returns false once the text is found
// unreadable; arrays and objects call back in only while the depth allows.
class JsonReader
{
public:
    JsonReader(Text text, int depthLimit) : at(text), maxDepth(depthLimit) {}

    // JUCE's reading: an object, an array, or nothing at all (void); whatever follows is not read.
    bool document(juce::var& result)
    {
        skipBlanks();
        if (at.isEmpty())
        {
            result = juce::var();
            return true;
        }
        const juce::juce_wchar c = at.getAndAdvance();
        if (c == '{')
            return object(result, 1);
        if (c == '[')
            return array(result, 1);
        return false;
    }

private:
    void skipBlanks() { at = at.findEndOfWhitespace(); }

    bool take(char c)
    {
        if (*at != (juce::juce_wchar) c)
            return false;
        ++at;
        return true;
    }

    bool word(const char* rest)
    {
        for (; *rest != 0; ++rest)
            if (!take(*rest))
                return false;
        return true;
    }

    bool value(juce::var& result, int depth)
    {
        skipBlanks();
        const juce::juce_wchar c = at.getAndAdvance();
        switch (c)
        {
            case '{': return object(result, depth + 1);
            case '[': return array(result, depth + 1);
            case '"':
            case '\'':
            {
                juce::String s;
                if (!string(c, s))
                    return false;
                result = s;
                return true;
            }
            case '-':
                skipBlanks();
                return number(result, true);
            case 't': result = true; return word("rue");
            case 'f': result = false; return word("alse");
            case 'n': result = juce::var(); return word("ull");
            default:
                if (c >= '0' && c <= '9')
                {
                    --at;
                    return number(result, false);
                }
                return false;
        }
    }

    bool object(juce::var& result, int depth)
    {
        if (depth > maxDepth)
            return false;
        auto* members = new juce::DynamicObject();
        result = juce::var(members);
        for (;;)
        {
            skipBlanks();
            const juce::juce_wchar c = at.getAndAdvance();
            if (c == '}')
                return true;
            juce::String key;
            if (c != '"' || !string('"', key) || key.isEmpty())
                return false;
            if (++memberCount > maxJsonMembers)
                return false;
            skipBlanks();
            if (!take(':'))
                return false;
            juce::var v;
            if (!value(v, depth))
                return false;
            members->setProperty(juce::Identifier(key), std::move(v));
            skipBlanks();
            if (take(','))
                continue;
            if (take('}'))
                return true;
            return false;
        }
    }

    bool array(juce::var& result, int depth)
    {
        if (depth > maxDepth)
            return false;
        result = juce::var(juce::Array<juce::var>());
        auto* elements = result.getArray();
        for (;;)
        {
            skipBlanks();
            if (take(']'))
                return true;
            if (at.isEmpty())
                return false;
            juce::var v;
            if (!value(v, depth))
                return false;
            elements->add(std::move(v));
            skipBlanks();
            if (take(','))
                continue;
            if (take(']'))
                return true;
            return false;
        }
    }

    static int hexValue(juce::juce_wchar c) { return juce::CharacterFunctions::getHexDigitValue(c); }

    // Four hex digits after "\u".
    bool unicodeEscape(juce::juce_wchar& c)
    {
        c = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int digit = hexValue(at.getAndAdvance());
            if (digit < 0)
                return false;
            c = (c << 4) + (juce::juce_wchar) digit;
        }
        return true;
    }

    // The rest of a string up to its closing quote, which is taken too. The text is copied a run
    // at a time, so a long string costs its length once.
    bool string(juce::juce_wchar quote, juce::String& result)
    {
        std::string bytes;
        auto run = at;
        auto copyRun = [&] { bytes.append(run.getAddress(), (size_t) (at.getAddress() - run.getAddress())); };
        for (;;)
        {
            const juce::juce_wchar c = *at;
            if (c == 0)
                return false; // the text ends inside the string
            if (c == quote)
            {
                copyRun();
                ++at;
                result = juce::String::fromUTF8(bytes.data(), (int) bytes.size());
                return true;
            }
            if (c != '\\')
            {
                ++at;
                continue;
            }
            copyRun();
            ++at;
            juce::juce_wchar e = at.getAndAdvance();
            switch (e)
            {
                case 'a': e = '\a'; break;
                case 'b': e = '\b'; break;
                case 'f': e = '\f'; break;
                case 'n': e = '\n'; break;
                case 'r': e = '\r'; break;
                case 't': e = '\t'; break;
                case 'u':
                {
                    if (!unicodeEscape(e))
                        return false;
                    // A surrogate pair written as two escapes is one character; a surrogate alone
                    // is none and stands as the replacement character.
                    if (e >= 0xd800 && e <= 0xdbff && at[0] == '\\' && at[1] == 'u')
                    {
                        auto back = at;
                        at += 2;
                        juce::juce_wchar low = 0;
                        if (unicodeEscape(low) && low >= 0xdc00 && low <= 0xdfff)
                            e = 0x10000 + ((e - 0xd800) << 10) + (low - 0xdc00);
                        else
                            at = back;
                    }
                    if (e >= 0xd800 && e <= 0xdfff)
                        e = 0xfffd;
                    break;
                }
                default: break; // any other character stands for itself, a quote or "\" included
            }
            if (e == 0)
                return false; // "\u0000", or the text ends after "\"
            char utf8[8] = {};
            juce::CharPointer_UTF8 out(utf8);
            out.write(e);
            bytes.append(utf8, (size_t) (out.getAddress() - utf8));
            run = at;
        }
    }

    // A number whose first digit is at `at` (after a "-" and blanks when `negative`). Digits alone
    // make an integer, an int when it fits in 32 bits, else an int64; with a point or an exponent
    // it is a double. A value beyond those ranges makes the text unreadable.
    bool number(juce::var& result, bool negative)
    {
        auto start = at;
        if (!(*at >= '0' && *at <= '9'))
            return false;
        juce::uint64 magnitude = 0;
        bool overflow = false;
        for (; *at >= '0' && *at <= '9'; ++at)
        {
            const auto digit = (juce::uint64) (*at - '0');
            if (magnitude > (std::numeric_limits<juce::uint64>::max() - digit) / 10)
                overflow = true;
            else
                magnitude = magnitude * 10 + digit;
        }
        if (*at == '.' || *at == 'e' || *at == 'E')
        {
            at = start;
            double v = 0.0;
            if (!veltspire::readDecimal(at, v))
                return false;
            result = negative ? -v : v;
            return true;
        }
        constexpr juce::uint64 int64Top = (juce::uint64) std::numeric_limits<juce::int64>::max();
        if (overflow || magnitude > int64Top + (negative ? 1 : 0))
            return false;
        if (magnitude < ((juce::uint64) 1 << 31))
            result = negative ? -(int) magnitude : (int) magnitude;
        else if (negative)
            result = magnitude == int64Top + 1 ? std::numeric_limits<juce::int64>::min() : -(juce::int64) magnitude;
        else
            result = (juce::int64) magnitude;
        return true;
    }

    Text at;
    const int maxDepth;
    int memberCount = 0;
};
} // namespace

juce::var parseJson(const juce::String& text, int maxDepth)
{
    Text start = text.getCharPointer();
    if (*start == (juce::juce_wchar) 0xfeff)
        ++start;
    JsonReader reader(start, maxDepth);
    juce::var result;
    if (!reader.document(result))
        return {};
    return result;
}
} // namespace vspack

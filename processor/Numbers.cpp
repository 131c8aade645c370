/*
 * Turns decimal text into a double without consulting the locale. The scan copies the accepted
 * characters into plain ASCII and tracks their decimal order, then std::from_chars converts the
 * copy. The caller's pointer and value change only on success.
 */
#include "processor/Numbers.h"
#include <charconv>
#include <string>
#include <system_error>

namespace veltspire
{
namespace
{
bool isDigit(juce::juce_wchar c) { return c >= '0' && c <= '9'; }
} // namespace

bool readDecimal(juce::String::CharPointerType& p, double& value)
{
    auto q = p;
    std::string text;
    if (*q == '-' || *q == '+')
    {
        // A plus sign is left out of the copy because std::from_chars does not accept one.
        if (*q == '-')
            text += '-';
        ++q;
    }
    // The power of ten of the first significant digit, for telling a value too large from one too
    // small when the conversion refuses it.
    juce::int64 order = 0;
    bool significant = false, point = false;
    int digits = 0;
    for (;; ++q)
    {
        const juce::juce_wchar c = *q;
        if (isDigit(c))
        {
            ++digits;
            if (c != '0')
                significant = true;
            if (!point && significant)
                ++order;
            else if (point && !significant)
                --order;
        }
        else if (c == '.' && !point)
            point = true;
        else
            break;
        text += (char) c;
    }
    if (digits == 0)
        return false;
    if (*q == 'e' || *q == 'E')
    {
        auto e = q;
        ++e;
        bool negative = false;
        if (*e == '-' || *e == '+')
            negative = *e == '-';
        auto firstDigit = *e == '-' || *e == '+' ? e + 1 : e;
        // Without a digit here the "e" is not part of the number: "2em" reads as 2 and leaves the
        // pointer at "em".
        if (isDigit(*firstDigit))
        {
            text += 'e';
            if (negative)
                text += '-';
            juce::int64 exponent = 0;
            for (e = firstDigit; isDigit(*e); ++e)
            {
                text += (char) *e;
                exponent = juce::jmin<juce::int64>(exponent * 10 + (*e - '0'), 1000000000);
            }
            order += negative ? -exponent : exponent;
            q = e;
        }
    }

    double v = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (end != text.data() + text.size())
        return false;
    if (error == std::errc::result_out_of_range)
    {
        // "1e400" has order 401 and is refused as too large; "0.001e-400" has order -402 and
        // becomes zero, keeping its sign.
        if (order > 0)
            return false;
        v = text[0] == '-' ? -0.0 : 0.0;
    }
    else if (error != std::errc())
        return false;
    value = v;
    p = q;
    return true;
}
} // namespace veltspire

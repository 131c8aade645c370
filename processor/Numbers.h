#pragma once
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace veltspire
{
// Nearest integer with exact halves going to the even neighbour; NaN gives 0 and values past the
// 32-bit range saturate, so a wild value never turns into undefined behaviour.
inline int32_t roundHalfEven(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return (int32_t) -2147483647 - 1;
    const double below = std::floor(v);
    const double frac = v - below;
    double r = below;
    if (frac > 0.5)
        r = below + 1.0;
    else if (frac == 0.5)
        r = std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
    if (r >= 2147483647.0)
        return 2147483647;
    return (int32_t) r;
}

// A number with a fixed count of decimals and a full stop whatever the C locale says.
inline juce::String fixedText(double v, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    for (char* c = text; *c != 0; ++c)
        if (*c == ',')
            *c = '.';
    return juce::String(text);
}

// The decimal number at `p`, read in the C locale's terms whatever the locale: an optional sign,
// digits with an optional point (one digit at least), an optional exponent ("e" or "E", an optional
// sign, digits). Every digit counts, however many there are, and nothing overflows on the way; a
// value too small for a double reads as zero. False, with `p` where it was, when there is no number
// at `p` or its value is too large for a double; otherwise `p` ends after the number.
bool readDecimal(juce::String::CharPointerType& p, double& value);
} // namespace veltspire

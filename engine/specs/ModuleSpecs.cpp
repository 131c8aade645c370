/*
 * Turns knob positions into physical values and text, and finds a module's record from its family
 * and type. A position from 0 to 1 goes through knobPhysical, which applies the knob's curve, and
 * formatKnob prints the result; knobNormalised goes the other way. knobShown sits between the two
 * for the two tone knobs whose displayed frequency differs from their setting, and its result can
 * be handed to formatKnob. The name, label and beat tables are read by index, so tables that
 * belong together must keep the same order.
 */
#include "engine/specs/ModuleSpecs.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace velt
{
const char* const slotNames[slotCount] = { "Source 1", "Source 2", "Source 3", "Shaper",
                                           "Filter 1", "Filter 2", "Mod 1",    "Mod 2",
                                           "Mod 3",    "FX 1",     "FX 2",     "FX 3" };
// Runs parallel to slotNames and uses the family numbers moduleCount indexes by: slot 3, Shaper,
// is family 1 and so offers two modules.
const int slotFamily[slotCount] = { 0, 0, 0, 1, 2, 2, 3, 3, 3, 4, 4, 4 };

const char* const modSourceNames[modSourceCount] = { "None",     "Mod 1", "Mod 2",     "Mod 3",
                                                     "Amp Env",  "Velocity", "Key", "Mod Wheel",
                                                     "Aftertouch", "Random" };

const char* const seqRateLabels[seqRateCount] = { "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32" };
// Lengths count quarter notes as one beat, in the order of seqRateLabels. A triplet is two thirds
// of its plain length: 1/8T is 1/2 * 2/3 = 1/3.
const double seqRateBeats[seqRateCount] = { 1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0 };
const char* const seqArpLabels[seqArpCount] = { "Off", "Played", "Up", "Down", "Up-Down", "Random" };

const char* const syncLabels[syncCount] = { "Off", "4 bars", "2 bars", "1 bar", "1/2",  "1/4",
                                            "1/8", "1/16",   "1/32",   "1/4T",  "1/8T", "1/16T" };
// The 0.0 belongs to Off and is a marker, not a length, so it must be caught before anything
// divides by it. A bar counts as four beats, which makes 4 bars 16.
const double syncBeats[syncCount] = { 0.0, 16.0, 8.0, 4.0, 2.0, 1.0, 1.0 / 2.0, 1.0 / 4.0, 1.0 / 8.0,
                                      2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0 };

const char* const stairRateLabels[stairRateCount] = { "4 bars", "2 bars", "1 bar", "1/2",  "1/4", "1/8",
                                                      "1/16",   "1/32",   "1/4T",  "1/8T", "1/16T" };
// The same lengths as syncBeats without the leading Off, so each index here is one lower.
const double stairRateBeats[stairRateCount] = { 16.0, 8.0, 4.0, 2.0, 1.0, 1.0 / 2.0, 1.0 / 4.0, 1.0 / 8.0,
                                                2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0 };

const char* const lfoShapeLabels[5] = { "Sine", "Triangle", "Saw", "Square", "Random" };
const char* const retrigLabels[2] = { "Free", "Note" };
const char* const filterModeLabels[4] = { "LP", "BP", "HP", "Notch" };
const char* const slopeLabels[2] = { "12", "24" };
const char* const mothTableLabels[8] = { "Glass", "Throat", "Pulse", "Saw", "Organ", "Hollow", "Bell", "Growl" };
const char* const mothWarpLabels[3] = { "Bend", "Mirror", "Sync" };
const char* const twangeryExciteLabels[3] = { "Pluck", "Bow", "Blow" };
const char* const sprockleRatioLabels[sprockleRatioCount] = { "0.5", "1", "1.41", "1.5", "2", "2.5",
                                                              "2.76", "3", "3.5", "4", "5", "6",
                                                              "7", "8", "9", "11" };
// Must match sprockleRatioLabels entry for entry, since the knob's index picks both the text and
// the number.
const double sprockleRatios[sprockleRatioCount] = { 0.5,  1.0, 1.41, 1.5, 2.0, 2.5, 2.76, 3.0,
                                                    3.5, 4.0, 5.0,  6.0, 7.0, 8.0, 9.0,  11.0 };

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double pi = 3.1415926535897932384626433832795;

// A knob position clamped to 0..1; NaN counts as 0.
double clampUnit(double x)
{
    // Written as a negated comparison because any comparison with NaN is false, so NaN lands here
    // along with the negatives.
    if (! (x > 0.0))
        return 0.0;
    return x > 1.0 ? 1.0 : x;
}

// The inverse curves' final clamp: below 0 (or NaN) gives 0, above 1 gives 1.
double clampInverse(double t)
{
    if (! (t >= 0.0))
        return 0.0;
    return t < 1.0 ? t : 1.0;
}

// A double as an int, saturating at the int range; NaN gives 0.
int toIntSaturated(double v)
{
    // NaN has to go first: it would fail both range tests below and reach the cast, which is
    // undefined for a value an int cannot hold.
    if (std::isnan(v))
        return 0;
    if (v >= (double) INT_MAX)
        return INT_MAX;
    if (v <= (double) INT_MIN)
        return INT_MIN;
    return (int) v;
}

int roundedInt(double v) { return toIntSaturated(std::round(v)); }
int truncatedInt(double v) { return toIntSaturated(std::trunc(v)); }

// Fixed-point texts always use a full stop, whatever decimal separator the process's C locale has.
void useFullStop(char* text)
{
    for (; *text != 0; ++text)
        if (*text == ',')
            *text = '.';
}

const char* const vowelLetters[5] = { "A", "E", "I", "O", "U" };

void formatVowel(double v, char* text, size_t size)
{
    // The 0.005 nudge lets a value just under a whole vowel count as that vowel. For 1.996 the
    // floor is 2 and pct rounds -0.4 to 0, so the text is I; without it the text would be E-I
    // 100%.
    const int h = toIntSaturated(std::floor(v + 0.005));
    const int i = h < 0 ? 0 : (h > 4 ? 4 : h);
    const int pct = roundedInt(100.0 * (v - (double) i));
    // Testing h > 3 also keeps vowelLetters[i + 1] inside the array, because U has no next letter.
    if (h > 3 || pct < 1)
        std::snprintf(text, size, "%s", vowelLetters[i]);
    else
        std::snprintf(text, size, "%s-%s %d%%", vowelLetters[i], vowelLetters[i + 1], pct);
}
} // namespace

int moduleCount(int family)
{
    // Each count must equal the length of that family's array in moduleSpec, because it is the
    // only bound on the index there.
    static constexpr int counts[familyCount] = { 5, 2, 4, 4, 3 };
    return family >= 0 && family < familyCount ? counts[family] : 0;
}

const ModuleSpec* moduleSpec(Family family, int type)
{
    return moduleSpec((int) family, type);
}

const ModuleSpec* moduleSpec(int family, int type)
{
    // Type 0 and negative types have no record. An unknown family has a count of 0, so it also
    // stops here, and type - 1 below is a valid index.
    if (type <= 0 || type > moduleCount(family))
        return nullptr;
    switch (family)
    {
        case familySources:
        {
            const ModuleSpec* const specs[] = { &grubwellSpec(), &mothpaneSpec(), &sprockleSpec(),
                                                &twangerySpec(), &sootbinSpec() };
            return specs[type - 1];
        }
        case familyShapers:
        {
            const ModuleSpec* const specs[] = { &kettlebaneSpec(), &creasemongerSpec() };
            return specs[type - 1];
        }
        case familyFilters:
        {
            const ModuleSpec* const specs[] = { &slurridgeSpec(), &sogbottomSpec(), &gobmouthSpec(),
                                                &combwallopSpec() };
            return specs[type - 1];
        }
        case familyModulators:
        {
            const ModuleSpec* const specs[] = { &ticklebackSpec(), &slumpworksSpec(), &dicemoldSpec(),
                                                &stairpotSpec() };
            return specs[type - 1];
        }
        case familyEffects:
        {
            const ModuleSpec* const specs[] = { &wobblejarSpec(), &drippleSpec(), &cavepuddingSpec() };
            return specs[type - 1];
        }
        default:
            return nullptr;
    }
}

double knobPhysical(const KnobSpec& knob, double normalised)
{
    const double x = clampUnit(normalised);
    switch (knob.curve)
    {
        case knobCurve::linear:
            return knob.min + (knob.max - knob.min) * x;
        case knobCurve::exponential:
            // Needs a minimum above zero. Equal steps multiply by equal factors: on 20 to 20000,
            // position 0.5 gives 20 * 1000^0.5, about 632.
            return knob.min * std::pow(knob.max / knob.min, x);
        case knobCurve::squared:
            return knob.min + (knob.max - knob.min) * x * x;
        case knobCurve::stepped:
            // Halves round away from zero, so the 0 of a -3 to 3 knob covers values strictly
            // between -0.5 and 0.5.
            return std::round(knob.min + (knob.max - knob.min) * x);
        default:
            return knob.min;
    }
}

// Undoes knobPhysical curve by curve, with results clamped to 0..1: 300 on a squared 0 to 10000
// knob gives sqrt(0.03), about 0.1732. A stepped value is not snapped first, so 2.4 on 0 to 3
// gives 0.8, which knobPhysical reads back as 2.
double knobNormalised(const KnobSpec& knob, double physical)
{
    switch (knob.curve)
    {
        case knobCurve::linear:
        case knobCurve::stepped:
            return clampInverse((physical - knob.min) / (knob.max - knob.min));
        case knobCurve::exponential:
            // The logarithm has no real value at or below zero, so such input, and NaN, goes to
            // the bottom of the knob.
            if (! (physical > 0.0))
                return 0.0;
            return clampInverse(std::log(physical / knob.min) / std::log(knob.max / knob.min));
        case knobCurve::squared:
        {
            const double t = (physical - knob.min) / (knob.max - knob.min);
            if (! (t > 0.0))
                return 0.0;
            return clampInverse(std::sqrt(t));
        }
        default:
            return 0.0;
    }
}

double knobShown(const ModuleSpec& module, int knob, double normalised, double sampleRate)
{
    if (knob < 0 || knob >= maxKnobs)
        return 0.0;
    const KnobSpec& spec = module.knobs[knob];
    const double v = knobPhysical(spec, normalised);

    // Compares addresses, not contents, so this works only on the record the spec function
    // returned; a copy would be treated as an ordinary module.
    const bool kettleTone = &module == &kettlebaneSpec() && knob == 2;
    const bool chorusTone = &module == &wobblejarSpec() && knob == 3;
    if (! kettleTone && ! chorusTone)
        return v;

    double fc;
    if (sampleRate > 0.0)
    {
        fc = 0.45 * sampleRate < v ? 0.45 * sampleRate : v;
    }
    else
    {
        // Without a usable sample rate the answer is worked out for 48 kHz, where the same 0.45
        // limit is 21600 Hz.
        sampleRate = 48000.0;
        fc = 21600.0 < v ? 21600.0 : v;
    }

    // Coefficient of a one-pole low-pass set to fc. The lambda gives its power response at w
    // radians per sample, which is 1 at w = 0 and falls towards pi.
    const double g = 1.0 - std::exp(-twoPi * fc / sampleRate);
    const double p = 1.0 - g;
    const auto power = [g, p, kettleTone](double w) {
        double r = g * g / (1.0 - 2.0 * p * std::cos(w) + p * p);
        if (kettleTone)
        {
            // The Kettle Drive's response has an extra factor cos(w/2) squared, which drops to
            // zero at half the sample rate. Its half-power point therefore always lies below that,
            // and the branch for a filter that never gets there serves the chorus alone.
            const double c = std::cos(w / 2.0);
            r *= c * c;
        }
        return r;
    };

    double result;
    if (power(pi) > 0.5)
    {
        result = sampleRate / 2.0;
    }
    else
    {
        // Bisection works because the power only falls as w rises: lo stays where it is above one
        // half and hi where it is not. Sixty halvings shrink the interval to the limit of a
        // double.
        double lo = 0.0, hi = pi;
        for (int i = 0; i < 60; ++i)
        {
            const double mid = (lo + hi) / 2.0;
            if (power(mid) > 0.5)
                lo = mid;
            else
                hi = mid;
        }
        result = (lo + hi) / 2.0 * sampleRate / twoPi;
    }
    // The half-power point can lie above the knob's range: half of 48 kHz is 24000, which is cut
    // to 20000.
    return result < spec.max ? result : spec.max;
}

void formatKnob(const KnobSpec& knob, double normalised, char* text, size_t size, double shown)
{
    if (text == nullptr || size == 0)
        return;
    text[0] = 0;

    // A negative or NaN shown means none was given, and the value comes from the position instead.
    // A signed knob's negative knobShown result is therefore recomputed, to the same value if the
    // position is the same.
    const double v = shown >= 0.0 ? shown : knobPhysical(knob, normalised);
    switch (knob.format)
    {
        case knobFormat::percent:
            std::snprintf(text, size, "%d%%", roundedInt(v));
            break;
        case knobFormat::signedPercent:
            std::snprintf(text, size, "%+d%%", roundedInt(v));
            break;
        case knobFormat::frequency:
            if (v >= 1000.0)
            {
                std::snprintf(text, size, "%.2f kHz", v / 1000.0);
                useFullStop(text);
            }
            else
            {
                std::snprintf(text, size, "%d Hz", roundedInt(v));
            }
            break;
        case knobFormat::lowFrequency:
            // The number of decimals is chosen before rounding, giving 2.00 Hz but 12.5 Hz.
            std::snprintf(text, size, v < 10.0 ? "%.2f Hz" : "%.1f Hz", v);
            useFullStop(text);
            break;
        case knobFormat::milliseconds:
            if (v >= 1000.0)
                std::snprintf(text, size, "%.2f s", v / 1000.0);
            else
                std::snprintf(text, size, v < 10.0 ? "%.1f ms" : "%.0f ms", v);
            useFullStop(text);
            break;
        case knobFormat::octaves:
            std::snprintf(text, size, "%+d oct", truncatedInt(v));
            break;
        case knobFormat::cents:
            std::snprintf(text, size, "%+d ct", roundedInt(v));
            break;
        case knobFormat::count:
            std::snprintf(text, size, "%d", truncatedInt(v));
            break;
        case knobFormat::decibels:
            std::snprintf(text, size, "%+.1f dB", v);
            useFullStop(text);
            break;
        case knobFormat::degrees:
            std::snprintf(text, size, "%d deg", roundedInt(v));
            break;
        case knobFormat::label:
            if (knob.labels == nullptr)
            {
                std::snprintf(text, size, "?");
            }
            else
            {
                // The table holds one text per integer 0..max: an index outside it takes the nearer end.
                const int last = truncatedInt(knob.max);
                // Truncating is enough because a stepped knob's value is already whole. The lower
                // clamp comes last, so the index cannot end up negative even with a negative
                // maximum.
                int index = truncatedInt(v);
                if (index > last)
                    index = last;
                if (index < 0)
                    index = 0;
                std::snprintf(text, size, "%s", knob.labels[index]);
            }
            break;
        case knobFormat::semitones:
            std::snprintf(text, size, "%+d st", roundedInt(v));
            break;
        case knobFormat::vowel:
            formatVowel(v, text, size);
            break;
        default:
            break; // unknown format: empty text
    }
}
} // namespace velt

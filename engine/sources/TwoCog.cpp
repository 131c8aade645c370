/*
 * Adds one block of a two-sine phase modulation voice to both output buffers. Each call turns the
 * knobs into block targets for pitch, index, feedback and level, then the sample loop ramps index,
 * feedback and level from the previous call's targets to the new ones. Phases, modulator history
 * and envelope carry over in the struct, so a voice's blocks must be rendered in playing order. A
 * negative last value marks the first call, which starts on its targets without a ramp.
 */
#include "engine/sources/TwoCog.h"

#include "engine/specs/ModuleSpecs.h"
#include "engine/tables/SprockleSine.h"

#include <algorithm>
#include <cmath>

namespace velt
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
constexpr double ln10 = 2.302585092994046;

// Linear read of one cycle of the table at phase `ph` (any positive value; only its fraction counts).
inline float readSine(const float* sine, double ph)
{
    const double fraction = ph - (double) (int64_t) ph; // truncation, ph > 0
    const float scaled = (float) fraction * 4096.0f;
    // A fraction just under 1 can round up to 1.0f and give 4096; the clamp then reads entry 4096
    // with weight 1, so the table needs 4097 entries.
    int k = (int) scaled;
    if (k > 4095)
        k = 4095;
    return sine[k] + (sine[k + 1] - sine[k]) * (scaled - (float) k);
}
} // namespace

bool TwoCog::render(const float* knobs, double pitch, double sampleRate, float* outL, float* outR, int count,
                    float fadeFrom, float fadeTo)
{
    const SprockleSine& table = SprockleSine::get();

    const double ratio = sprockleRatios[std::clamp((int) std::round(15.0 * (double) knobs[0]), 0, sprockleRatioCount - 1)];
    const double amount = knobs[1];
    const double fbRequest = knobs[2];
    // Exponential from 10 ms to 10 s; knob 0.5 gives about 316 ms.
    const double decayMs = 10.0 * std::pow(1000.0, (double) knobs[3]);
    const double octave = 12.0 * std::round(6.0 * (double) knobs[4] - 3.0);
    const double fine = (200.0 * (double) knobs[5] - 100.0) / 100.0;
    const float level = knobs[6];

    // Frequencies.
    const double note = pitch + octave + fine;
    double f;
    if (note != cachedNote)
    {
        f = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
        cachedNote = note;
        cachedFreq = f;
    }
    else
        f = cachedFreq;
    const double fm = ratio * f;

    // Index envelope: falls by 60 dB over the Decay time; fully up it holds.
    if (decayMs < 9999.0)
    {
        if (decayMs != cachedDecayMs || count != cachedCount || sampleRate != cachedRate)
        {
            // One factor covers the whole block, hence count in the key: 32 samples at 48 kHz with
            // a 1000 ms decay give about 0.9954.
            decayFactor = std::exp(count * -3.0 * ln10 / (decayMs * 0.001 * sampleRate));
            cachedDecayMs = decayMs;
            cachedCount = count;
            cachedRate = sampleRate;
        }
        envelope = envelope * decayFactor;
    }
    const double rawIndex = 8.0 * amount * amount * envelope;

    // Alias limit: keep the sidebands (about 1.4 * index + 5 of them) below the highest
    // frequency whose fold-back still lands at or above 16 kHz.
    const double top = std::max(sampleRate - 16000.0, sampleRate / 2.0);
    const double nyq = sampleRate / 2.0;
    double feedback = 0.0;
    double limit;
    if (fbRequest > 0.0)
    {
        double s = 1.0;
        if (1000.0 * rawIndex > 1.0)
        {
            const double x = std::log(1000.0 * rawIndex) / (nyq / fm);
            if (x > 1e-4)
            {
                const double q = std::log(x / 1e-4) / 11.512925464970229;
                // The divisor is ln(1e5), so x from 1e-4 to 10 spans the table logarithmically: x
                // = 0.1 gives q = 0.6 and p = 306.6.
                if (q < 1.0)
                {
                    const double p = 511.0 * q;
                    const int k = std::min((int) p, 510);
                    s = table.fbLimit[k] + (table.fbLimit[k + 1] - table.fbLimit[k]) * (p - k);
                }
                else
                    s = table.fbLimit[511];
            }
        }
        s = std::min(s, 1.0);
        feedback = std::min(s, fbRequest);
        limit = ((top - f) / fm - 5.0) / 1.4 * std::max(1.0 - feedback, 0.02);
    }
    else
        limit = ((top - f) / fm - 5.0) / 1.4;
    // High notes can drive the limit below zero, which leaves a plain sine. At 48 kHz, ratio 1 and
    // no feedback, f = 4000 gives (7 - 5) / 1.4 = 1.43.
    limit = std::max(limit, 0.0);
    const double index = std::min(limit, rawIndex);

    const double index0 = lastIndex < 0.0 ? index : lastIndex;
    const double fb0 = lastFeedback < 0.0 ? feedback : lastFeedback;
    const float level0 = lastLevel < 0.0f ? level : lastLevel;
    lastIndex = index;
    lastFeedback = feedback;
    lastLevel = level;

    const double carrierInc = std::min(f / sampleRate, 0.49);
    const double modInc = fm / sampleRate;
    // Averages the last two modulator outputs (1/2) and converts radians to cycles (1/2pi).
    const double fbScale = 1.0 / (4.0 * pi);
    const float* sine = table.sine;
    float m1 = modHistory[0], m2 = modHistory[1];
    // Without feedback in the old or new value the feedback term is zero: skip it.
    const bool withFeedback = fb0 != 0.0 || feedback != 0.0;
    double cp = carrierPhase, mp = modPhase;

    for (int j = 0; j < count; ++j)
    {
        // Reaches 1 on the last sample, so the next block ramps on from exactly these targets.
        const double r = (double) (j + 1) / count;
        float m;
        if (withFeedback)
        {
            const double fbNow = fb0 + r * (feedback - fb0);
            m = readSine(sine, mp + fbNow * fbScale * ((double) m1 + (double) m2) + 1.0);
        }
        else
            m = readSine(sine, mp + 1.0);
        const double indexNow = index0 + r * (index - index0);
        // The offset keeps the phase positive for readSine: an index of 8 swings it by at most
        // 1.27 cycles.
        const float c = readSine(sine, cp + (indexNow / twoPi) * (double) m + 4.0);

        const float levelNow = (float) (level0 + r * (level - level0));
        const float fade = (float) (fadeFrom + ((double) j / count) * (fadeTo - fadeFrom));
        const float out = levelNow * 0.8164966f * c * fade;
        outL[j] += out;
        outR[j] += out;

        cp += carrierInc;
        if (cp >= 1.0)
            cp -= 1.0;
        mp += modInc;
        // Unlike the carrier's, this increment is not capped and may exceed one cycle, so the
        // whole part is dropped.
        mp -= (double) (int64_t) mp;
        m2 = m1;
        m1 = m;
    }

    carrierPhase = cp;
    modPhase = mp;
    modHistory[0] = m1;
    modHistory[1] = m2;
    const double lf = (double) level * fadeTo;
    // The output gain is sqrt(2/3), so a full-level sine has mean square (2/3) / 2 = 1/3.
    power = lf * lf / 3.0;
    return false;
}
} // namespace velt

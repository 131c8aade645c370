#include "engine/effects/DripDelay.h"

#include "engine/specs/ModuleSpecs.h"

#include <algorithm>
#include <cmath>

namespace qzfx
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;
constexpr int stepLength = 32;
constexpr double longestMs = 2000.0;

// The interpolator reaches two samples ahead of its read point and one behind it: a read delay kept
// in [minRead, length - 2] only ever touches samples already written and not yet overwritten.
constexpr double minRead = 3.0;

// Rational tanh approximation reaching +-1 at +-3.
double clip(double v)
{
    if (v > 3.0)
        return 1.0;
    if (v < -3.0)
        return -1.0;
    return v * (27.0 + v * v) / (27.0 + 9.0 * v * v);
}

template <bool Masked>
void runRange(DrippleCore& c, float* left, float* right, int start, int count, float fadeFrom, float fadeTo)
{
    using delaymem::readBehind;
    float* const mL = c.memL.data();
    float* const mR = c.memR.data();
    const int32_t length = c.length;
    for (int j = 0; j < count; ++j)
    {
        const int k = start + 1 + j;
        const double s = k * c.rampStep;
        const double fb = c.feedback[0] + s * (c.feedback[1] - c.feedback[0]);
        const double tone = c.toneCoef[0] + s * (c.toneCoef[1] - c.toneCoef[0]);
        const double dry = c.dryGain[0] + s * (c.dryGain[1] - c.dryGain[0]);
        const double wet = c.wetGain[0] + s * (c.wetGain[1] - c.wetGain[0]);
        const double inL = left[j], inR = right[j];

        const double uL = readBehind<Masked>(mL, length, c.writePos, c.written, c.delayStart[0] + c.delayStep[0] * k);
        c.toneL = c.toneL * tone + (1.0 - tone) * uL;
        c.highL = c.highCoef * (c.highL + c.toneL - c.hpInL);
        c.hpInL = c.toneL;
        mL[c.writePos] = (float) clip(inL + fb * c.highL);

        const double uR = readBehind<Masked>(mR, length, c.writePos, c.written, c.delayStart[1] + c.delayStep[1] * k);
        c.toneR = c.toneR * tone + (1.0 - tone) * uR;
        c.highR = c.highCoef * (c.highR + c.toneR - c.hpInR);
        c.hpInR = c.toneR;
        mR[c.writePos] = (float) clip(inR + fb * c.highR);

        if (++c.writePos == length)
            c.writePos = 0;
        if (Masked && c.written < length)
            ++c.written;

        const double g = fadeFrom + ((double) fadeTo - fadeFrom) * (k - 1) / 32.0;
        left[j] = (float) (inL + g * (dry * inL + wet * uL - inL));
        right[j] = (float) (inR + g * (dry * inR + wet * uR - inR));

        if (inL == 0.0 && inR == 0.0)
            c.silentRun = std::fabs(uL) < 1e-7 && std::fabs(uR) < 1e-7 ? c.silentRun + 1 : 0;
        else
            c.silentRun = 0;
    }
}
} // namespace

void DrippleCore::prepare(double rate)
{
    sampleRate = rate;
    const bool usable = std::isfinite(rate) && rate > 0.0;
    length = usable ? (int32_t) std::ceil(rate * 2004.75 / 1000.0) + 4 : 0;
    memL.assign((size_t) length, 0.0f);
    memR.assign((size_t) length, 0.0f);
    written = length;
    writePos = 0;
    flutterPhase = 0.0;
    delayNow = -1.0;
    toneL = toneR = hpInL = hpInR = highL = highR = 0.0;
    silentRun = 0;
    clean = true;
    lastFeedback = lastTone = lastMix = -1.0;
}

void DrippleCore::wipe()
{
    written = 0;
    toneL = toneR = hpInL = hpInR = highL = highR = 0.0;
    clean = true;
}

void DrippleCore::reset()
{
    wipe();
    writePos = 0;
    flutterPhase = 0.0;
    delayNow = -1.0;
    wowPhase = 0.0;
    silentRun = 0;
    lastFeedback = lastTone = lastMix = -1.0;
}

double DrippleCore::echoTimeMs(float timeKnob, float syncKnob, double bpm)
{
    const int sync = std::min(11, (int) velt::knobPhysical(velt::drippleSpec().knobs[1], delaymem::unit(syncKnob)));
    if (sync >= 1 && bpm > 0.0)
    {
        double t = 60000.0 * velt::syncBeats[sync] / bpm;
        if (std::isinf(t))
            return longestMs; // a tempo this close to zero has no shorter octave that fits
        while (t > longestMs)
            t /= 2.0;
        return t;
    }
    return velt::knobPhysical(velt::drippleSpec().knobs[0], delaymem::unit(timeKnob));
}

void DrippleCore::setup(const float* knobs, double bpm)
{
    if (length == 0)
        return;
    const double sr = sampleRate;
    const double timeMs = echoTimeMs(knobs[0], knobs[1], bpm);
    const double feedbackKnob = delaymem::unit(knobs[2]);
    const double toneKnob = delaymem::unit(knobs[3]);
    const double wobbleKnob = delaymem::unit(knobs[4]);
    const double mixKnob = delaymem::unit(knobs[5]);

    if (! clean && silentRun >= length)
        wipe();

    // Tape glide toward the target, at most 16 samples per step.
    const double target = timeMs * 0.001 * sr;
    const double cur = delayNow < 0.0 ? target : delayNow;
    const double a = std::exp(-32.0 / (sr * 0.08));
    const double next = cur + std::clamp((target - cur) * (1.0 - a), -16.0, 16.0);
    delayNow = next;

    // Wow and flutter, the right side a quarter cycle after the left.
    const double dw = 0.0025 * wobbleKnob * sr;
    const double df = 0.00025 * wobbleKnob * sr;
    const double wow = wowPhase, flutter = flutterPhase;
    const double wowNext = wow + 17.6 / sr;
    const double flutterNext = flutter + 201.6 / sr;
    wowPhase = wowNext - std::floor(wowNext);
    flutterPhase = flutterNext - std::floor(flutterNext);
    const double maxRead = (double) (length - 2);
    for (int c = 0; c < 2; ++c)
    {
        auto wobble = [&](double x, double y) {
            return dw * std::sin(twoPi * (x + c / 4.0)) + df * std::sin(twoPi * (y + c / 4.0));
        };
        const double from = std::clamp(cur + wobble(wow, flutter), minRead, maxRead);
        const double to = std::clamp(next + wobble(wowNext, flutterNext), minRead, maxRead);
        delayStart[c] = from;
        delayStep[c] = (to - from) / stepLength;
    }

    const double fb = 0.95 * feedbackKnob;
    feedback[0] = lastFeedback < 0.0 ? fb : lastFeedback;
    feedback[1] = fb;
    lastFeedback = fb;

    const double fc = std::min(800.0 * std::pow(22.5, toneKnob), 0.45 * sr);
    const double pole = std::exp(-twoPi * fc / sr);
    toneCoef[0] = lastTone < 0.0 ? pole : lastTone;
    toneCoef[1] = pole;
    lastTone = pole;

    highCoef = std::exp(-twoPi * 90.0 / sr);

    delaymem::equalPowerMix(lastMix, mixKnob, 1.0, dryGain, wetGain);

    rampStep = 1.0 / stepLength;
}

void DrippleCore::processRange(float* left, float* right, int start, int count, float fadeFrom, float fadeTo)
{
    if (length == 0 || count <= 0)
        return;
    if (clean && delaymem::rangeIsSilent(left, right, count))
    {
        // Skipped samples count as written zeros.
        if (written < length)
        {
            delaymem::zeroSpan(memL.data(), length, writePos, count);
            delaymem::zeroSpan(memR.data(), length, writePos, count);
            written = std::min(length, written + count);
        }
        writePos = (writePos + count) % length;
        silentRun += count;
        return;
    }
    clean = false;
    if (written < length)
        runRange<true>(*this, left, right, start, count, fadeFrom, fadeTo);
    else
        runRange<false>(*this, left, right, start, count, fadeFrom, fadeTo);
}
} // namespace qzfx

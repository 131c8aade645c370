#include "engine/effects/TinChorus.h"

#include "engine/specs/ModuleSpecs.h"

#include <algorithm>
#include <cmath>

namespace velt
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;
constexpr int stepLength = 32;

// A routed knob value as the set-up uses it: 0..1, NaN as 0.
float unitKnob(float x)
{
    if (! (x > 0.0f))
        return 0.0f;
    return x > 1.0f ? 1.0f : x;
}

bool rangeIsSilent(const float* left, const float* right, int count)
{
    for (int j = 0; j < count; ++j)
        if (left[j] != 0.0f || right[j] != 0.0f)
            return false;
    return true;
}

// One channel of a range: cubic read at the ramped delay, low-pass, warm-up and blend, in place.
void chorusChannel(const TinChorus& c, const float* line, double delayStart, double delaySlope, double& tone,
                   float* io, int start, int count, float fadeFrom, float fadeTo)
{
    const int32_t length = c.length;
    const double lengthD = (double) length;
    for (int j = 0; j < count; ++j)
    {
        const int i = start + j;
        double r = (double) (c.stepWritePos + i) - (delayStart + delaySlope * i);
        if (r < 0.0)
            r += lengthD;
        else if (r >= lengthD)
            r -= lengthD;
        // At very low sample rates a step is longer than the line and one wrap is not enough.
        if (r < 0.0 || r >= lengthD)
        {
            r -= std::floor(r / lengthD) * lengthD;
            if (!(r >= 0.0 && r < lengthD))
                r = 0.0;
        }
        // 0 <= r < length here, so truncation is the floor.
        const int32_t k = (int32_t) r;
        const double f = r - (double) k;
        int32_t im1 = k - 1, i0 = k, i1 = k + 1, i2 = k + 2;
        if (k < 1 || k >= length - 2)
        {
            if (im1 < 0)
                im1 += length;
            if (i0 >= length)
                i0 -= length;
            if (i1 >= length)
                i1 -= length;
            if (i2 >= length)
                i2 -= length;
        }
        const double ym1 = line[im1], y0 = line[i0], y1 = line[i1], y2 = line[i2];
        const float wet = (float) (((((y0 - y1) * 1.5 + (y2 - ym1) * 0.5) * f + (2.0 * y1 + ym1 - 2.5 * y0 - 0.5 * y2)) * f
                                    + (y1 - ym1) * 0.5)
                                       * f
                                   + y0);
        tone = tone + (wet - tone) * c.stepToneCoef;

        double w = 1.0;
        if (c.stepFilled + i < length)
            w = std::clamp(((double) (c.stepFilled + i) - c.warmStart) / c.warmSpan, 0.0, 1.0);
        const double m = c.mixFrom + (c.mixTo - c.mixFrom) * (i + 1) * c.stepFraction;
        const double g = fadeFrom + ((double) fadeTo - fadeFrom) * i * c.stepFraction;
        const double dry = io[j];
        io[j] = (float) (dry + g * m * w * (tone - dry));
    }
}
} // namespace

void TinChorus::prepare(double rate)
{
    sampleRate = rate;
    const bool usable = std::isfinite(rate) && rate > 0.0;
    length = usable ? (int32_t) std::ceil(rate * 40.0 / 1000.0) + 4 : 0;
    lineL.assign((size_t) length, 0.0f);
    lineR.assign((size_t) length, 0.0f);
    reset();
}

void TinChorus::reset()
{
    std::fill(lineL.begin(), lineL.end(), 0.0f);
    std::fill(lineR.begin(), lineR.end(), 0.0f);
    writePos = 0;
    silentRun = length;
    filled = 0;
    phase = 0.0;
    toneL = toneR = 0.0;
    mixLast = -1.0;
    phaseSeen = -1.0;
    delayEndL = delayEndR = -1.0;
}

void TinChorus::setup(const float* knobs, double /*bpm*/)
{
    if (length == 0)
        return;
    const float rateKnob = unitKnob(knobs[0]);
    const float depthKnob = unitKnob(knobs[1]);
    const float widthKnob = unitKnob(knobs[2]);
    const float toneKnob = unitKnob(knobs[3]);
    const float mixKnob = unitKnob(knobs[4]);
    const double ms = sampleRate / 1000.0;
    const double maxDelay = (double) (length - 4);

    if (rateKnob != rateKnobSeen)
    {
        rateHz = knobPhysical(wobblejarSpec().knobs[0], rateKnob);
        rateKnobSeen = rateKnob;
    }
    if (toneKnob != toneKnobSeen || sampleRate != rateSampleRate)
    {
        const double fc = std::min(knobPhysical(wobblejarSpec().knobs[3], toneKnob), sampleRate * 0.45);
        toneCoef = 1.0 - std::exp(-twoPi * fc / sampleRate);
        toneKnobSeen = toneKnob;
        rateSampleRate = sampleRate;
    }

    const double nextPhase = phase + rateHz * stepLength / sampleRate;
    const double width = widthKnob * pi;
    const double depthMs = 4.0 * depthKnob;

    const bool phaseCached = phase == phaseSeen;
    double startL, startR;
    if (phaseCached && width == widthSeen)
    {
        startL = sinL;
        startR = sinR;
    }
    else
    {
        startL = std::sin(twoPi * phase);
        startR = std::sin(twoPi * phase + width);
    }
    const double endL = std::sin(twoPi * nextPhase);
    const double endR = std::sin(twoPi * nextPhase + width);
    sinL = endL;
    sinR = endR;
    widthSeen = width;

    auto delayFor = [&](double s) { return std::min((7.0 + (s * 0.5 + 0.5) * depthMs) * ms, maxDelay); };
    delayStartL = phaseCached && delayEndL >= 0.0 ? delayEndL : delayFor(startL);
    delayEndL = delayFor(endL);
    delaySlopeL = (delayEndL - delayStartL) / stepLength;
    delayStartR = phaseCached && delayEndR >= 0.0 ? delayEndR : delayFor(startR);
    delayEndR = delayFor(endR);
    delaySlopeR = (delayEndR - delayStartR) / stepLength;

    mixFrom = mixLast >= 0.0 ? mixLast : (double) mixKnob;
    mixTo = mixKnob;
    mixLast = mixKnob;
    stepToneCoef = toneCoef;

    warmStart = 11.0 * ms;
    warmSpan = 5.0 * ms;
    stepFraction = 1.0 / stepLength;
    stepWritePos = writePos;
    stepFilled = filled;

    phase = nextPhase - std::floor(nextPhase);
    phaseSeen = phase;
}

void TinChorus::processRange(float* left, float* right, int start, int count, float fadeFrom, float fadeTo)
{
    if (length == 0 || count <= 0)
        return;
    if (rangeIsSilent(left, right, count))
    {
        if (silentRun >= length)
        {
            filled = std::min(length, filled + count);
            writePos = (writePos + count) % length;
            return;
        }
        silentRun += count;
    }
    else
    {
        silentRun = 0;
    }

    float* const lL = lineL.data();
    float* const lR = lineR.data();
    for (int j = 0; j < count; ++j)
    {
        lL[writePos] = left[j];
        lR[writePos] = right[j];
        if (++writePos == length)
            writePos = 0;
    }
    filled = std::min(length, filled + count);

    chorusChannel(*this, lL, delayStartL, delaySlopeL, toneL, left, start, count, fadeFrom, fadeTo);
    chorusChannel(*this, lR, delayStartR, delaySlopeR, toneR, right, start, count, fadeFrom, fadeTo);
}
} // namespace velt

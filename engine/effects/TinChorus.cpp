/*
 * Turns stereo input into a modulated-delay chorus, one 32-sample step at a time. Once a step,
 * setup turns the knobs into delay and mix ramps and snapshots the write position. processRange
 * then stores the dry range in both lines before chorusPair reads them back and blends in place.
 * The pieces of a step must follow their setup in order, because reads count from the snapshot
 * while the write position moves on. End values of one step become the start of the next, so knob
 * changes glide.
 */
#include "engine/effects/TinChorus.h"

#include "engine/Lanes.h"
#include "engine/specs/ModuleSpecs.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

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
    // The negated test sends NaN the same way as negatives. A NaN let through would also differ
    // from its remembered value in setup at each step.
    if (! (x > 0.0f))
        return 0.0f;
    return x > 1.0f ? 1.0f : x;
}

bool rangeIsSilent(const float* left, const float* right, int count)
{
    // The comparison is exact: -0.0 counts as silence, while a tiny value such as 1e-30 or a NaN
    // does not.
    for (int j = 0; j < count; ++j)
        if (left[j] != 0.0f || right[j] != 0.0f)
            return false;
    return true;
}

// A read position r of a line of `length` samples held to 0 <= r < length: one wrap, or at very low
// sample rates (where a step is longer than the line) as many as it takes.
double wrapRead(double r, double lengthD)
{
    if (r < 0.0)
        r += lengthD;
    else if (r >= lengthD)
        r -= lengthD;
    // A second pass is also needed when a tiny negative plus the length rounds to the length
    // itself. With a length of 8, r = -13 becomes -5 after the single wrap, and floor(-5 / 8) = -1
    // then brings it to 3.
    if (r < 0.0 || r >= lengthD)
    {
        r -= std::floor(r / lengthD) * lengthD;
        if (!(r >= 0.0 && r < lengthD))
            r = 0.0;
    }
    return r;
}

// Taps k-1..k+2 of a line around read index k (0 <= k < length), wrapped at the line's ends.
void tapsAround(const float* line, int32_t length, int32_t k, double* y)
{
    // For a length of 1924, k = 0 takes its first tap from 1923, and k = 1923 takes its last two
    // from 0 and 1.
    int32_t im1 = k - 1, i0 = k, i1 = k + 1, i2 = k + 2;
    if (im1 < 0)
        im1 += length;
    if (i0 >= length)
        i0 -= length;
    if (i1 >= length)
        i1 -= length;
    if (i2 >= length)
        i2 -= length;
    y[0] = line[im1];
    y[1] = line[i0];
    y[2] = line[i1];
    y[3] = line[i2];
}

// Both channels of a range in SSE2 lanes (left low, right high): cubic read at the ramped delay,
// low-pass, warm-up and blend, in place. Each lane does the operations of one channel alone, in
// the same order, so the values are those of one channel at a time; the two low-pass recursions
// run side by side.
__attribute__((always_inline)) inline void chorusPair(TinChorus& c, const float* lineL, const float* lineR, float* left,
                                                      float* right, int start, int count, float fadeFrom, float fadeTo)
{
    const int32_t length = c.length;
    const double lengthD = (double) length;
    const __m128d len = _mm_set1_pd(lengthD);
    const __m128d delayStart = _mm_set_pd(c.delayStartR, c.delayStartL);
    const __m128d delaySlope = _mm_set_pd(c.delaySlopeR, c.delaySlopeL);
    const __m128d coef = _mm_set1_pd(c.stepToneCoef);
    __m128d tone = _mm_set_pd(c.toneR, c.toneL);
    for (int j = 0; j < count; ++j)
    {
        // The index counts from the start of the step, not of the range, so the ramps continue
        // unbroken when a step is split into pieces.
        const int i = start + j;
        const __m128d unwrapped =
            _mm_set1_pd((double) (c.stepWritePos + i)) - (delayStart + delaySlope * _mm_set1_pd((double) i));
        // wrapRead's single wrap in the lanes; any lane still outside takes all of wrapRead.
        const __m128d below = _mm_cmplt_pd(unwrapped, _mm_setzero_pd());
        // Excluding lanes already below zero mirrors the else-if of wrapRead, so a lane gets at
        // most one correction.
        const __m128d above = _mm_andnot_pd(below, _mm_cmpge_pd(unwrapped, len));
        __m128d r = _mm_or_pd(_mm_andnot_pd(_mm_or_pd(below, above), unwrapped),
                              _mm_or_pd(_mm_and_pd(below, unwrapped + len), _mm_and_pd(above, unwrapped - len)));
        if (_mm_movemask_pd(_mm_or_pd(_mm_cmplt_pd(r, _mm_setzero_pd()), _mm_cmpge_pd(r, len))) != 0)
        {
            double lanes[2];
            _mm_storeu_pd(lanes, unwrapped);
            r = _mm_set_pd(wrapRead(lanes[1], lengthD), wrapRead(lanes[0], lengthD));
        }
        // 0 <= r < length here, so truncation is the floor.
        const __m128i k = _mm_cvttpd_epi32(r);
        const __m128d f = r - _mm_cvtepi32_pd(k);
        const int32_t kL = _mm_cvtsi128_si32(k);
        const int32_t kR = _mm_cvtsi128_si32(_mm_shuffle_epi32(k, 1));
        __m128d ym1, y0, y1, y2;
        // The unaligned loads take indices k-1 to k+2, so k may be at most length - 3. If either
        // channel is nearer an end, both take the wrapped path.
        if (kL >= 1 && kL < length - 2 && kR >= 1 && kR < length - 2)
        {
            const __m128 a = _mm_loadu_ps(lineL + kL - 1);
            const __m128 b = _mm_loadu_ps(lineR + kR - 1);
            // Interleaving regroups the taps by age instead of by channel: lo holds left and right
            // at k-1, then at k; hi holds k+1, then k+2.
            const __m128 lo = _mm_unpacklo_ps(a, b);
            const __m128 hi = _mm_unpackhi_ps(a, b);
            ym1 = _mm_cvtps_pd(lo);
            y0 = _mm_cvtps_pd(_mm_movehl_ps(lo, lo));
            y1 = _mm_cvtps_pd(hi);
            y2 = _mm_cvtps_pd(_mm_movehl_ps(hi, hi));
        }
        else
        {
            double tl[4], tr[4];
            tapsAround(lineL, length, kL, tl);
            tapsAround(lineR, length, kR, tr);
            ym1 = _mm_set_pd(tr[0], tl[0]);
            y0 = _mm_set_pd(tr[1], tl[1]);
            y1 = _mm_set_pd(tr[2], tl[2]);
            y2 = _mm_set_pd(tr[3], tl[3]);
        }
        const __m128d cubic =
            ((((y0 - y1) * 1.5 + (y2 - ym1) * 0.5) * f + (2.0 * y1 + ym1 - 2.5 * y0 - 0.5 * y2)) * f + (y1 - ym1) * 0.5)
                * f
            + y0;
        const __m128d wet = _mm_cvtps_pd(_mm_cvtpd_ps(cubic)); // the read is a float
        tone = tone + (wet - tone) * coef;

        double w = 1.0;
        // Right after a reset the line has no history for the longest delay, so the wet part is
        // held at zero for 11 ms and faded in over 5 ms. At 48 kHz that is samples 528 to 768.
        if (c.stepFilled + i < length)
            w = std::clamp(((double) (c.stepFilled + i) - c.warmStart) / c.warmSpan, 0.0, 1.0);
        // Mix uses i + 1 and so lands on its target at the last sample, while the fade uses i and
        // starts exactly at fadeFrom. From 0.2 to 0.6, sample 15 gets 0.2 + 0.4 * 16 / 32 = 0.4.
        const double m = c.mixFrom + (c.mixTo - c.mixFrom) * (i + 1) * c.stepFraction;
        const double g = fadeFrom + ((double) fadeTo - fadeFrom) * i * c.stepFraction;
        const __m128d dry = _mm_cvtps_pd(_mm_setr_ps(left[j], right[j], 0.0f, 0.0f));
        const __m128 out = _mm_cvtpd_ps(dry + _mm_set1_pd(g * m * w) * (tone - dry));
        _mm_store_ss(left + j, out);
        _mm_store_ss(right + j, _mm_shuffle_ps(out, out, 1));
    }
    // The low-pass states go back to the record so that the next range carries on from them.
    c.toneL = _mm_cvtsd_f64(tone);
    c.toneR = _mm_cvtsd_f64(_mm_unpackhi_pd(tone, tone));
}

// chorusPair compiled for any x86-64 and, where the processor has it, with the AVX encoding of the
// same SSE2 operations (three-operand forms, fewer register copies; the same results).
__attribute__((target("avx"))) void chorusPairAvx(TinChorus& c, const float* lineL, const float* lineR, float* left,
                                                  float* right, int start, int count, float fadeFrom, float fadeTo)
{
    // Forced inlining compiles the body under this function's own target attribute.
    chorusPair(c, lineL, lineR, left, right, start, count, fadeFrom, fadeTo);
}

void chorusPairSse2(TinChorus& c, const float* lineL, const float* lineR, float* left, float* right, int start,
                    int count, float fadeFrom, float fadeTo)
{
    chorusPair(c, lineL, lineR, left, right, start, count, fadeFrom, fadeTo);
}
} // namespace

void TinChorus::prepare(double rate)
{
    sampleRate = rate;
    const bool usable = std::isfinite(rate) && rate > 0.0;
    // An unusable rate leaves the length at 0, which makes setup and processRange return at once.
    // At 48 kHz the line gets 1920 + 4 = 1924 samples.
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
    // Cleared lines already count as fully silent, so silent input after a reset takes the short
    // path at once. This relies on prepare setting the length first.
    silentRun = length;
    filled = 0;
    phase = 0.0;
    toneL = toneR = 0.0;
    // Negative marks make the next setup start from its own targets instead of ramping from old
    // values. The tone and rate caches stay, since they depend on knobs and sample rate alone.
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
        // The cutoff is capped at 0.45 of the sample rate, which limits the coefficient to about
        // 0.94. The sample rate is part of the cache test because the same knob gives another
        // coefficient at another rate.
        const double fc = std::min(knobPhysical(wobblejarSpec().knobs[3], toneKnob), sampleRate * 0.45);
        toneCoef = 1.0 - std::exp(-twoPi * fc / sampleRate);
        toneKnobSeen = toneKnob;
        rateSampleRate = sampleRate;
    }

    const double nextPhase = phase + rateHz * stepLength / sampleRate;
    // Full width puts the right oscillator half a cycle from the left; zero width gives both
    // channels the same delay.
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

    // The sine is mapped from -1..1 to 0..1 before scaling. At 48 kHz and full depth the delay
    // runs from 336 to 528 samples; at half depth a sine of 0 gives 8 ms, or 384.
    auto delayFor = [&](double s) { return std::min((7.0 + (s * 0.5 + 0.5) * depthMs) * ms, maxDelay); };
    // Starting from the previous end delay keeps the read position continuous when depth or width
    // changes. A move from 336 to 528 becomes a slope of 6 samples per sample rather than a jump.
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

    // The phase is wrapped only after the end sines are taken, and phaseSeen gets the wrapped
    // value so that the next step recognises them as its own start.
    phase = nextPhase - std::floor(nextPhase);
    phaseSeen = phase;
}

void TinChorus::processRange(float* left, float* right, int start, int count, float fadeFrom, float fadeTo)
{
    if (length == 0 || count <= 0)
        return;
    if (rangeIsSilent(left, right, count))
    {
        // With a whole line of zeros behind it, silent input gives silent output and there is
        // nothing to store. The counters still advance so that positions and warm-up stay in step.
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
        // The dry input must be stored before the blend, which overwrites the same buffers.
        lL[writePos] = left[j];
        lR[writePos] = right[j];
        if (++writePos == length)
            writePos = 0;
    }
    filled = std::min(length, filled + count);

    const bool avx = lanePath() != LanePath::sse2;
    (avx ? chorusPairAvx : chorusPairSse2)(*this, lL, lR, left, right, start, count, fadeFrom, fadeTo);
}
} // namespace velt

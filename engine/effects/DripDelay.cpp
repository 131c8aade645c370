#include "engine/effects/DripDelay.h"

#include "engine/Lanes.h"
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

// Rational tanh approximation reaching +-1 at +-3, in both lanes.
__m128d clip(__m128d v)
{
    const __m128d over = _mm_cmpgt_pd(v, _mm_set1_pd(3.0));
    const __m128d under = _mm_cmplt_pd(v, _mm_set1_pd(-3.0));
    const __m128d rational = v * (27.0 + v * v) / (27.0 + 9.0 * v * v);
    const __m128d limit = _mm_or_pd(_mm_and_pd(over, _mm_set1_pd(1.0)), _mm_and_pd(under, _mm_set1_pd(-1.0)));
    return _mm_or_pd(_mm_andnot_pd(_mm_or_pd(over, under), rational), limit);
}

// Both channels of a range in SSE2 lanes (left low, right high), each lane doing one channel's
// operations in the order of one channel at a time, so the same values; the two channels' filter
// recursions run side by side. With Masked set, only the `written` newest samples count (older taps
// read as zero) and `written` grows by a sample per sample. Without it, the lanes outside `heard`
// read as +0, what masked reads give where every tap lies beyond the written samples.
template <bool Masked>
__attribute__((always_inline)) inline void runRange(DrippleCore& c, float* left, float* right, int start, int count,
                                                    float fadeFrom, float fadeTo, __m128d heard)
{
    float* const mL = c.memL.data();
    float* const mR = c.memR.data();
    const int32_t length = c.length;
    const __m128d delayStart = _mm_loadu_pd(c.delayStart);
    const __m128d delayStep = _mm_loadu_pd(c.delayStep);
    const __m128d highCoef = _mm_set1_pd(c.highCoef);
    __m128d toneState = _mm_set_pd(c.toneR, c.toneL);
    __m128d hpIn = _mm_set_pd(c.hpInR, c.hpInL);
    __m128d high = _mm_set_pd(c.highR, c.highL);
    int32_t writePos = c.writePos;
    int64_t silentRun = c.silentRun;
    for (int j = 0; j < count; ++j)
    {
        const int k = start + 1 + j;
        const double s = k * c.rampStep;
        const double fb = c.feedback[0] + s * (c.feedback[1] - c.feedback[0]);
        const double tone = c.toneCoef[0] + s * (c.toneCoef[1] - c.toneCoef[0]);
        const double dry = c.dryGain[0] + s * (c.dryGain[1] - c.dryGain[0]);
        const double wet = c.wetGain[0] + s * (c.wetGain[1] - c.wetGain[0]);
        const float inL = left[j], inR = right[j];
        const __m128d in = _mm_cvtps_pd(_mm_setr_ps(inL, inR, 0.0f, 0.0f));

        const __m128d delay = delayStart + delayStep * _mm_set1_pd((double) k);
        __m128d u;
        if (Masked)
        {
            double d[2];
            _mm_storeu_pd(d, delay);
            u = _mm_set_pd(delaymem::readBehind<true>(mR, length, writePos, c.written, d[1]),
                           delaymem::readBehind<true>(mL, length, writePos, c.written, d[0]));
        }
        else
            u = _mm_and_pd(delaymem::readPairBehind(mL, mR, length, writePos, delay), heard);
        toneState = toneState * _mm_set1_pd(tone) + _mm_set1_pd(1.0 - tone) * u;
        high = highCoef * (high + toneState - hpIn);
        hpIn = toneState;
        const __m128 fed = _mm_cvtpd_ps(clip(in + _mm_set1_pd(fb) * high));
        _mm_store_ss(mL + writePos, fed);
        _mm_store_ss(mR + writePos, _mm_shuffle_ps(fed, fed, 1));
        if (++writePos == length)
            writePos = 0;
        if (Masked && c.written < length)
            ++c.written;

        const double g = fadeFrom + ((double) fadeTo - fadeFrom) * (k - 1) / 32.0;
        const __m128 out = _mm_cvtpd_ps(in + _mm_set1_pd(g) * (_mm_set1_pd(dry) * in + _mm_set1_pd(wet) * u - in));
        _mm_store_ss(left + j, out);
        _mm_store_ss(right + j, _mm_shuffle_ps(out, out, 1));

        if (inL == 0.0f && inR == 0.0f)
        {
            const double uL = _mm_cvtsd_f64(u), uR = _mm_cvtsd_f64(_mm_unpackhi_pd(u, u));
            silentRun = std::fabs(uL) < 1e-7 && std::fabs(uR) < 1e-7 ? silentRun + 1 : 0;
        }
        else
            silentRun = 0;
    }
    c.writePos = writePos;
    c.silentRun = silentRun;
    c.toneL = _mm_cvtsd_f64(toneState);
    c.toneR = _mm_cvtsd_f64(_mm_unpackhi_pd(toneState, toneState));
    c.hpInL = _mm_cvtsd_f64(hpIn);
    c.hpInR = _mm_cvtsd_f64(_mm_unpackhi_pd(hpIn, hpIn));
    c.highL = _mm_cvtsd_f64(high);
    c.highR = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
}

// The ranges compiled for any x86-64 and, where the processor has it, with the AVX encoding of the
// same SSE2 operations (three-operand forms, fewer register copies; the same results).
template <bool Masked>
__attribute__((target("avx"))) void runRangeAvx(DrippleCore& c, float* left, float* right, int start, int count,
                                                float fadeFrom, float fadeTo, __m128d heard)
{
    runRange<Masked>(c, left, right, start, count, fadeFrom, fadeTo, heard);
}

template <bool Masked>
void runRangeSse2(DrippleCore& c, float* left, float* right, int start, int count, float fadeFrom, float fadeTo,
                  __m128d heard)
{
    runRange<Masked>(c, left, right, start, count, fadeFrom, fadeTo, heard);
}

template <bool Masked>
void runRangeBest(DrippleCore& c, float* left, float* right, int start, int count, float fadeFrom, float fadeTo,
                  __m128d heard)
{
    const bool avx = velt::lanePath() != velt::LanePath::sse2;
    (avx ? runRangeAvx<Masked> : runRangeSse2<Masked>)(c, left, right, start, count, fadeFrom, fadeTo, heard);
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
    const int kFirst = start + 1, kLast = start + count;
    const __m128d all = _mm_castsi128_pd(_mm_set1_epi32(-1));
    __m128d heard = all;
    if (written < length && ! delaymem::readsWithinWritten(delayStart, delayStep, 2, kFirst, kLast, written))
    {
        // A side whose reads all lie beyond the written samples (each tap at least delay - 2 samples
        // old) reads as silence; only reads on both sides of the boundary need each tap checked.
        bool split = true;
        for (int j = 0; j < 2; ++j)
            if (! delaymem::readsWithinWritten(delayStart + j, delayStep + j, 1, kFirst, kLast, written))
            {
                heard = j == 0 ? _mm_unpackhi_pd(_mm_setzero_pd(), heard) : _mm_unpacklo_pd(heard, _mm_setzero_pd());
                split = split && delaymem::delaysWithin(delayStart + j, delayStep + j, 1, kFirst, kLast,
                                                        (double) written + count + 3.0, HUGE_VAL);
            }
        if (! split)
        {
            runRangeBest<true>(*this, left, right, start, count, fadeFrom, fadeTo, all);
            return;
        }
    }
    runRangeBest<false>(*this, left, right, start, count, fadeFrom, fadeTo, heard);
    written = std::min(length, written + count);
}
} // namespace qzfx

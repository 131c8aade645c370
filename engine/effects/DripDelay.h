#pragma once
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <vector>

namespace qzfx
{
// Helpers shared by the delay-memory effects (Drip Delay, Cave).
namespace delaymem
{
// Four-tap Catmull-Rom interpolation between x0 and x1 at fraction t, into `out`. T is double or a
// vector of doubles (__m128d, __m256d), whose lanes then compute exactly what the scalar form does.
template <typename T>
__attribute__((always_inline)) inline void catmullRomInto(T& out, const T& xm1, const T& x0, const T& x1, const T& x2,
                                                          const T& t)
{
    out = ((xm1 - 2.5 * x0 + 2.0 * x1 - 0.5 * x2 + ((x2 - xm1) * 0.5 + (x0 - x1) * 1.5) * t) * t + (x1 - xm1) * 0.5) * t
          + x0;
}

inline double catmullRom(double xm1, double x0, double x1, double x2, double t)
{
    double out;
    catmullRomInto(out, xm1, x0, x1, x2, t);
    return out;
}

// Reads `mem` (a circular memory of `length` samples whose next write goes to `writePos`) at `delay`
// samples behind the write position. The delay must lie in 2 < delay < length - 1, so that all four
// taps hold samples already written. With Masked set, only the `written` newest samples count: any
// older tap reads as zero. That is how a wipe is done without touching the whole memory at once.
template <bool Masked>
inline double readBehind(const float* mem, int32_t length, int32_t writePos, int32_t written, double delay)
{
    double r = (double) writePos - delay;
    if (r < 0.0)
        r += (double) length;
    const int32_t i = (int32_t) r;
    const double t = r - (double) i;
    if (! Masked && i >= 1 && i < length - 2)
        return catmullRom(mem[i - 1], mem[i], mem[i + 1], mem[i + 2], t); // no tap wraps
    int32_t idx[4] = { i - 1, i, i + 1, i + 2 };
    double x[4];
    for (int n = 0; n < 4; ++n)
    {
        if (idx[n] < 0)
            idx[n] += length;
        else if (idx[n] >= length)
            idx[n] -= length;
        if (Masked)
        {
            int32_t age = writePos - idx[n];
            if (age <= 0)
                age += length;
            x[n] = age <= written ? (double) mem[idx[n]] : 0.0;
        }
        else
        {
            x[n] = mem[idx[n]];
        }
    }
    return catmullRom(x[0], x[1], x[2], x[3], t);
}

// Reads two memories at once in SSE2 lanes (a low, b high), each `delay` behind the write position:
// per lane the operations of readBehind<false>, in the same order, so the same values.
inline __m128d readPairBehind(const float* a, const float* b, int32_t length, int32_t writePos, __m128d delay)
{
    __m128d r = _mm_sub_pd(_mm_set1_pd((double) writePos), delay);
    r = _mm_add_pd(r, _mm_and_pd(_mm_cmplt_pd(r, _mm_setzero_pd()), _mm_set1_pd((double) length))); // behind 0 wraps
    const __m128i iv = _mm_cvttpd_epi32(r);
    const __m128d t = _mm_sub_pd(r, _mm_cvtepi32_pd(iv));
    const int32_t ia = _mm_cvtsi128_si32(iv);
    const int32_t ib = _mm_cvtsi128_si32(_mm_shuffle_epi32(iv, 1));
    if (ia >= 1 && ia < length - 2 && ib >= 1 && ib < length - 2)
    {
        // Taps i-1..i+2 of both memories, transposed into pairs.
        const __m128 ta = _mm_loadu_ps(a + ia - 1);
        const __m128 tb = _mm_loadu_ps(b + ib - 1);
        const __m128 lo = _mm_unpacklo_ps(ta, tb);
        const __m128 hi = _mm_unpackhi_ps(ta, tb);
        __m128d x;
        catmullRomInto(x, _mm_cvtps_pd(lo), _mm_cvtps_pd(_mm_movehl_ps(lo, lo)), _mm_cvtps_pd(hi),
                       _mm_cvtps_pd(_mm_movehl_ps(hi, hi)), t);
        return x;
    }
    double d[2];
    _mm_storeu_pd(d, delay);
    return _mm_set_pd(readBehind<false>(b, length, writePos, length, d[1]),
                      readBehind<false>(a, length, writePos, length, d[0]));
}

// True when the read delays `delayStart[j] + delayStep[j] * k` of `memories` memories lie in
// low..high for every k in kFirst..kLast. The delays move linearly across a step, so their extremes
// are at the ends.
inline bool delaysWithin(const double* delayStart, const double* delayStep, int memories, int kFirst, int kLast,
                         double low, double high)
{
    for (int j = 0; j < memories; ++j)
    {
        const double first = delayStart[j] + delayStep[j] * kFirst;
        const double last = delayStart[j] + delayStep[j] * kLast;
        if (! (first >= low && first <= high && last >= low && last <= high))
            return false;
    }
    return true;
}

// True when reads at those delays touch only the `written` newest samples: a tap is at most delay + 2
// samples old, so masked reads would read what plain ones do.
inline bool readsWithinWritten(const double* delayStart, const double* delayStep, int memories, int kFirst, int kLast,
                               int32_t written)
{
    return delaysWithin(delayStart, delayStep, memories, kFirst, kLast, 0.0, (double) written - 3.0);
}

// Zeroes `count` samples from `from` on, wrapping at `length`.
inline void zeroSpan(float* mem, int32_t length, int32_t from, int32_t count)
{
    for (int32_t n = 0; n < count; ++n)
    {
        mem[from] = 0.0f;
        if (++from == length)
            from = 0;
    }
}

// A knob or setting held to 0..1; NaN counts as 0.
inline double unit(double x)
{
    if (! (x > 0.0))
        return 0.0;
    return x > 1.0 ? 1.0 : x;
}

// Equal-power dry and wet gains for the start of a step (the previous Mix, or this one when there is
// none: a negative `lastMix`) and for its end; the wet pair is scaled by `wetScale`. The previous
// call left the gains of `lastMix` at the end of the pairs, so a step starts from those, and a Mix
// that has not moved needs no new ones.
inline void equalPowerMix(double& lastMix, double mix, double wetScale, double dry[2], double wet[2])
{
    constexpr double halfPi = 3.14159265358979323846 / 2.0;
    const double m0 = lastMix < 0.0 ? mix : lastMix;
    if (lastMix < 0.0)
    {
        dry[0] = std::cos(m0 * halfPi);
        wet[0] = wetScale * std::sin(m0 * halfPi);
    }
    else
    {
        dry[0] = dry[1];
        wet[0] = wet[1];
    }
    if (mix == m0)
    {
        dry[1] = dry[0];
        wet[1] = wet[0];
    }
    else
    {
        dry[1] = std::cos(mix * halfPi);
        wet[1] = wetScale * std::sin(mix * halfPi);
    }
    lastMix = mix;
}

// True when both channels of the range are exactly zero.
inline bool rangeIsSilent(const float* left, const float* right, int count)
{
    for (int j = 0; j < count; ++j)
        if (left[j] != 0.0f || right[j] != 0.0f)
            return false;
    return true;
}
} // namespace delaymem

// Stereo tape echo of an effect slot: one delay memory per channel, a delay time that glides toward
// its target like a tape transport, wow and flutter a quarter cycle apart between the sides, optional
// tempo sync, and a feedback loop through a tone low-pass, a 90 Hz high-pass and a soft clipper.
// Knobs: 0 Time, 1 Sync, 2 Feedback, 3 Tone, 4 Wobble, 5 Mix. The engine calls setup() once per
// 32-sample control step and processRange() for the pieces of that step, in order; prepare() sizes
// the memories off the audio thread.
struct DrippleCore
{
    std::vector<float> memL;     // left delay memory
    std::vector<float> memR;     // right delay memory
    int32_t length = 0;          // samples in each memory; 0 until prepared (the core then does nothing)
    int32_t writePos = 0;        // next write index
    double sampleRate = 48000.0; // rate the memories were sized for
    double delayNow = -1.0;      // tape-smoothed delay in samples; negative: none
    double wowPhase = 0.0;       // cycles, 0..1
    double flutterPhase = 0.0;   // cycles, 0..1
    double toneL = 0.0, toneR = 0.0; // tone low-pass states
    double hpInL = 0.0, hpInR = 0.0; // previous inputs of the 90 Hz high-passes
    double highL = 0.0, highR = 0.0; // 90 Hz high-pass outputs
    int64_t silentRun = 0;       // consecutive samples of silent input and silent delayed signal
    bool clean = true;           // both memories and the six filter states are known to be zero
    double delayStart[2] = { 0.0, 0.0 }; // read delay (samples), left and right, at the step start
    double delayStep[2] = { 0.0, 0.0 };  // read delay change per sample of the step
    double feedback[2] = { 0.0, 0.0 };   // at the start and end of the step
    double toneCoef[2] = { 0.0, 0.0 };   // tone pole at the start and end of the step
    double highCoef = 0.0;               // exp(-2 pi 90 / sampleRate)
    double dryGain[2] = { 1.0, 1.0 };
    double wetGain[2] = { 0.0, 0.0 };
    double rampStep = 1.0 / 32.0;        // fraction of a step per sample
    double lastFeedback = -1.0;          // previous step's values; negative: none
    double lastTone = -1.0;
    double lastMix = -1.0;
    // Samples written since the memories were last wiped, at most `length`. Older positions read as
    // zero, so a wipe costs nothing on the audio thread however long the memories are.
    int32_t written = 0;

    // Sizes and zeroes the memories for the rate (may allocate) and clears the running state.
    void prepare(double rate);
    // Empties the memories and puts the running state back to its start; never allocates.
    void reset();
    // Per-step set-up from the slot's six knob values (0..1) and the host tempo.
    void setup(const float* knobs, double bpm);
    // Processes samples `start`..`start + count - 1` of the step in place.
    void processRange(float* left, float* right, int start, int count, float fadeFrom, float fadeTo);

    // The echo time in ms for the Time and Sync knobs (0..1) at a host tempo: a synced time halved
    // until it fits in 2000 ms, the Time knob when Sync is off or the tempo is not positive.
    static double echoTimeMs(float timeKnob, float syncKnob, double bpm);

private:
    void wipe();
};
} // namespace qzfx

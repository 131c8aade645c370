#include "engine/effects/Cave.h"

#include "engine/Lanes.h"
#include "engine/effects/DripDelay.h"
#include "engine/specs/ModuleSpecs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace qzfx
{
const double caveLineMs[8] = { 41.3, 47.9, 53.7, 61.1, 67.9, 73.3, 83.9, 91.7 };
const double caveDiffuseMs[4] = { 4.77, 3.59, 5.31, 3.13 };

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;
constexpr double diffusion = 0.62;
constexpr double minRead = 3.0; // keeps the four taps on written samples (see delaymem::readBehind)

using delaymem::unit;

// Rate ratios of the line oscillators, 3.95... ** (j / 7).
const double lfoSpread[8] = { std::pow(3.9523809523809526, 0 / 7.0), std::pow(3.9523809523809526, 1 / 7.0),
                              std::pow(3.9523809523809526, 2 / 7.0), std::pow(3.9523809523809526, 3 / 7.0),
                              std::pow(3.9523809523809526, 4 / 7.0), std::pow(3.9523809523809526, 5 / 7.0),
                              std::pow(3.9523809523809526, 6 / 7.0), std::pow(3.9523809523809526, 7 / 7.0) };

// Decay times outside what the knob offers are held to a range in which the network still decays.
double safeDecay(double seconds)
{
    if (! (seconds > 0.01))
        return 0.01;
    return seconds < 100.0 ? seconds : 100.0;
}

// One all-pass diffuser over `count` samples of `in`, into `out`. A stretch that does not wrap reads
// every position once before writing it, so each sample sees the same stored value as it would one at
// a time; the plain loop over the stretch vectorises.
__attribute__((always_inline)) inline void diffuse(CaveCore& c, int d, const double* in, double* out, int count)
{
    float* const memory = c.diffusers[d].data();
    const int32_t length = c.diffuserLength[d];
    int32_t pos = c.diffuserPos[d];
    for (int n = 0; n < count;)
    {
        const int stretch = std::min(count - n, (int) (length - pos));
        float* const m = memory + pos;
        for (int i = 0; i < stretch; ++i)
        {
            const double a = m[i];
            const double v = in[n + i] - diffusion * a;
            m[i] = (float) v;
            out[n + i] = a + diffusion * v;
        }
        n += stretch;
        pos += stretch;
        if (pos == length)
            pos = 0;
    }
    c.diffuserPos[d] = pos;
}

// Decay gains and damping poles of lines j.. (as many as T has lanes) at step fraction s: ramped from
// the previous setting while ramping. T is a vector of doubles.
template <typename T>
__attribute__((always_inline)) inline void lineCoefficients(const CaveCore& c, int j, const T& s, T& gain, T& pole)
{
    std::memcpy(&gain, c.lineGain + j, sizeof gain);
    std::memcpy(&pole, c.dampPole + j, sizeof pole);
    if (c.ramping)
    {
        T oldGain, oldPole;
        std::memcpy(&oldGain, c.oldGain + j, sizeof oldGain);
        std::memcpy(&oldPole, c.oldPole + j, sizeof oldPole);
        gain = oldGain + s * (gain - oldGain);
        pole = oldPole + s * (pole - oldPole);
    }
}

// Two lines at a time in SSE2 lanes: each line's decay gain and damping pole for the sample, its
// interpolated read `delayStart + delayStep * k` behind the write position, the damping low-pass and
// the gain, into y. The same operations in the same order as one line at a time, so the same values.
// For memories read in full (no wipe pending).
void readLinesPaired(CaveCore& c, float* const* mem, double s, int k, double* y)
{
    const int32_t length = c.lineLength;
    const __m128d sv = _mm_set1_pd(s);
    const __m128d kv = _mm_set1_pd((double) k);
    const __m128d one = _mm_set1_pd(1.0);
    for (int j = 0; j < 8; j += 2)
    {
        __m128d gain, pole;
        lineCoefficients(c, j, sv, gain, pole);
        const __m128d delay = _mm_add_pd(_mm_loadu_pd(c.delayStart + j), _mm_mul_pd(_mm_loadu_pd(c.delayStep + j), kv));
        const __m128d x = delaymem::readPairBehind(mem[j], mem[j + 1], length, c.writePos, delay);
        __m128d state = _mm_loadu_pd(c.dampState + j);
        state = _mm_add_pd(_mm_mul_pd(pole, state), _mm_mul_pd(_mm_sub_pd(one, pole), x));
        _mm_storeu_pd(c.dampState + j, state);
        _mm_storeu_pd(y + j, _mm_mul_pd(state, gain));
    }
}

// The wet pair (left, right) from the line outputs y, then the Hadamard mix of y written back into
// the lines with the diffused input, and the write position advanced.
void mixAndWrite(CaveCore& c, float* const* mem, double* y, double dL, double dR, double* wet)
{
    wet[0] = 0.5 * (y[0] - y[2] + y[4] - y[6]);
    wet[1] = 0.5 * (y[1] - y[3] + y[5] - y[7]);
    for (int stride = 1; stride < 8; stride *= 2)
        for (int i = 0; i < 8; ++i)
            if ((i & stride) == 0)
            {
                const double a = y[i], b = y[i + stride];
                y[i] = a + b;
                y[i + stride] = a - b;
            }
    for (int j = 0; j < 8; ++j)
        mem[j][c.writePos] = (float) (0.35355339059327373 * y[j] + ((j & 1) == 0 ? dL : dR));
    if (++c.writePos == c.lineLength)
        c.writePos = 0;
}

// A piece of a range: the input, the diffused input and the wet output of each sample.
constexpr int chunkLength = 32;
struct Chunk
{
    double xL[chunkLength], xR[chunkLength];
    double dL[chunkLength], dR[chunkLength];
    double wet[2 * chunkLength]; // left and right interleaved
};

// The line network over a chunk, one line at a time. With Masked set, taps older than `written` read
// as zero and `written` grows by a sample per sample.
template <bool Masked>
void linesSingle(CaveCore& c, float* const* mem, int k0, Chunk& b, int count)
{
    const int32_t length = c.lineLength;
    for (int n = 0; n < count; ++n)
    {
        const int k = k0 + n;
        const double s = k * c.rampStep;
        double y[8];
        for (int j = 0; j < 8; ++j)
        {
            const double gain = c.ramping ? c.oldGain[j] + s * (c.lineGain[j] - c.oldGain[j]) : c.lineGain[j];
            const double pole = c.ramping ? c.oldPole[j] + s * (c.dampPole[j] - c.oldPole[j]) : c.dampPole[j];
            const double x = delaymem::readBehind<Masked>(mem[j], length, c.writePos, c.written,
                                                          c.delayStart[j] + c.delayStep[j] * k);
            c.dampState[j] = pole * c.dampState[j] + (1.0 - pole) * x;
            y[j] = c.dampState[j] * gain;
        }
        mixAndWrite(c, mem, y, b.dL[n], b.dR[n], b.wet + 2 * n);
        if (Masked && c.written < length)
            ++c.written;
    }
}

// The line network over a chunk, two lines at a time.
void linesPaired(CaveCore& c, float* const* mem, int k0, Chunk& b, int count)
{
    for (int n = 0; n < count; ++n)
    {
        const int k = k0 + n;
        double y[8];
        readLinesPaired(c, mem, k * c.rampStep, k, y);
        mixAndWrite(c, mem, y, b.dL[n], b.dR[n], b.wet + 2 * n);
    }
}

// The interpolated reads of lines j..j+3 for sample k (write position wp) in AVX lanes, as
// readLinesPaired does two.
__attribute__((target("avx"), always_inline)) inline __m256d readLinesQuad(const CaveCore& c, float* const* mem, int j,
                                                                          int k, int32_t wp)
{
    const int32_t length = c.lineLength;
    const __m256d delay = _mm256_add_pd(_mm256_loadu_pd(c.delayStart + j),
                                        _mm256_mul_pd(_mm256_loadu_pd(c.delayStep + j), _mm256_set1_pd((double) k)));
    __m256d r = _mm256_sub_pd(_mm256_set1_pd((double) wp), delay);
    r = _mm256_add_pd(r, _mm256_and_pd(_mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_LT_OQ),
                                       _mm256_set1_pd((double) length))); // a position behind 0 wraps
    const __m128i iv = _mm256_cvttpd_epi32(r);
    const __m256d t = _mm256_sub_pd(r, _mm256_cvtepi32_pd(iv));
    const __m128i inside =
        _mm_and_si128(_mm_cmpgt_epi32(iv, _mm_setzero_si128()), _mm_cmplt_epi32(iv, _mm_set1_epi32(length - 2)));
    if (_mm_movemask_ps(_mm_castsi128_ps(inside)) == 0xF)
    {
        // Taps i-1..i+2 of the four lines, transposed into one vector per tap.
        __m128 t0 = _mm_loadu_ps(mem[j] + _mm_extract_epi32(iv, 0) - 1);
        __m128 t1 = _mm_loadu_ps(mem[j + 1] + _mm_extract_epi32(iv, 1) - 1);
        __m128 t2 = _mm_loadu_ps(mem[j + 2] + _mm_extract_epi32(iv, 2) - 1);
        __m128 t3 = _mm_loadu_ps(mem[j + 3] + _mm_extract_epi32(iv, 3) - 1);
        _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
        __m256d x;
        delaymem::catmullRomInto(x, _mm256_cvtps_pd(t0), _mm256_cvtps_pd(t1), _mm256_cvtps_pd(t2), _mm256_cvtps_pd(t3),
                                 t);
        return x;
    }
    double d[4];
    _mm256_storeu_pd(d, delay);
    return _mm256_set_pd(delaymem::readBehind<false>(mem[j + 3], length, wp, length, d[3]),
                         delaymem::readBehind<false>(mem[j + 2], length, wp, length, d[2]),
                         delaymem::readBehind<false>(mem[j + 1], length, wp, length, d[1]),
                         delaymem::readBehind<false>(mem[j], length, wp, length, d[0]));
}

// readLinesQuad, with Masked set the lanes outside `heard` read as +0.
template <bool Masked>
__attribute__((target("avx"), always_inline)) inline __m256d readHeard(const CaveCore& c, float* const* mem, int j,
                                                                      int k, int32_t wp, __m256d heard)
{
    const __m256d x = readLinesQuad(c, mem, j, k, wp);
    return Masked ? _mm256_and_pd(x, heard) : x;
}

// Strides 1 and 2 of the Hadamard mix inside a group of four.
__attribute__((target("avx"), always_inline)) inline __m256d hadamard4(__m256d v)
{
    const __m256d a1 = _mm256_unpacklo_pd(v, v), b1 = _mm256_unpackhi_pd(v, v);
    v = _mm256_blend_pd(_mm256_add_pd(a1, b1), _mm256_sub_pd(a1, b1), 0xA);
    const __m256d a2 = _mm256_permute2f128_pd(v, v, 0x00), b2 = _mm256_permute2f128_pd(v, v, 0x11);
    return _mm256_blend_pd(_mm256_add_pd(a2, b2), _mm256_sub_pd(a2, b2), 0xC);
}

// The rest of sample n (k = k0 + n) from the eight reads x: damping and gains, the wet pair, the
// Hadamard mix written back at wp with the diffused input.
__attribute__((target("avx"), always_inline)) inline void networkQuad(const CaveCore& c, float* const* mem, Chunk& b,
                                                                     int n, int k, int32_t wp, __m256d xLo,
                                                                     __m256d xHi, __m256d& stateLo, __m256d& stateHi)
{
    const __m256d sv = _mm256_set1_pd(k * c.rampStep);
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d gainLo, poleLo, gainHi, poleHi;
    lineCoefficients(c, 0, sv, gainLo, poleLo);
    lineCoefficients(c, 4, sv, gainHi, poleHi);
    stateLo = _mm256_add_pd(_mm256_mul_pd(poleLo, stateLo), _mm256_mul_pd(_mm256_sub_pd(one, poleLo), xLo));
    stateHi = _mm256_add_pd(_mm256_mul_pd(poleHi, stateHi), _mm256_mul_pd(_mm256_sub_pd(one, poleHi), xHi));
    const __m256d lo = _mm256_mul_pd(stateLo, gainLo);
    const __m256d hi = _mm256_mul_pd(stateHi, gainHi);

    // Wet pair: 0.5 * (y0 - y2 + y4 - y6) and 0.5 * (y1 - y3 + y5 - y7).
    const __m128d y01 = _mm256_castpd256_pd128(lo), y23 = _mm256_extractf128_pd(lo, 1);
    const __m128d y45 = _mm256_castpd256_pd128(hi), y67 = _mm256_extractf128_pd(hi, 1);
    _mm_storeu_pd(b.wet + 2 * n, _mm_mul_pd(_mm_set1_pd(0.5), _mm_sub_pd(_mm_add_pd(_mm_sub_pd(y01, y23), y45), y67)));

    // Hadamard mix: strides 1 and 2 inside each group of four, then stride 4 across them.
    const __m256d mixLo = hadamard4(lo), mixHi = hadamard4(hi);
    const __m256d scale = _mm256_set1_pd(0.35355339059327373);
    const __m256d diffused = _mm256_set_pd(b.dR[n], b.dL[n], b.dR[n], b.dL[n]);
    const __m128 outLo = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(scale, _mm256_add_pd(mixLo, mixHi)), diffused));
    const __m128 outHi = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(scale, _mm256_sub_pd(mixLo, mixHi)), diffused));
    _mm_store_ss(mem[0] + wp, outLo);
    _mm_store_ss(mem[1] + wp, _mm_shuffle_ps(outLo, outLo, 1));
    _mm_store_ss(mem[2] + wp, _mm_shuffle_ps(outLo, outLo, 2));
    _mm_store_ss(mem[3] + wp, _mm_shuffle_ps(outLo, outLo, 3));
    _mm_store_ss(mem[4] + wp, outHi);
    _mm_store_ss(mem[5] + wp, _mm_shuffle_ps(outHi, outHi, 1));
    _mm_store_ss(mem[6] + wp, _mm_shuffle_ps(outHi, outHi, 2));
    _mm_store_ss(mem[7] + wp, _mm_shuffle_ps(outHi, outHi, 3));
}

// The line network over a chunk, four lines at a time in AVX lanes, the Hadamard mix in the lanes
// too: operation for operation what linesSingle<false> does, so the same values. When every read of
// the chunk lies behind the chunk's first write (all delays at least count + 3 samples), no read sees
// a sample the chunk writes, so all reads come first and the network follows: the reads of
// different samples then overlap instead of queueing behind each sample's network.
// With Masked set, the lines whose `heard` entry is 0 read as silence: a refilling line whose reads
// all lie beyond the written samples (as masked reads, every tap zero, they give +0).
template <bool Masked>
__attribute__((target("avx"))) void linesQuad(CaveCore& c, float* const* lines, int k0, Chunk& b, int count,
                                              const double* heard)
{
    const int32_t length = c.lineLength;
    float* mem[8]; // a local copy, which the line writes cannot change
    for (int j = 0; j < 8; ++j)
        mem[j] = lines[j];
    __m256d stateLo = _mm256_loadu_pd(c.dampState), stateHi = _mm256_loadu_pd(c.dampState + 4);
    const int32_t wp0 = c.writePos;
    const __m256d zero = _mm256_setzero_pd();
    const __m256d heardLo = _mm256_cmp_pd(_mm256_loadu_pd(heard), zero, _CMP_NEQ_OQ);
    const __m256d heardHi = _mm256_cmp_pd(_mm256_loadu_pd(heard + 4), zero, _CMP_NEQ_OQ);
    if (delaymem::delaysWithin(c.delayStart, c.delayStep, 8, k0, k0 + count - 1, count + 3.0, HUGE_VAL))
    {
        __m256d x[chunkLength][2];
        for (int n = 0, wp = wp0; n < count; ++n)
        {
            x[n][0] = readHeard<Masked>(c, mem, 0, k0 + n, wp, heardLo);
            x[n][1] = readHeard<Masked>(c, mem, 4, k0 + n, wp, heardHi);
            if (++wp == length)
                wp = 0;
        }
        for (int n = 0, wp = wp0; n < count; ++n)
        {
            networkQuad(c, mem, b, n, k0 + n, wp, x[n][0], x[n][1], stateLo, stateHi);
            if (++wp == length)
                wp = 0;
        }
    }
    else
    {
        for (int n = 0, wp = wp0; n < count; ++n)
        {
            const __m256d xLo = readHeard<Masked>(c, mem, 0, k0 + n, wp, heardLo);
            const __m256d xHi = readHeard<Masked>(c, mem, 4, k0 + n, wp, heardHi);
            networkQuad(c, mem, b, n, k0 + n, wp, xLo, xHi, stateLo, stateHi);
            if (++wp == length)
                wp = 0;
        }
    }
    _mm256_storeu_pd(c.dampState, stateLo);
    _mm256_storeu_pd(c.dampState + 4, stateHi);
    c.writePos = (int32_t) ((wp0 + count) % length);
}

bool haveAvx()
{
    const bool avx = velt::lanePath() != velt::LanePath::sse2;
    return avx;
}

// Up to chunkLength samples of a range: the diffusers over the chunk, the line network sample by
// sample, then the blend with the dry signal and the silence count. Compiled twice, for any x86-64
// and with AVX (the line network four lines at a time, the passes over the chunk in wider lanes).
template <bool Avx>
__attribute__((always_inline)) inline void runChunk(CaveCore& c, float* left, float* right, int start, int count,
                                                    float fadeFrom, float fadeTo)
{
    Chunk b;
    for (int n = 0; n < count; ++n)
    {
        b.xL[n] = left[n];
        b.xR[n] = right[n];
    }
    double first[chunkLength];
    diffuse(c, 0, b.xL, first, count);
    diffuse(c, 1, first, b.dL, count);
    diffuse(c, 2, b.xR, first, count);
    diffuse(c, 3, first, b.dR, count);

    float* mem[8];
    for (int j = 0; j < 8; ++j)
        mem[j] = c.lines[j].data();
    const int k0 = start + 1;
    const int32_t length = c.lineLength;
    const int k1 = k0 + count - 1;
    if (c.written < length && ! delaymem::readsWithinWritten(c.delayStart, c.delayStep, 8, k0, k1, c.written))
    {
        // A refilling line whose reads all lie among the written samples reads as usual, one whose
        // reads all lie beyond them (each tap at least delay - 2 samples old) as silence; only a line
        // with reads on both sides needs each tap checked.
        bool split = Avx;
        double heard[8];
        for (int j = 0; j < 8 && split; ++j)
        {
            const bool inside = delaymem::readsWithinWritten(c.delayStart + j, c.delayStep + j, 1, k0, k1, c.written);
            heard[j] = inside ? 1.0 : 0.0;
            split = inside || delaymem::delaysWithin(c.delayStart + j, c.delayStep + j, 1, k0, k1,
                                                     (double) c.written + count + 3.0, HUGE_VAL);
        }
        if (split)
        {
            linesQuad<true>(c, mem, k0, b, count, heard);
            c.written = std::min(length, c.written + count);
        }
        else
            linesSingle<true>(c, mem, k0, b, count);
    }
    else
    {
        if (Avx)
        {
            const double heard[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };
            linesQuad<false>(c, mem, k0, b, count, heard);
        }
        else if (c.lanes == CaveCore::Lanes::single)
            linesSingle<false>(c, mem, k0, b, count);
        else
            linesPaired(c, mem, k0, b, count);
        c.written = std::min(length, c.written + count);
    }

    for (int n = 0; n < count; ++n)
    {
        const int k = k0 + n;
        const double s = k * c.rampStep;
        const double xL = b.xL[n], xR = b.xR[n];
        const double wL = b.wet[2 * n], wR = b.wet[2 * n + 1];
        const double g = fadeFrom + ((double) fadeTo - fadeFrom) * (k - 1) * c.rampStep;
        const double wet = c.wetGain[0] + s * (c.wetGain[1] - c.wetGain[0]);
        const double dry = c.dryGain[0] + s * (c.dryGain[1] - c.dryGain[0]);
        left[n] = (float) (xL + g * (wet * wL + dry * xL - xL));
        right[n] = (float) (xR + g * (wet * wR + dry * xR - xR));
    }
    int64_t silent = c.silentRun;
    for (int n = 0; n < count; ++n)
    {
        if (b.xL[n] == 0.0 && b.xR[n] == 0.0)
            silent = std::fabs(b.wet[2 * n]) < 1e-7 && std::fabs(b.wet[2 * n + 1]) < 1e-7 ? silent + 1 : 0;
        else
            silent = 0;
    }
    c.silentRun = silent;
}

__attribute__((target("avx"))) void runChunkAvx(CaveCore& c, float* left, float* right, int start, int count,
                                                float fadeFrom, float fadeTo)
{
    runChunk<true>(c, left, right, start, count, fadeFrom, fadeTo);
}

void runChunkSse2(CaveCore& c, float* left, float* right, int start, int count, float fadeFrom, float fadeTo)
{
    runChunk<false>(c, left, right, start, count, fadeFrom, fadeTo);
}
} // namespace

double CaveCore::interpolatorPower(double w)
{
    double sum = 0.0;
    for (int k = 0; k < 32; ++k)
    {
        const double t = (k + 0.5) / 32.0;
        const double wm1 = -0.5 * t + t * t - 0.5 * t * t * t;
        const double w0 = 1.0 - 2.5 * t * t + 1.5 * t * t * t;
        const double w1 = 0.5 * t + 2.0 * t * t - 1.5 * t * t * t;
        const double w2 = -0.5 * t * t + 0.5 * t * t * t;
        const double re = w0 + (wm1 + w1) * std::cos(w) + w2 * std::cos(2.0 * w);
        const double im = (wm1 - w1) * std::sin(w) - w2 * std::sin(2.0 * w);
        sum += re * re + im * im;
    }
    return sum / 32.0;
}

void CaveCore::prepare(double rate)
{
    sampleRate = rate;
    const bool usable = std::isfinite(rate) && rate > 0.0;
    lineLength = usable ? (int32_t) std::ceil(rate * 94.05 / 1000.0) + 4 : 0;
    for (auto& line : lines)
        line.assign((size_t) lineLength, 0.0f);
    for (int d = 0; d < 4; ++d)
    {
        diffuserLength[d] = usable ? std::max(1, (int) std::round(caveDiffuseMs[d] * rate / 1000.0)) : 1;
        diffusers[d].assign((size_t) diffuserLength[d], 0.0f);
        diffuserPos[d] = 0;
    }
    written = lineLength;
    trebleCos = std::cos(twoPi * 8000.0 / rate);
    interpTrim = usable && rate != 48000.0 ? interpolatorPower(pi / 3.0) / interpolatorPower(twoPi * 8000.0 / rate)
                                           : 1.0;
    for (int j = 0; j < 8; ++j)
    {
        lfoPhase[j] = j / 8.0;
        dampState[j] = 0.0;
        lineDelay[j] = -1.0;
    }
    writePos = 0;
    silentRun = 0;
    clean = true;
    ramping = false;
    lastScale = lastMix = lastDecay = lastHold = -1.0;
}

void CaveCore::wipe()
{
    written = 0;
    for (auto& d : diffusers)
        std::fill(d.begin(), d.end(), 0.0f);
    for (double& s : dampState)
        s = 0.0;
    clean = true;
}

void CaveCore::reset()
{
    wipe();
    for (int d = 0; d < 4; ++d)
        diffuserPos[d] = 0;
    writePos = 0;
    silentRun = 0;
    for (int j = 0; j < 8; ++j)
    {
        lfoPhase[j] = j / 8.0;
        lineDelay[j] = -1.0;
    }
    ramping = false;
    lastScale = lastMix = lastDecay = lastHold = -1.0;
}

void CaveCore::setup(const float* knobs, double /*bpm*/)
{
    if (lineLength == 0)
        return;
    const float decayKnob = (float) unit(knobs[1]);
    if (decayKnob != cachedDecayKnob)
    {
        decaySeconds = velt::knobPhysical(velt::cavepuddingSpec().knobs[1], decayKnob) / 1000.0;
        cachedDecayKnob = decayKnob;
    }
    CaveSettings settings;
    settings.size = unit(knobs[0]);
    settings.decay = decaySeconds;
    settings.damping = unit(knobs[2]);
    settings.mix = unit(knobs[3]);
    beginStep(settings, 32);
}

void CaveCore::beginStep(const CaveSettings& settings, int stepLength)
{
    if (lineLength == 0)
        return;
    const double sr = sampleRate;
    const int steps = std::max(1, stepLength);
    const double L = steps;
    const double size = unit(settings.size);
    const double decay = safeDecay(settings.decay);
    const double damping = unit(settings.damping);
    const double mix = unit(settings.mix);

    if (! clean && silentRun >= lineLength)
        wipe();

    const double scale = 0.8 * size + 0.2;
    const double s0 = lastScale < 0.0 ? scale : lastScale;
    lastScale = scale;

    const double hold = 1.0 - 0.92 * damping;
    if (lastDecay < 0.0)
    {
        lastDecay = decay;
        lastHold = hold;
    }
    ramping = decay != lastDecay || hold != lastHold;

    // Per-pass gain and damping pole of a loop of e samples.
    auto gainFor = [sr](double e, double dec) { return std::pow(10.0, -3.0 * e / (sr * dec)); };
    auto poleFor = [this, sr](double e, double dec, double hld) {
        const double q = std::pow(10.0, (1.0 / hld - 1.0) * (-3.0 * e / (sr * dec)));
        const double p = (1.0 - q) / (1.0 + q);
        if (sr == 48000.0)
            return p;
        double h = p > 0.0 ? (1.0 - p) * (1.0 - p) / (p * 0.9999999999999998 + (1.0 - p) * (1.0 - p)) : 1.0;
        h = h * interpTrim;
        if (h >= 1.0)
            return 0.0;
        const double c = 2.0 + 2.0 * (1.0 - trebleCos) * h / (1.0 - h);
        return 2.0 / (c + std::sqrt(c * c - 4.0));
    };

    const double dm = 0.35 * sr / 1000.0;
    const double maxRead = (double) (lineLength - 2);
    for (int j = 0; j < 8; ++j)
    {
        const double delta = 0.21 * lfoSpread[j] * L / sr;
        const double phi = lfoPhase[j];
        const double advanced = phi + delta;
        lfoPhase[j] = advanced - std::floor(advanced);

        const double base = caveLineMs[j] * sr / 1000.0;
        const double target = scale * base;
        const double g = lineDelay[j] < 0.0 ? s0 * base : lineDelay[j];
        double m = target;
        if (std::fabs(target - g) > L / 2.0)
            m = target > g ? g + L / 2.0 : g - L / 2.0;
        lineDelay[j] = m;

        const double startSin = phi == lfoSinPhase[j] ? lfoSin[j] : std::sin(twoPi * phi);
        lfoSinPhase[j] = advanced;
        lfoSin[j] = std::sin(twoPi * advanced);
        delayStart[j] = std::clamp(g + dm * startSin, minRead, maxRead);
        const double e = std::clamp(m + dm * lfoSin[j], minRead, maxRead);
        delayStep[j] = (e - delayStart[j]) / L;

        lineGain[j] = gainFor(e, decay);
        dampPole[j] = poleFor(e, decay, hold);
        if (ramping)
        {
            oldGain[j] = gainFor(e, lastDecay);
            oldPole[j] = poleFor(e, lastDecay, lastHold);
        }
    }
    lastDecay = decay;
    lastHold = hold;

    delaymem::equalPowerMix(lastMix, mix, 0.53, dryGain, wetGain);

    rampStep = 1.0 / L;
}

void CaveCore::processRange(float* left, float* right, int start, int count, float fadeFrom, float fadeTo)
{
    if (lineLength == 0 || count <= 0)
        return;
    if (clean && delaymem::rangeIsSilent(left, right, count))
    {
        // Skipped samples count as written zeros; the diffusers are all zero while clean.
        if (written < lineLength)
        {
            for (auto& line : lines)
                delaymem::zeroSpan(line.data(), lineLength, writePos, count);
            written = std::min(lineLength, written + count);
        }
        silentRun += count;
        writePos = (writePos + count) % lineLength;
        for (int d = 0; d < 4; ++d)
            diffuserPos[d] = (diffuserPos[d] + count) % diffuserLength[d];
        return;
    }
    clean = false;
    const bool avx = lanes == Lanes::best && haveAvx();
    for (int done = 0; done < count;)
    {
        const int n = std::min(chunkLength, count - done);
        if (avx)
            runChunkAvx(*this, left + done, right + done, start + done, n, fadeFrom, fadeTo);
        else
            runChunkSse2(*this, left + done, right + done, start + done, n, fadeFrom, fadeTo);
        done += n;
    }
}
} // namespace qzfx

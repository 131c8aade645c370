#include "engine/effects/Cave.h"

#include "engine/effects/DripDelay.h"
#include "engine/specs/ModuleSpecs.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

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

// Decay times outside what the knob offers are held to a range in which the network still decays.
double safeDecay(double seconds)
{
    if (! (seconds > 0.01))
        return 0.01;
    return seconds < 100.0 ? seconds : 100.0;
}

// One Schroeder all-pass: reads the delayed value, stores the new one and advances the position.
double allPass(std::vector<float>& memory, int32_t length, int32_t& pos, double x)
{
    const double a = memory[(size_t) pos];
    const double v = x - diffusion * a;
    memory[(size_t) pos] = (float) v;
    if (++pos == length)
        pos = 0;
    return a + diffusion * v;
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
    const __m128d wp = _mm_set1_pd((double) c.writePos);
    const __m128d len = _mm_set1_pd((double) length);
    for (int j = 0; j < 8; j += 2)
    {
        __m128d gain = _mm_loadu_pd(c.lineGain + j);
        __m128d pole = _mm_loadu_pd(c.dampPole + j);
        if (c.ramping)
        {
            const __m128d og = _mm_loadu_pd(c.oldGain + j);
            const __m128d op = _mm_loadu_pd(c.oldPole + j);
            gain = _mm_add_pd(og, _mm_mul_pd(sv, _mm_sub_pd(gain, og)));
            pole = _mm_add_pd(op, _mm_mul_pd(sv, _mm_sub_pd(pole, op)));
        }
        const __m128d delay = _mm_add_pd(_mm_loadu_pd(c.delayStart + j), _mm_mul_pd(_mm_loadu_pd(c.delayStep + j), kv));
        __m128d r = _mm_sub_pd(wp, delay);
        r = _mm_add_pd(r, _mm_and_pd(_mm_cmplt_pd(r, _mm_setzero_pd()), len)); // a position behind 0 wraps
        const __m128i iv = _mm_cvttpd_epi32(r);
        const __m128d t = _mm_sub_pd(r, _mm_cvtepi32_pd(iv));
        const int32_t ia = _mm_cvtsi128_si32(iv);
        const int32_t ib = _mm_cvtsi128_si32(_mm_shuffle_epi32(iv, 1));
        __m128d x;
        if (ia >= 1 && ia < length - 2 && ib >= 1 && ib < length - 2)
        {
            // Taps i-1..i+2 of both lines, transposed into pairs.
            const __m128 a = _mm_loadu_ps(mem[j] + ia - 1);
            const __m128 b = _mm_loadu_ps(mem[j + 1] + ib - 1);
            const __m128 lo = _mm_unpacklo_ps(a, b);
            const __m128 hi = _mm_unpackhi_ps(a, b);
            const __m128d xm1 = _mm_cvtps_pd(lo);
            const __m128d x0 = _mm_cvtps_pd(_mm_movehl_ps(lo, lo));
            const __m128d x1 = _mm_cvtps_pd(hi);
            const __m128d x2 = _mm_cvtps_pd(_mm_movehl_ps(hi, hi));
            // delaymem::catmullRom, operation for operation.
            __m128d v = _mm_sub_pd(xm1, _mm_mul_pd(_mm_set1_pd(2.5), x0));
            v = _mm_add_pd(v, _mm_mul_pd(_mm_set1_pd(2.0), x1));
            v = _mm_sub_pd(v, _mm_mul_pd(_mm_set1_pd(0.5), x2));
            const __m128d w = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(x2, xm1), _mm_set1_pd(0.5)),
                                         _mm_mul_pd(_mm_sub_pd(x0, x1), _mm_set1_pd(1.5)));
            v = _mm_mul_pd(_mm_add_pd(v, _mm_mul_pd(w, t)), t);
            v = _mm_add_pd(v, _mm_mul_pd(_mm_sub_pd(x1, xm1), _mm_set1_pd(0.5)));
            x = _mm_add_pd(_mm_mul_pd(v, t), x0);
        }
        else
        {
            double d[2];
            _mm_storeu_pd(d, delay);
            x = _mm_set_pd(delaymem::readBehind<false>(mem[j + 1], length, c.writePos, c.written, d[1]),
                           delaymem::readBehind<false>(mem[j], length, c.writePos, c.written, d[0]));
        }
        __m128d state = _mm_loadu_pd(c.dampState + j);
        state = _mm_add_pd(_mm_mul_pd(pole, state), _mm_mul_pd(_mm_sub_pd(one, pole), x));
        _mm_storeu_pd(c.dampState + j, state);
        _mm_storeu_pd(y + j, _mm_mul_pd(state, gain));
    }
}

template <bool Masked>
void runRange(CaveCore& c, float* left, float* right, int start, int count, float fadeFrom, float fadeTo)
{
    const int32_t length = c.lineLength;
    float* mem[8];
    for (int j = 0; j < 8; ++j)
        mem[j] = c.lines[j].data();
    for (int n = 0; n < count; ++n)
    {
        const int k = start + 1 + n;
        const double s = k * c.rampStep;
        const double xL = left[n], xR = right[n];

        const double y0L = allPass(c.diffusers[0], c.diffuserLength[0], c.diffuserPos[0], xL);
        const double dL = allPass(c.diffusers[1], c.diffuserLength[1], c.diffuserPos[1], y0L);
        const double y0R = allPass(c.diffusers[2], c.diffuserLength[2], c.diffuserPos[2], xR);
        const double dR = allPass(c.diffusers[3], c.diffuserLength[3], c.diffuserPos[3], y0R);

        double y[8];
        if (! Masked)
            readLinesPaired(c, mem, s, k, y);
        else
        {
            for (int j = 0; j < 8; ++j)
            {
                const double gain = c.ramping ? c.oldGain[j] + s * (c.lineGain[j] - c.oldGain[j]) : c.lineGain[j];
                const double pole = c.ramping ? c.oldPole[j] + s * (c.dampPole[j] - c.oldPole[j]) : c.dampPole[j];
                const double x = delaymem::readBehind<Masked>(mem[j], length, c.writePos, c.written,
                                                              c.delayStart[j] + c.delayStep[j] * k);
                c.dampState[j] = pole * c.dampState[j] + (1.0 - pole) * x;
                y[j] = c.dampState[j] * gain;
            }
        }
        const double wL = 0.5 * (y[0] - y[2] + y[4] - y[6]);
        const double wR = 0.5 * (y[1] - y[3] + y[5] - y[7]);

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
        if (++c.writePos == length)
            c.writePos = 0;
        if (Masked && c.written < length)
            ++c.written;

        const double g = fadeFrom + ((double) fadeTo - fadeFrom) * (k - 1) * c.rampStep;
        const double wet = c.wetGain[0] + s * (c.wetGain[1] - c.wetGain[0]);
        const double dry = c.dryGain[0] + s * (c.dryGain[1] - c.dryGain[0]);
        left[n] = (float) (xL + g * (wet * wL + dry * xL - xL));
        right[n] = (float) (xR + g * (wet * wR + dry * xR - xR));

        if (xL == 0.0 && xR == 0.0)
            c.silentRun = std::fabs(wL) < 1e-7 && std::fabs(wR) < 1e-7 ? c.silentRun + 1 : 0;
        else
            c.silentRun = 0;
    }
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
        const double c = 2.0 + 2.0 * (1.0 - std::cos(twoPi * 8000.0 / sr)) * h / (1.0 - h);
        return 2.0 / (c + std::sqrt(c * c - 4.0));
    };

    const double dm = 0.35 * sr / 1000.0;
    const double maxRead = (double) (lineLength - 2);
    for (int j = 0; j < 8; ++j)
    {
        const double rho = std::pow(3.9523809523809526, j / 7.0);
        const double delta = 0.21 * rho * L / sr;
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

        delayStart[j] = std::clamp(g + dm * std::sin(twoPi * phi), minRead, maxRead);
        const double e = std::clamp(m + dm * std::sin(twoPi * (phi + delta)), minRead, maxRead);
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
    if (written < lineLength)
        runRange<true>(*this, left, right, start, count, fadeFrom, fadeTo);
    else
        runRange<false>(*this, left, right, start, count, fadeFrom, fadeTo);
}
} // namespace qzfx

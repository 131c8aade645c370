#include "engine/sources/WirePit.h"

#include "engine/Lanes.h"
#include "engine/Rng.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace velt
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
constexpr int maxCount = 32;

// Loop gain per trip round a loop of `period` samples for a 60 dB fall in t60Ms.
inline double tripGain(double t60Ms, double sampleRate, double period)
{
    return std::pow(10.0, -3.0 / ((t60Ms / 1000.0) * sampleRate / period));
}
} // namespace

void WirePit::setUp(double note, double sampleRate, int lineLen, float damping, float brightness, float decay)
{
    const double t60 = 100.0 * std::pow(200.0, (double) decay);
    double f0 = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
    f0 = std::max(f0, 20.0);
    f0 = std::min(f0, 0.25 * sampleRate);
    const double p = std::min((double) (lineLen - 4), sampleRate / f0);
    const double w = twoPi / p;

    const double g = tripGain(t60, sampleRate, p);

    double fd = std::min(18000.0, f0 * std::pow(2.0, (1.0 - (double) damping) * 7.0 + 1.0));
    fd = std::min(fd, 0.49 * sampleRate);
    const double pd = std::exp(-twoPi * fd / sampleRate);

    // The damping pole, but never so strong that the low-pass alone loses more at the
    // fundamental than the decay time allows.
    const double rr = g / 0.99999;
    double pole = 0.0;
    if (rr < 1.0)
    {
        const double a = 1.0 - rr * rr;
        const double b = 1.0 - rr * rr * std::cos(w);
        const double disc = b * b - a * a;
        const double root = disc > 0.0 ? std::sqrt(disc) : 0.0;
        pole = std::min(a / (b + root), pd);
    }
    loopPole = pole;

    const double h = (1.0 - pole) / std::sqrt(1.0 - 2.0 * pole * std::cos(w) + pole * pole);
    const double phi = std::atan2(pole * std::sin(w), 1.0 - pole * std::cos(w)) / w;

    // Integer delay with hysteresis, so small pitch moves never make it jump; the allpass takes the rest.
    const double d = p - phi;
    if (delayInt == 0 || d - delayInt < 0.3 || d - delayInt > 1.8)
        delayInt = std::max(1, (int) std::floor(d - 0.5));
    delayInt = std::min(delayInt, lineLen - 1);
    const double frac = d - delayInt;
    allpassCoef = std::sin((1.0 - frac) * w / 2.0) / std::sin((1.0 + frac) * w / 2.0);

    loopGain = std::min(0.99999, g / h);

    const double gBow = t60 > 800.0 ? tripGain(800.0, sampleRate, p) : g;
    bowGain = std::min(0.99999, gBow / h);
    const double injectArg = 1.0 - (h * bowGain) * (h * bowGain);
    injectGain = injectArg > 0.0 ? 0.5 * std::sqrt(injectArg) : 0.0;

    const double fe = std::min(std::pow(2.0, 7.0 * (double) brightness + 1.0) * f0,
                               std::min(0.45 * sampleRate, 18000.0));
    const double pe = std::exp(-twoPi * fe / sampleRate);
    const double a = 1.0 - pe;
    exciteCoef = a;

    // Keep the noise's audible power independent of the corner and of the rate (48 kHz reference).
    const double k1 = std::sqrt((2.0 - a) / a);
    const double p48 = std::exp(-twoPi * fe / 48000.0);
    const double t48 = std::atan((p48 + 1.0) / (1.0 - p48) * 3.7320508075688776);
    const double fmax = std::min(0.4999 * sampleRate, 20000.0);
    const double tsr = std::atan((pe + 1.0) / (1.0 - pe) * std::tan(pi * fmax / sampleRate));
    exciteAmp = std::sqrt(3.0) * k1 * std::sqrt(t48 / tsr);

    cachedNote = note;
    cachedRate = sampleRate;
    period = p;
    omega = w;
    cachedDamping = damping;
    cachedBrightness = brightness;
    cachedDecay = decay;
}

void WirePit::setUpBody(double sampleRate)
{
    static constexpr double freqs[3] = { 140.0, 420.0, 1250.0 };
    static constexpr double damps[3] = { 0.25, 0.2, 1.0 / 6.0 };
    for (int i = 0; i < 3; ++i)
    {
        const double fc = std::min(freqs[i], 0.45 * sampleRate);
        const double gg = std::tan(pi * fc / sampleRate);
        const double a1 = 1.0 / (1.0 + gg * (gg + damps[i]));
        bodyCoef[i][0] = a1;
        bodyCoef[i][1] = gg * a1;
        bodyCoef[i][2] = gg * bodyCoef[i][1];
        bodyGain[i] = damps[i];
    }
    bodyRate = sampleRate;
}

namespace
{
// R lanes of 32-bit words.
template <int R>
struct Words
{
    typedef uint32_t Value __attribute__((vector_size(4 * R)));
};

// The Goertzel rehearsals of the bursts of `count` strings, W at a time in lanes: lane l rehearses
// string lanes[l] for its own length n, a multiply and two adds per harmonic and sample on the chain
// of its own noise generator and filter, exactly as one string alone would. A lane past its string's
// length keeps its states.
struct BurstRun
{
    WirePit* const* pits;
    const int* lengths;
    const double (*twoC)[6];
    double (*s1)[6];
    double (*s2)[6];
    int count;

    // Four lanes for up to four strings (a single pluck costs less in four lanes than in eight).
    template <int D>
    VELT_LANES_INLINE void operator()() const
    {
        constexpr int W = D > 4 ? 4 : D;
        if constexpr (D > 4)
            if (count > 4)
            {
                forLaneChunks<D>(count, [this](const int* lanes, int real) __attribute__((always_inline)) { run<D>(lanes, real); });
                return;
            }
        forLaneChunks<W>(count, [this](const int* lanes, int real) __attribute__((always_inline)) { run<W>(lanes, real); });
    }

    template <int W>
    VELT_LANES_INLINE void run(const int* lanes, int real) const
    {
        typedef typename Lanes<W>::Value V;
        // The generators' states, at least four to a register.
        constexpr int R = W < 4 ? 4 : W;
        typedef typename Words<R>::Value U;
        typedef typename Lanes<R>::Index I;
        typedef typename Lanes<R>::Floats F;
        U state;
        V ns, amp, coef, length, tc[6], a1[6], a2[6];
        for (int l = 0; l < R; ++l)
            state[l] = pits[lanes[l < W ? l : 0]]->rng;
        for (int l = 0; l < W; ++l)
        {
            const WirePit& p = *pits[lanes[l]];
            ns[l] = p.noiseState;
            amp[l] = p.exciteAmp;
            coef[l] = p.exciteCoef;
            length[l] = lengths[lanes[l]];
            for (int h = 0; h < 6; ++h)
                tc[h][l] = twoC[lanes[l]][h];
        }
        for (int h = 0; h < 6; ++h)
            a1[h] = a2[h] = V {};
        int shortest = lengths[lanes[0]], longest = 0;
        for (int l = 0; l < real; ++l)
        {
            longest = std::max(longest, lengths[lanes[l]]);
            shortest = std::min(shortest, lengths[lanes[l]]);
        }
        // Every lane runs up to the shortest burst; then the lanes still rehearsing, up to the longest.
        auto sample = [&](int k, bool masked) __attribute__((always_inline)) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Rng::bipolar, (float) (s / 2^31 - 1) for the state s: that is (s - 2^31) / 2^31 exactly,
            // the signed word s - 2^31 rounded to a float and scaled by a power of two.
            const F drawn = __builtin_convertvector((I) (state ^ 0x80000000u), F) * (1.0f / 2147483648.0f);
            V draw;
            if constexpr (W == 2)
                draw = __builtin_ia32_cvtps2pd(drawn);
            else
                draw = __builtin_convertvector(drawn, V);
            ns += (draw * amp - ns) * coef;
            const V x = 0.2 * ns;
            const V at = splat<V>((double) k);
            for (int h = 0; h < 6; ++h)
            {
                const V v = (x - a2[h]) + tc[h] * a1[h];
                if (masked)
                {
                    a2[h] = at < length ? a1[h] : a2[h];
                    a1[h] = at < length ? v : a1[h];
                }
                else
                {
                    a2[h] = a1[h];
                    a1[h] = v;
                }
            }
        };
        int k = 0;
        for (; k < shortest; ++k)
            sample(k, false);
        for (; k < longest; ++k)
            sample(k, true);
        for (int l = 0; l < real; ++l)
            for (int h = 0; h < 6; ++h)
            {
                s1[lanes[l]][h] = a1[h][l];
                s2[lanes[l]][h] = a2[h][l];
            }
    }
};
} // namespace

void WirePit::startPluck()
{
    WirePit* self = this;
    startPlucks(&self, 1);
}

void WirePit::startPlucks(WirePit* const* pits, int count)
{
    // Strings whose burst is long enough to rehearse, with its length and harmonic angles.
    WirePit* due[maxPlucks];
    int lengths[maxPlucks];
    double c[maxPlucks][6], s[maxPlucks][6], twoC[maxPlucks][6], s1[maxPlucks][6], s2[maxPlucks][6];
    int dueCount = 0;
    for (int i = 0; i < count; ++i)
    {
        WirePit& p = *pits[i];
        p.excitePending = false;
        const int n = (int) std::lround(p.period);
        p.burstLeft = n;
        p.harmonics = 0;
        if (n <= 2)
            continue;
        const int d = dueCount++;
        due[d] = &p;
        lengths[d] = n;
        // All six recurrences always run (a fixed trip count keeps their states in registers); only
        // the first m are used.
        for (int h = 0; h < 6; ++h)
        {
            const double angle = twoPi * (h + 1) / n;
            c[d][h] = std::cos(angle);
            s[d][h] = std::sin(angle);
            twoC[d][h] = 2.0 * c[d][h];
        }
    }
    if (dueCount == 0)
        return;

    // Rehearse the bursts on copies of the generators and the noise filters and take their first
    // harmonics with one Goertzel recurrence each: one multiply and two adds per harmonic and
    // sample, where a sine and a cosine per harmonic and sample would cost far more.
    runLanes(BurstRun { due, lengths, twoC, s1, s2, dueCount });

    for (int d = 0; d < dueCount; ++d)
    {
        WirePit& p = *due[d];
        const int n = lengths[d];
        const int m = n < 5 ? 1 : n < 7 ? 2 : n < 9 ? 3 : n < 11 ? 4 : n <= 12 ? 5 : 6;
        const double a = p.exciteCoef;
        const double noisePower = p.exciteAmp * p.exciteAmp / 3.0 * n * 0.2 * 0.2;
        for (int h = 0; h < m; ++h)
        {
            // X = sum e[k] exp(-i w k) = exp(i w) s[N-1] - s[N-2].
            const double re = c[d][h] * s1[d][h] - s2[d][h];
            const double im = s[d][h] * s1[d][h];
            const double expected =
                std::sqrt(a * a / (1.0 - 2.0 * (1.0 - a) * c[d][h] + (1.0 - a) * (1.0 - a)) * noisePower);
            const double mag = std::sqrt(re * re + im * im);
            double tRe = expected, tIm = 0.0;
            if (mag > 1e-12)
            {
                tRe = expected * re / mag;
                tIm = expected * im / mag;
            }
            p.corrA[h] = (tRe - re) * 2.0 / n;
            p.corrB[h] = (tIm - im) * 2.0 / n;
            p.rotCos[h] = c[d][h];
            p.rotSin[h] = s[d][h];
            p.oscCos[h] = 1.0;
            p.oscSin[h] = 0.0;
        }
        p.harmonics = m;
    }
}

int WirePit::settle(const float* knobs, double pitch, double sampleRate, int lineLen)
{
    const int mode = std::clamp((int) std::round(2.0 * (double) knobs[0]), 0, 2);
    const float damping = knobs[1];
    const float brightness = knobs[2];
    const float decay = knobs[4];
    const double octave = 12.0 * std::round(6.0 * (double) knobs[5] - 3.0);
    const double note = pitch + octave;
    if (!(note == cachedNote) || !(sampleRate == cachedRate) || !(damping == cachedDamping)
        || !(brightness == cachedBrightness) || !(decay == cachedDecay))
        setUp(note, sampleRate, lineLen, damping, brightness, decay);
    return mode;
}

bool WirePit::pluckDue(const float* knobs, double pitch, double sampleRate, const float* line, int lineLen, int count)
{
    if (line == nullptr || lineLen < 8 || count <= 0)
        return false;
    return settle(knobs, pitch, sampleRate, lineLen) == 0 && excitePending;
}

bool WirePit::render(const float* knobs, double pitch, double sampleRate, float* line, int lineLen, bool gate,
                     float* outL, float* outR, int count, float fadeFrom, float fadeTo)
{
    if (line == nullptr || lineLen < 8 || count <= 0)
    {
        power = 0.0;
        return false;
    }
    count = std::min(count, maxCount);

    const int mode = settle(knobs, pitch, sampleRate, lineLen);
    const float body = knobs[3];
    const float level = knobs[6];
    if (!(sampleRate == bodyRate))
        setUpBody(sampleRate);
    if (writeIndex >= (uint32_t) lineLen)
        writeIndex = 0;

    const double ap0 = hasLast ? lastAllpass : allpassCoef;
    const double g0 = hasLast ? lastGain : loopGain;
    const double bg0 = hasLast ? lastBowGain : bowGain;
    hasLast = true;
    lastAllpass = allpassCoef;
    lastGain = loopGain;
    lastBowGain = bowGain;

    if (excitePending)
    {
        if (mode == 0)
            startPluck();
        else
        {
            excitePending = false;
            burstLeft = 0;
            harmonics = 0;
        }
    }

    double envCoef = 0.0;
    if (mode != 0)
        envCoef = gate ? 1.0 - std::exp(-1.0 / (0.06 * sampleRate)) : 1.0 - std::exp(-1.0 / (0.04 * sampleRate));
    const double envTarget = gate ? 1.0 : 0.0;

    // ratio[n] = n / count: the ramps' position at sample n (counted from 1) and the fade's at n + 1.
    double ratio[maxCount + 1];
    for (int n = 0; n <= count; ++n)
        ratio[n] = (double) n / count;

    double s[maxCount];
    int wi = (int) writeIndex;
    int q = wi - delayInt;
    if (q < 0)
        q += lineLen;

    Rng noise { rng };
    for (int n = 1; n <= count; ++n)
    {
        const double r = ratio[n];

        noiseState += ((double) noise.draw() * exciteAmp - noiseState) * exciteCoef;

        double e = 0.0;
        if (burstLeft > 0)
        {
            e = 0.2 * noiseState;
            for (int h = 0; h < harmonics; ++h)
            {
                e += corrA[h] * oscCos[h] - corrB[h] * oscSin[h];
                const double sn = rotCos[h] * oscSin[h] + rotSin[h] * oscCos[h];
                const double cs = rotCos[h] * oscCos[h] - rotSin[h] * oscSin[h];
                oscSin[h] = sn;
                oscCos[h] = cs;
            }
            --burstLeft;
        }

        double breath = 0.0;
        if (mode != 0)
        {
            bowEnv += (envTarget - bowEnv) * envCoef;
            const double nb = bowEnv * 0.2 * noiseState;
            if (mode == 1)
                e += injectGain * nb;
            else
            {
                e += 0.8 * injectGain * nb;
                breath = 0.1 * nb;
            }
        }

        const double x = line[q];
        if (++q == lineLen)
            q = 0;
        loopState = x + loopPole * (loopState - x);
        const double eta = ap0 + r * (allpassCoef - ap0);
        const double y = eta * loopState + apIn - eta * apOut;
        apIn = loopState;
        apOut = y;

        double g = g0 + r * (loopGain - g0);
        if (mode != 0)
            g += (bg0 + r * (bowGain - bg0) - g) * bowEnv;

        double v = g * y + e;
        if (std::abs(v) > 2.0)
            v = std::copysign(2.0 + std::tanh(std::abs(v) - 2.0), v);
        line[wi] = (float) v;
        if (++wi == lineLen)
            wi = 0;

        s[n - 1] = (v + breath) * 2.8867513459481287;
    }
    writeIndex = (uint32_t) wi;
    rng = noise.state;

    if (!(body <= 0.0f && lastBody <= 0.0f))
    {
        const double y0 = lastBody < 0.0f ? (double) body : (double) lastBody;
        // A Body setting that held since the last call finds its cosine and sine kept.
        double c0, s0, c1, s1;
        if (y0 == trigBody)
        {
            c0 = trigCos;
            s0 = trigSin;
        }
        else
        {
            c0 = std::cos(y0 * pi / 2.0);
            s0 = std::sin(y0 * pi / 2.0);
        }
        if ((double) body == y0)
        {
            c1 = c0;
            s1 = s0;
        }
        else
        {
            c1 = std::cos((double) body * pi / 2.0);
            s1 = std::sin((double) body * pi / 2.0);
        }
        trigBody = (double) body;
        trigCos = c1;
        trigSin = s1;
        // The mix's ramps and its normalisation first (square roots and quotients two at a time),
        // then the three resonators sample by sample.
        double cr[maxCount + 2], sr[maxCount + 2], norm[maxCount + 2], wood[maxCount + 1];
        for (int n = 1; n <= count; ++n)
        {
            cr[n] = c0 + ratio[n] * (c1 - c0);
            sr[n] = s0 + ratio[n] * (s1 - s0);
        }
        cr[count + 1] = sr[count + 1] = 0.0;
        for (int n = 1; n <= count; n += 2)
        {
            const __m128d c = _mm_loadu_pd(cr + n), sn = _mm_loadu_pd(sr + n);
            _mm_storeu_pd(norm + n, _mm_sqrt_pd(_mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(c, sn))));
        }
        for (int n = 1; n <= count; ++n)
        {
            const double x = s[n - 1];
            double band[3];
            for (int i = 0; i < 3; ++i)
            {
                const double v = x - bodyS2[i];
                const double b = bodyCoef[i][0] * bodyS1[i] + bodyCoef[i][1] * v;
                const double l = bodyS2[i] + bodyCoef[i][1] * bodyS1[i] + bodyCoef[i][2] * v;
                bodyS1[i] = 2.0 * b - bodyS1[i];
                bodyS2[i] = 2.0 * l - bodyS2[i];
                band[i] = b;
            }
            wood[n - 1] = bodyGain[0] * band[0] + 0.8 * bodyGain[1] * band[1] + 0.6 * bodyGain[2] * band[2];
        }
        int n = 1;
        for (; n + 1 <= count; n += 2)
        {
            const __m128d x = _mm_loadu_pd(s + n - 1), c = _mm_loadu_pd(cr + n), sn = _mm_loadu_pd(sr + n);
            const __m128d mixed = _mm_add_pd(_mm_mul_pd(x, c), _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(5.0), sn),
                                                                          _mm_loadu_pd(wood + n - 1)));
            _mm_storeu_pd(s + n - 1, _mm_div_pd(mixed, _mm_loadu_pd(norm + n)));
        }
        if (n == count)
            s[n - 1] = (s[n - 1] * cr[n] + 5.0 * sr[n] * wood[n - 1]) / norm[n];
    }
    lastBody = body;

    const float level0 = lastLevel < 0.0f ? level : lastLevel;
    lastLevel = level;
    for (int m = 0; m < count; ++m)
    {
        const double lv = level0 + ratio[m + 1] * (level - level0);
        const double fade = fadeFrom + ratio[m] * (fadeTo - fadeFrom);
        const float out = (float) (s[m] * lv * fade);
        outL[m] += out;
        outR[m] += out;
    }

    const double lf = (double) level * fadeTo;
    power = lf * lf / 3.0;
    return false;
}
} // namespace velt

#include "engine/filters/VowelThroat.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <emmintrin.h>

namespace velt
{
const VowelThroat::FormantTable VowelThroat::formant = {
    { { 600, 1040, 2250 }, { 400, 1620, 2400 }, { 250, 1750, 2600 }, { 400, 750, 2400 }, { 350, 600, 2400 } },
    { { 0, -7, -9 }, { 0, -12, -9 }, { 0, -30, -16 }, { 0, -11, -21 }, { 0, -20, -32 } },
    { { 60, 70, 110 }, { 40, 80, 100 }, { 60, 90, 100 }, { 40, 80, 100 }, { 40, 80, 100 } },
};

namespace
{
// Squared magnitude of a second-order section at angular frequency w.
double sectionPower(double b0, double b1, double b2, double a1, double a2, double w)
{
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
    const double num = std::norm(b0 + b1 * z1 + b2 * z2);
    const double den = std::norm(1.0 + a1 * z1 + a2 * z2);
    return num / std::max(den, 1e-30);
}

// The loudness weighting of the static gain: a high-pass near 38 Hz and a +4 dB high shelf, whose
// coefficients (b0, b1, b2, a1, a2 each) follow only the sample rate.
void weightingSections(double sampleRate, double* high, double* shelf)
{
    {
        const double w0 = 239.6122302906118 / sampleRate;
        const double alpha = std::sin(w0) / 1.0006540746477546;
        const double d = 1.0 + alpha;
        const double c = std::cos(w0);
        const double b0 = (1.0 + c) / 2.0 / d;
        const double h[5] = { b0, -(1.0 + c) / d, b0, -2.0 * c / d, (1.0 - alpha) / d };
        std::copy(h, h + 5, high);
    }
    {
        const double w0 = 10568.157157295256 / sampleRate;
        const double p = 2.2589140960092773, m = 0.2589140960092773, q = 1.2589140960092773;
        const double c = std::cos(w0);
        const double r = std::sin(w0) * 2.2440268233773653 / 1.4143504739108392;
        const double d = p - m * c + r;
        const double h[5] = { q * (p + m * c + r) / d, -2.5178281920185546 * (m + p * c) / d, q * (p + m * c - r) / d,
                              2.0 * (m - p * c) / d, (p - m * c - r) / d };
        std::copy(h, h + 5, shelf);
    }
}

// The weighting's squared magnitude at angular frequency w.
double weightingPower(const double* high, const double* shelf, double w)
{
    return sectionPower(high[0], high[1], high[2], high[3], high[4], w)
           * sectionPower(shelf[0], shelf[1], shelf[2], shelf[3], shelf[4], w);
}

// The logarithms of the formant table's frequencies and bandwidths, taken once.
struct FormantLogs
{
    double frequency[5][3];
    double bandwidth[5][3];

    FormantLogs()
    {
        for (int v = 0; v < 5; ++v)
            for (int i = 0; i < 3; ++i)
            {
                frequency[v][i] = std::log(VowelThroat::formant.frequency[v][i]);
                bandwidth[v][i] = std::log(VowelThroat::formant.bandwidth[v][i]);
            }
    }
};
const FormantLogs formantLogs;
} // namespace

void VowelThroat::setUp(const float* knobs, double sampleRate)
{
    const double u = std::clamp(4.0 * (double) knobs[0], 0.0, 4.0);
    const int v = std::min(3, (int) u);
    const double t = u - (double) v;
    const double z = 0.5 * std::pow(4.0, std::clamp((double) knobs[1], 0.0, 1.0));
    const double w = std::pow(2.0, 4.0 * (0.5 - (double) knobs[2]));

    if (cacheDiffers(sampleRate, weightRate))
    {
        weightingSections(sampleRate, weightHigh, weightShelf);
        weightRate = sampleRate;
    }

    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        const double lfv = formantLogs.frequency[v][i], lfn = formantLogs.frequency[v + 1][i];
        const double lbv = formantLogs.bandwidth[v][i], lbn = formantLogs.bandwidth[v + 1][i];
        const double freq = std::exp(lfv + t * (lfn - lfv));
        const double band = std::exp(lbv + t * (lbn - lbv));
        const double levelDb = formant.level[v][i] + t * (formant.level[v + 1][i] - formant.level[v][i]);
        amp[i] = std::pow(10.0, levelDb / 20.0);
        const double f = std::min(0.45 * sampleRate, std::max(16.0, freq * z));
        k[i] = std::min(2.0, std::max(1.0, w * band * z) / f);
        const double g = std::tan(M_PI * f / sampleRate);
        a1[i] = 1.0 / (1.0 + g * (g + k[i]));
        a2[i] = g * a1[i];
        a3[i] = g * a2[i];
        sum += weightingPower(weightHigh, weightShelf, 2.0 * M_PI * f / sampleRate) * amp[i] * amp[i] * k[i] / f;
    }
    norm = sum < 1e-30 ? 69761364956382.48 : 1.0 / std::sqrt(205.48023848490934 * sum);

    hiOn = sampleRate > 60000.0;
    if (hiOn)
    {
        const double fh = 15500.0 - 1000.0 * std::log2(sampleRate / 96000.0);
        const double g = std::tan(M_PI * fh / sampleRate);
        hiA1 = 1.0 / (1.0 + g * (g + 1.4814814814814814));
        hiA2 = g * hiA1;
        hiA3 = g * hiA2;
    }

    cacheVowel = knobs[0];
    cacheSize = knobs[1];
    cacheRes = knobs[2];
    cacheRate = sampleRate;
}

void VowelThroat::process(const float* knobs, double, double sampleRate, float* left, float* right, int count,
                          float fadeFrom, float fadeTo, bool wetOnly, int channels, double)
{
    if (count <= 0)
        return;

    if (cacheDiffers(knobs[0], cacheVowel) || cacheDiffers(knobs[1], cacheSize) || cacheDiffers(knobs[2], cacheRes)
        || cacheDiffers(sampleRate, cacheRate))
        setUp(knobs, sampleRate);

    const double mix = knobs[3];
    if (!started)
    {
        for (int i = 0; i < 3; ++i)
        {
            a1Cur[i] = a1[i];
            a2Cur[i] = a2[i];
            a3Cur[i] = a3[i];
            kCur[i] = k[i];
            ampCur[i] = amp[i];
        }
        normCur = norm;
        mixCur = mix;
        started = true;
    }

    const int used = std::max(1, std::min(channels, 2));
    beginCall(sampleRate, used, count);

    LinearRamp ra1[3], ra2[3], ra3[3], rk[3], ramp[3];
    for (int i = 0; i < 3; ++i)
    {
        ra1[i] = LinearRamp::between(a1Cur[i], a1[i], count);
        ra2[i] = LinearRamp::between(a2Cur[i], a2[i], count);
        ra3[i] = LinearRamp::between(a3Cur[i], a3[i], count);
        rk[i] = LinearRamp::between(kCur[i], k[i], count);
        ramp[i] = LinearRamp::between(ampCur[i], amp[i], count);
    }
    const LinearRamp rNorm = LinearRamp::between(normCur, norm, count);
    const LinearRamp rMix = LinearRamp::between(mixCur, mix, count);

    // Everything that ramps across the call, for sample j (counted from 1); both channels use the
    // same numbers, so a call of up to one control step works them out once.
    struct Coefficients
    {
        double a1[3], a2[3], a3[3], weight[3];
        double mix, norm, gain, fade;
    };
    auto coefficientsAt = [&](int index) {
        const int j = index + 1;
        Coefficients q;
        for (int i = 0; i < 3; ++i)
        {
            q.a1[i] = ra1[i].at(j);
            q.a2[i] = ra2[i].at(j);
            q.a3[i] = ra3[i].at(j);
            q.weight[i] = rk[i].at(j) * ramp[i].at(j);
        }
        q.mix = rMix.at(j);
        q.norm = rNorm.at(j);
        q.gain = gainAt(j, count);
        q.fade = fadeAt(fadeFrom, fadeTo, j, count);
        return q;
    };

    constexpr int tabled = tabledSamples;
    auto runChannel = [&](int c, auto&& coefficients) {
        float* buffer = c == 0 ? left : right;
        double* st1 = s1[c];
        double* st2 = s2[c];
        for (int j = 1; j <= count; ++j)
        {
            const Coefficients& q = coefficients(j - 1);
            const double x = buffer[j - 1];
            double y = 0.0;
            for (int i = 0; i < 3; ++i)
            {
                const double h = x - st2[i];
                const double b = q.a1[i] * st1[i] + q.a2[i] * h;
                const double l = st2[i] + q.a2[i] * st1[i] + q.a3[i] * h;
                st1[i] = 2.0 * b - st1[i];
                st2[i] = 2.0 * l - st2[i];
                y += q.weight[i] * b;
            }
            if (hiOn)
            {
                const double h = y - t2[c];
                const double b = hiA1 * t1[c] + hiA2 * h;
                const double l = t2[c] + hiA2 * t1[c] + hiA3 * h;
                t1[c] = 2.0 * b - t1[c];
                t2[c] = 2.0 * l - t2[c];
                y = l;
            }
            const double m = x + q.mix * (q.norm * y - x);
            measure(c, x, m);
            const double o = q.gain * m;
            buffer[j - 1] = (float) (wetOnly ? o : x + q.fade * (o - x));
        }
    };

    // Both channels at once, left in the low lane and right in the high lane of SSE2 registers, with
    // the operations of runChannel in the same order, so each channel's output is the same to the bit.
    // The loudness is measured afterwards, channel by channel, from the kept input and mixed samples,
    // in the order runChannel measures them.
    auto runStereo = [&](const Coefficients* table) {
        double xs[2][tabled], ms[2][tabled];
        __m128d st1[3], st2[3];
        for (int i = 0; i < 3; ++i)
        {
            st1[i] = _mm_set_pd(s1[1][i], s1[0][i]);
            st2[i] = _mm_set_pd(s2[1][i], s2[0][i]);
        }
        __m128d hi1 = _mm_set_pd(t1[1], t1[0]), hi2 = _mm_set_pd(t2[1], t2[0]);
        const __m128d two = _mm_set1_pd(2.0);
        const __m128d h1 = _mm_set1_pd(hiA1), h2 = _mm_set1_pd(hiA2), h3 = _mm_set1_pd(hiA3);
        for (int j = 1; j <= count; ++j)
        {
            const Coefficients& q = table[j - 1];
            const __m128d x = _mm_set_pd((double) right[j - 1], (double) left[j - 1]);
            __m128d y = _mm_setzero_pd();
            for (int i = 0; i < 3; ++i)
            {
                const __m128d a1v = _mm_set1_pd(q.a1[i]), a2v = _mm_set1_pd(q.a2[i]), a3v = _mm_set1_pd(q.a3[i]);
                const __m128d h = _mm_sub_pd(x, st2[i]);
                const __m128d b = _mm_add_pd(_mm_mul_pd(a1v, st1[i]), _mm_mul_pd(a2v, h));
                const __m128d l = _mm_add_pd(_mm_add_pd(st2[i], _mm_mul_pd(a2v, st1[i])), _mm_mul_pd(a3v, h));
                st1[i] = _mm_sub_pd(_mm_mul_pd(two, b), st1[i]);
                st2[i] = _mm_sub_pd(_mm_mul_pd(two, l), st2[i]);
                y = _mm_add_pd(y, _mm_mul_pd(_mm_set1_pd(q.weight[i]), b));
            }
            if (hiOn)
            {
                const __m128d h = _mm_sub_pd(y, hi2);
                const __m128d b = _mm_add_pd(_mm_mul_pd(h1, hi1), _mm_mul_pd(h2, h));
                const __m128d l = _mm_add_pd(_mm_add_pd(hi2, _mm_mul_pd(h2, hi1)), _mm_mul_pd(h3, h));
                hi1 = _mm_sub_pd(_mm_mul_pd(two, b), hi1);
                hi2 = _mm_sub_pd(_mm_mul_pd(two, l), hi2);
                y = l;
            }
            const __m128d m = _mm_add_pd(x, _mm_mul_pd(_mm_set1_pd(q.mix), _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(q.norm), y), x)));
            const __m128d o = _mm_mul_pd(_mm_set1_pd(q.gain), m);
            const __m128 out = _mm_cvtpd_ps(wetOnly ? o : _mm_add_pd(x, _mm_mul_pd(_mm_set1_pd(q.fade), _mm_sub_pd(o, x))));
            left[j - 1] = _mm_cvtss_f32(out);
            right[j - 1] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
            _mm_storel_pd(&xs[0][j - 1], x);
            _mm_storeh_pd(&xs[1][j - 1], x);
            _mm_storel_pd(&ms[0][j - 1], m);
            _mm_storeh_pd(&ms[1][j - 1], m);
        }
        for (int i = 0; i < 3; ++i)
        {
            _mm_storel_pd(&s1[0][i], st1[i]);
            _mm_storeh_pd(&s1[1][i], st1[i]);
            _mm_storel_pd(&s2[0][i], st2[i]);
            _mm_storeh_pd(&s2[1][i], st2[i]);
        }
        _mm_storel_pd(&t1[0], hi1);
        _mm_storeh_pd(&t1[1], hi1);
        _mm_storel_pd(&t2[0], hi2);
        _mm_storeh_pd(&t2[1], hi2);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < count; ++j)
                measure(c, xs[c][j], ms[c][j]);
    };

    runSharedValues<Coefficients>(count, used, coefficientsAt, runStereo, runChannel);

    for (int i = 0; i < 3; ++i)
    {
        a1Cur[i] = a1[i];
        a2Cur[i] = a2[i];
        a3Cur[i] = a3[i];
        kCur[i] = k[i];
        ampCur[i] = amp[i];
    }
    normCur = norm;
    mixCur = mix;

    if (channels == 1)
    {
        for (int i = 0; i < 3; ++i)
        {
            s1[1][i] = s1[0][i];
            s2[1][i] = s2[0][i];
        }
        t1[1] = t1[0];
        t2[1] = t2[0];
    }
}
} // namespace velt

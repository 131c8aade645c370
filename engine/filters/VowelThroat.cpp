#include "engine/filters/VowelThroat.h"

#include "engine/Lanes.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>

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

namespace
{
// What one call ramps, per lane of V: the three sections' coefficients and weights (k times the
// formant's level), the mix, the normalisation and the automatic gain.
template <class V>
struct ThroatRamps
{
    V a1[3], a1Step[3], a2[3], a2Step[3], a3[3], a3Step[3], k[3], kStep[3], amp[3], ampStep[3];
    V norm, normStep, mix, mixStep, agcFrom, agcSpan;
    V hiA1, hiA2, hiA3, hiOn; // the high-rate low-pass (hiOn 1 where it runs, else 0)
};

// The running state of one channel per lane.
template <class V>
struct ThroatChannel
{
    V s1[3], s2[3], t1, t2;
};

// Sample j (from 1) of the call for a channel in each lane: the three band-passes, the high-rate
// low-pass, the mix, the automatic gain and the slot's crossfade. Returns the output; `mixed` receives
// the mixed signal the loudness measure follows. Written once, so that every lane width does the same
// operations in the same order.
template <class V, bool wetOnly>
VELT_LANES_INLINE V throatSample(ThroatChannel<V>& c, const ThroatRamps<V>& r, V x, int j, int count, double fade,
                                 V& mixed)
{
    const double at = (double) j;
    V y = V {};
    for (int i = 0; i < 3; ++i)
    {
        const V a1 = r.a1[i] + at * r.a1Step[i], a2 = r.a2[i] + at * r.a2Step[i], a3 = r.a3[i] + at * r.a3Step[i];
        const V weight = (r.k[i] + at * r.kStep[i]) * (r.amp[i] + at * r.ampStep[i]);
        const V h = x - c.s2[i];
        const V b = a1 * c.s1[i] + a2 * h;
        const V l = c.s2[i] + a2 * c.s1[i] + a3 * h;
        c.s1[i] = 2.0 * b - c.s1[i];
        c.s2[i] = 2.0 * l - c.s2[i];
        y = y + weight * b;
    }
    {
        const V h = y - c.t2;
        const V b = r.hiA1 * c.t1 + r.hiA2 * h;
        const V l = c.t2 + r.hiA2 * c.t1 + r.hiA3 * h;
        c.t1 = r.hiOn != 0.0 ? 2.0 * b - c.t1 : c.t1;
        c.t2 = r.hiOn != 0.0 ? 2.0 * l - c.t2 : c.t2;
        y = r.hiOn != 0.0 ? l : y;
    }
    mixed = x + (r.mix + at * r.mixStep) * ((r.norm + at * r.normStep) * y - x);
    const V o = (r.agcFrom + r.agcSpan * at / (double) count) * mixed;
    return wetOnly ? o : x + fade * (o - x);
}

template <class V>
VELT_LANES_INLINE void setRamp(V& start, V& step, int l, double from, double to, int count)
{
    const LinearRamp ramp = LinearRamp::between(from, to, count);
    setLane(start, l, ramp.start);
    setLane(step, l, ramp.step);
}

// Lane l of the ramps from one voice's record, from its current values to its targets.
template <class V>
VELT_LANES_INLINE void setRampLane(ThroatRamps<V>& r, int l, const VowelThroat& t, double mix, int count)
{
    for (int i = 0; i < 3; ++i)
    {
        setRamp(r.a1[i], r.a1Step[i], l, t.a1Cur[i], t.a1[i], count);
        setRamp(r.a2[i], r.a2Step[i], l, t.a2Cur[i], t.a2[i], count);
        setRamp(r.a3[i], r.a3Step[i], l, t.a3Cur[i], t.a3[i], count);
        setRamp(r.k[i], r.kStep[i], l, t.kCur[i], t.k[i], count);
        setRamp(r.amp[i], r.ampStep[i], l, t.ampCur[i], t.amp[i], count);
    }
    setRamp(r.norm, r.normStep, l, t.normCur, t.norm, count);
    setRamp(r.mix, r.mixStep, l, t.mixCur, mix, count);
    setLane(r.agcFrom, l, t.agcFrom);
    setLane(r.agcSpan, l, t.agcTo - t.agcFrom);
    setLane(r.hiA1, l, t.hiA1);
    setLane(r.hiA2, l, t.hiA2);
    setLane(r.hiA3, l, t.hiA3);
    setLane(r.hiOn, l, t.hiOn ? 1.0 : 0.0);
}

// Lane l of channel c's state taken from a voice's record, or kept in it.
template <class V>
VELT_LANES_INLINE void channelLane(ThroatChannel<V>& s, int l, VowelThroat& t, int c, bool take)
{
    for (int i = 0; i < 3; ++i)
    {
        moveLane(s.s1[i], l, t.s1[c][i], take);
        moveLane(s.s2[i], l, t.s2[c][i], take);
    }
    moveLane(s.t1, l, t.t1[c], take);
    moveLane(s.t2, l, t.t2[c], take);
}

// The loudness measure of the automatic gain (AutoGain::measure), a voice in each lane: the input is
// the followers' x, the mixed output their y.
template <class V>
VELT_LANES_INLINE void measureLane(LoudnessFollowers<V>& m, int l, VowelThroat& t, int c, bool take)
{
    followerLane(m, l, t.lpIn[c], t.lpOut[c], t.powIn, t.powOut, t.coefLp, t.emph, t.coefPow, take);
}

// The filter's targets become its current values.
void takeTargets(VowelThroat& t, double mix)
{
    for (int i = 0; i < 3; ++i)
    {
        t.a1Cur[i] = t.a1[i];
        t.a2Cur[i] = t.a2[i];
        t.a3Cur[i] = t.a3[i];
        t.kCur[i] = t.k[i];
        t.ampCur[i] = t.amp[i];
    }
    t.normCur = t.norm;
    t.mixCur = mix;
}

// Whether a record's set-up is the one for these knobs at this rate.
bool holdsSetUp(const VowelThroat& t, const float* knobs, double sampleRate)
{
    return !(cacheDiffers(knobs[0], t.cacheVowel) || cacheDiffers(knobs[1], t.cacheSize)
             || cacheDiffers(knobs[2], t.cacheRes) || cacheDiffers(sampleRate, t.cacheRate));
}

// What setUp writes, from a record that holds the set-up another record's knobs ask for: what setUp
// would compute from the same inputs.
void copySetUp(VowelThroat& to, const VowelThroat& from)
{
    for (const auto field : { &VowelThroat::amp, &VowelThroat::k, &VowelThroat::a1, &VowelThroat::a2, &VowelThroat::a3 })
        std::copy(from.*field, from.*field + 3, to.*field);
    to.norm = from.norm;
    to.hiOn = from.hiOn;
    if (from.hiOn)
    {
        to.hiA1 = from.hiA1;
        to.hiA2 = from.hiA2;
        to.hiA3 = from.hiA3;
    }
    std::copy(from.weightHigh, from.weightHigh + 5, to.weightHigh);
    std::copy(from.weightShelf, from.weightShelf + 5, to.weightShelf);
    to.weightRate = from.weightRate;
    to.cacheVowel = from.cacheVowel;
    to.cacheSize = from.cacheSize;
    to.cacheRes = from.cacheRes;
    to.cacheRate = from.cacheRate;
}

// The call's start: the set-up when a knob moved, the first call's values, the gain's ramp.
int beginThroatCall(VowelThroat& t, const float* knobs, double sampleRate, int channels, int count)
{
    if (!holdsSetUp(t, knobs, sampleRate))
        t.setUp(knobs, sampleRate);
    if (!t.started)
    {
        takeTargets(t, knobs[3]);
        t.started = true;
    }
    const int used = std::max(1, std::min(channels, 2));
    t.beginCall(sampleRate, used, count);
    return used;
}

// The call's end: the targets become the current values; a mono voice's right state is its left.
void endThroatCall(VowelThroat& t, double mix, int channels)
{
    takeTargets(t, mix);
    if (channels == 1)
    {
        for (int i = 0; i < 3; ++i)
        {
            t.s1[1][i] = t.s1[0][i];
            t.s2[1][i] = t.s2[0][i];
        }
        t.t1[1] = t.t1[0];
        t.t2[1] = t.t2[0];
    }
}

// One voice's channels: both side by side in the lanes of a Pair when there are two and the call is a
// control step at most, else one after the other, each measured as it runs.
template <bool wetOnly>
void runVoice(VowelThroat& t, const ThroatRamps<double>& r1, const ThroatRamps<Pair>& r2, float* left, float* right,
              int used, int count, float fadeFrom, float fadeTo)
{
    LoudnessFollowers<double> m;
    if (used == 2 && count <= tabledSamples)
    {
        ThroatChannel<Pair> s;
        Pair xs[tabledSamples], ms[tabledSamples];
        for (int c = 0; c < 2; ++c)
            channelLane(s, c, t, c, true);
        for (int j = 1; j <= count; ++j)
        {
            xs[j - 1] = Pair { (double) left[j - 1], (double) right[j - 1] };
            const Pair y = throatSample<Pair, wetOnly>(s, r2, xs[j - 1], j, count, fadeAt(fadeFrom, fadeTo, j, count),
                                                       ms[j - 1]);
            left[j - 1] = (float) y[0];
            right[j - 1] = (float) y[1];
        }
        for (int c = 0; c < 2; ++c)
        {
            channelLane(s, c, t, c, false);
            measureLane(m, 0, t, c, true);
            for (int j = 0; j < count; ++j)
                m.follow(xs[j][c], ms[j][c]);
            measureLane(m, 0, t, c, false);
        }
        return;
    }
    for (int c = 0; c < used; ++c)
    {
        float* buffer = c == 0 ? left : right;
        ThroatChannel<double> s;
        channelLane(s, 0, t, c, true);
        measureLane(m, 0, t, c, true);
        for (int j = 1; j <= count; ++j)
        {
            const double x = buffer[j - 1];
            double mixed;
            buffer[j - 1] = (float) throatSample<double, wetOnly>(s, r1, x, j, count, fadeAt(fadeFrom, fadeTo, j, count),
                                                                  mixed);
            m.follow(x, mixed);
        }
        channelLane(s, 0, t, c, false);
        measureLane(m, 0, t, c, false);
    }
}

// The voices of a group, W in the lanes of a register at a time (a lane past the last voice repeats
// the first one of the W and is not kept), both channels side by side, then the loudness measure
// channel after channel as one voice's loop runs it.
struct ThroatGroup
{
    VowelThroat* const* throats;
    const double* mix;
    float* const* left;
    float* const* right;
    const int* used;
    int voices;
    int count;
    float fadeFrom, fadeTo;
    bool wetOnly;

    template <int W>
    VELT_LANES_INLINE void operator()() const
    {
        forLaneChunks<W>(voices, [this](const int* lanes, int real) __attribute__((always_inline)) {
            if (wetOnly)
                run<W, true>(lanes, real);
            else
                run<W, false>(lanes, real);
        });
    }

    template <int W, bool wet>
    VELT_LANES_INLINE void run(const int* lanes, int real) const
    {
        typedef typename Lanes<W>::Value V;
        typedef typename Lanes<W>::Floats F;
        ThroatRamps<V> r;
        ThroatChannel<V> s[2];
        F io[2][tabledSamples];
        for (int l = 0; l < W; ++l)
        {
            VowelThroat& t = *throats[lanes[l]];
            setRampLane(r, l, t, mix[lanes[l]], count);
            for (int c = 0; c < 2; ++c)
            {
                channelLane(s[c], l, t, c, true);
                const float* buffer = (c == 0 ? left : right)[lanes[l]];
                for (int j = 0; j < count; ++j)
                    io[c][j][l] = buffer[j];
            }
        }
        V xs[2][tabledSamples], ms[2][tabledSamples];
        for (int j = 1; j <= count; ++j)
        {
            const double fade = fadeAt(fadeFrom, fadeTo, j, count);
            for (int c = 0; c < 2; ++c)
            {
                xs[c][j - 1] = toDoubles<V>(io[c][j - 1]);
                io[c][j - 1] = toFloats<V>(throatSample<V, wet>(s[c], r, xs[c][j - 1], j, count, fade, ms[c][j - 1]));
            }
        }
        for (int l = 0; l < real; ++l)
        {
            VowelThroat& t = *throats[lanes[l]];
            for (int c = 0; c < used[lanes[l]]; ++c)
            {
                channelLane(s[c], l, t, c, false);
                float* buffer = (c == 0 ? left : right)[lanes[l]];
                for (int j = 0; j < count; ++j)
                    buffer[j] = io[c][j][l];
            }
        }
        LoudnessFollowers<V> m;
        for (int c = 0; c < 2; ++c)
        {
            for (int l = 0; l < W; ++l)
                measureLane(m, l, *throats[lanes[l]], c, true);
            for (int j = 0; j < count; ++j)
                m.follow(xs[c][j], ms[c][j]);
            for (int l = 0; l < real; ++l)
                if (c < used[lanes[l]])
                    measureLane(m, l, *throats[lanes[l]], c, false);
        }
    }
};
} // namespace

void VowelThroat::process(const float* knobs, double, double sampleRate, float* left, float* right, int count,
                          float fadeFrom, float fadeTo, bool wetOnly, int channels, double)
{
    if (count <= 0)
        return;
    const int used = beginThroatCall(*this, knobs, sampleRate, channels, count);
    const double mix = knobs[3];
    ThroatRamps<double> r1;
    ThroatRamps<Pair> r2;
    setRampLane(r1, 0, *this, mix, count);
    for (int l = 0; l < 2; ++l)
        setRampLane(r2, l, *this, mix, count);
    if (wetOnly)
        runVoice<true>(*this, r1, r2, left, right, used, count, fadeFrom, fadeTo);
    else
        runVoice<false>(*this, r1, r2, left, right, used, count, fadeFrom, fadeTo);
    endThroatCall(*this, mix, channels);
}

void VowelThroat::processGroup(VowelThroat* const* throats, const float* const* knobs, double sampleRate,
                               float* const* left, float* const* right, const int* channels, int voices, int count,
                               float fadeFrom, float fadeTo, bool wetOnly)
{
    constexpr int most = 16;
    if (count <= 0)
        return;
    if (voices == 1 || count > tabledSamples || voices > most)
    {
        for (int v = 0; v < voices; ++v)
            throats[v]->process(knobs[v], 0.0, sampleRate, left[v], right[v], count, fadeFrom, fadeTo, wetOnly,
                                channels[v], 0.0);
        return;
    }
    int used[most];
    double mix[most];
    for (int v = 0; v < voices; ++v)
    {
        // A voice with the same knobs as one before it (a chord modulated alike) takes its set-up.
        if (!holdsSetUp(*throats[v], knobs[v], sampleRate))
            for (int u = 0; u < v; ++u)
                if (holdsSetUp(*throats[u], knobs[v], sampleRate))
                {
                    copySetUp(*throats[v], *throats[u]);
                    break;
                }
        used[v] = beginThroatCall(*throats[v], knobs[v], sampleRate, channels[v], count);
        mix[v] = knobs[v][3];
    }
    runLanes(ThroatGroup { throats, mix, left, right, used, voices, count, fadeFrom, fadeTo, wetOnly });
    for (int v = 0; v < voices; ++v)
        endThroatCall(*throats[v], mix[v], channels[v]);
}
} // namespace velt

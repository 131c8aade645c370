#include "engine/filters/Ladder.h"

#include "engine/Lanes.h"
#include "engine/filters/FilterShared.h"
#include "engine/tables/TanhTable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>


namespace velt
{
namespace
{
// Every quantity the sample loop ramps across one call.
struct LadderRamps
{
    LinearRamp g1, g2, g3, g4; // G and its powers, each ramped on its own
    LinearRamp k, halfK, loopNorm; // k, 1 + k / 2, 1 / (1 + k * G^4)
    LinearRamp gain, gainRecip, out;
};

double splat(double, double v) { return v; }
double lookup(const TanhTable& table, double u) { return table.lookup(u); }

// Two channels (a stereo voice) or four (two stereo voices) in the lanes of one register (Pair,
// Quad). In a function compiled for AVX a Quad is one AVX register; elsewhere the compiler splits
// it. Every function taking or returning one is inlined, so no call passes it (hence no ABI warning).
#pragma GCC diagnostic ignored "-Wpsabi"

template <class V> V splat(V, double v) { return V {} + v; }

// TanhTable::lookup lane by lane; each lane's two table neighbours in one 16-byte load.
template <class V>
VELT_LANES_INLINE V lookup(const TanhTable& table, V u)
{
    constexpr int lanes = laneCount<V>;
    const V zero = {};
    const V limit = zero + 1024.0;
    V z = TanhTable::pointsPerUnit * (u < zero ? -u : u);
    z = z < limit ? z : limit; // the limit for NaN too
    // The indices through memory: one store, then each read as an address.
    int at[(std::size_t) lanes];
    const V whole = wholePart(z, at);
    asm("" : "+m"(at));
    V lo, hi;
    for (int l = 0; l < lanes; ++l)
    {
        double pair[2];
        __builtin_memcpy(pair, table.entry + at[l], sizeof pair);
        lo[l] = pair[0];
        hi[l] = pair[1];
    }
    const V y = lo + (z - whole) * (hi - lo);
    return u < zero ? -y : y;
}

// One sample of the ladder for a channel in each lane of V (a double, or a register of them): the
// input stage through the tanh table, the four stages and their memories s[0..3]. Returns the chosen
// output before the output gain. Written once so that every lane width does the same operations in
// the same order, and each channel's result is the same to the bit whichever way it runs.
template <class V>
__attribute__((always_inline)) inline V ladderSample(bool slope24, const TanhTable& table, V g1, V g2, V g3, V g4, V k,
                                                     V halfK, V loopNorm, V gain, V gainRecip, V x, V* s)
{
    const V oneMinusG = splat(x, 1.0) - g1;
    const V sum = oneMinusG * (g3 * s[0] + g2 * s[1] + g1 * s[2] + s[3]);
    const V u = gain * (halfK * x - k * sum) * loopNorm;
    const V a = lookup(table, u) * gainRecip;
    const V y1 = g1 * a + oneMinusG * s[0];
    const V y2 = g2 * a + oneMinusG * (g1 * s[0] + s[1]);
    const V y3 = g3 * a + oneMinusG * (g2 * s[0] + g1 * s[1] + s[2]);
    const V y4 = g4 * a + sum;
    const V two = splat(x, 2.0);
    s[0] = two * y1 - s[0];
    s[1] = two * y2 - s[1];
    s[2] = two * y3 - s[2];
    s[3] = two * y4 - s[3];
    return slope24 ? y4 : y2;
}

template <bool slope24, bool wetOnly>
void runLadder(const LadderRamps& r, const TanhTable& table, float* buffer, int count, double* s, float fadeFrom,
               float fadeTo)
{
    double st[4] = { s[0], s[1], s[2], s[3] };
    for (int j = 1; j <= count; ++j)
    {
        const double x = buffer[j - 1];
        const double y = ladderSample(slope24, table, r.g1.at(j), r.g2.at(j), r.g3.at(j), r.g4.at(j), r.k.at(j),
                                               r.halfK.at(j), r.loopNorm.at(j), r.gain.at(j), r.gainRecip.at(j), x,
                                               st)
                         * r.out.at(j);
        if (wetOnly)
            buffer[j - 1] = (float) y;
        else
            buffer[j - 1] = (float) (x + fadeAt(fadeFrom, fadeTo, j, count) * (y - x));
    }
    for (int i = 0; i < 4; ++i)
        s[i] = st[i];
}

// One quantity per lane ramping across the call: sample j holds start + j * step.
template <class V>
struct RampLanes
{
    V start, step;
    __attribute__((always_inline)) V at(V j) const { return start + j * step; }
};

// Both channels of a stereo voice in one pass, left in the low lane and right in the high lane; the
// ramps are read once per sample for both.
template <bool slope24, bool wetOnly>
__attribute__((always_inline)) inline void runLadderStereo(const LadderRamps& r, const TanhTable& table, float* left,
                                                           float* right, int count, double* sl, double* sr,
                                                           float fadeFrom, float fadeTo)
{
    Pair s[4];
    for (int i = 0; i < 4; ++i)
        s[i] = Pair { sl[i], sr[i] };
    auto both = [](const LinearRamp& x) { return RampLanes<Pair> { Pair {} + x.start, Pair {} + x.step }; };
    const RampLanes<Pair> g1 = both(r.g1), g2 = both(r.g2), g3 = both(r.g3), g4 = both(r.g4), k = both(r.k),
                          halfK = both(r.halfK), loopNorm = both(r.loopNorm), gain = both(r.gain),
                          gainRecip = both(r.gainRecip), out = both(r.out);
    // Without a fade every sample's fade gain is the same number; it is worked out once.
    const bool fading = fadeFrom != fadeTo;
    const double steadyFade = fadeAt(fadeFrom, fadeTo, 1, count);
    for (int j = 1; j <= count; ++j)
    {
        const Pair jj = Pair {} + (double) j;
        const Pair x = { (double) left[j - 1], (double) right[j - 1] };
        const Pair y = ladderSample(slope24, table, g1.at(jj), g2.at(jj), g3.at(jj), g4.at(jj), k.at(jj),
                                             halfK.at(jj), loopNorm.at(jj), gain.at(jj), gainRecip.at(jj), x, s)
                       * out.at(jj);
        const Pair fade = Pair {} + (fading ? fadeAt(fadeFrom, fadeTo, j, count) : steadyFade);
        const Pair result = wetOnly ? y : x + fade * (y - x);
        left[j - 1] = (float) result[0];
        right[j - 1] = (float) result[1];
    }
    for (int i = 0; i < 4; ++i)
    {
        sl[i] = s[i][0];
        sr[i] = s[i][1];
    }
}

using LadderStereoLoop = void (*)(const LadderRamps&, const TanhTable&, float*, float*, int, double*, double*, float,
                                  float);

// The passes compiled twice: for any x86-64 and, where the processor has it, with the AVX encoding
// (three-operand forms, four lanes per register; the same operations and results).
template <bool slope24, bool wetOnly>
void ladderStereoSse2(const LadderRamps& r, const TanhTable& table, float* left, float* right, int count, double* sl,
                      double* sr, float fadeFrom, float fadeTo)
{
    runLadderStereo<slope24, wetOnly>(r, table, left, right, count, sl, sr, fadeFrom, fadeTo);
}

template <bool slope24, bool wetOnly>
__attribute__((target("avx"))) void ladderStereoAvx(const LadderRamps& r, const TanhTable& table, float* left,
                                                    float* right, int count, double* sl, double* sr, float fadeFrom,
                                                    float fadeTo)
{
    runLadderStereo<slope24, wetOnly>(r, table, left, right, count, sl, sr, fadeFrom, fadeTo);
}

LadderStereoLoop pickStereoLoop(bool slope24, bool wetOnly)
{
    const bool avx = lanePath() != LanePath::sse2;
    if (avx)
    {
        if (slope24)
            return wetOnly ? ladderStereoAvx<true, true> : ladderStereoAvx<true, false>;
        return wetOnly ? ladderStereoAvx<false, true> : ladderStereoAvx<false, false>;
    }
    if (slope24)
        return wetOnly ? ladderStereoSse2<true, true> : ladderStereoSse2<true, false>;
    return wetOnly ? ladderStereoSse2<false, true> : ladderStereoSse2<false, false>;
}

// `chains` registers of W / 2 stereo voices each (a voice's left channel, then its right), run side by
// side so that their independent recursions overlap in the processor: voices[0..count-1] of the
// list, at most chains * W / 2 (a lane past the last voice repeats the first one and is not kept).
template <int W, int chains>
struct LadderChains
{
    typedef typename Lanes<W>::Value V;
    typedef typename Lanes<W>::Floats F;
    static constexpr int perRegister = W / 2;

    static VELT_LANES_INLINE void run(const LadderRamps* const* ramps, const TanhTable& table, float* const* left,
                                      float* const* right, Ladder* const* ladders, int voices, int count,
                                      float fadeFrom, float fadeTo, bool slope24, bool wetOnly)
    {
        constexpr std::size_t n = (std::size_t) chains;
        V s[n][4];
        RampLanes<V> g1[n], g2[n], g3[n], g4[n], k[n], halfK[n], loopNorm[n], gain[n], gainRecip[n], out[n];
        int voice[n][(std::size_t) W];
        for (int c = 0; c < chains; ++c)
            for (int l = 0; l < W; ++l)
            {
                const int v = c * perRegister + l / 2;
                voice[c][l] = v < voices ? v : 0;
                const Ladder& a = *ladders[voice[c][l]];
                const LadderRamps& r = *ramps[voice[c][l]];
                for (int i = 0; i < 4; ++i)
                    s[c][i][l] = a.stage[l % 2][i];
                auto put = [l](RampLanes<V>& ramp, const LinearRamp& x) __attribute__((always_inline)) {
                    ramp.start[l] = x.start;
                    ramp.step[l] = x.step;
                };
                put(g1[c], r.g1);
                put(g2[c], r.g2);
                put(g3[c], r.g3);
                put(g4[c], r.g4);
                put(k[c], r.k);
                put(halfK[c], r.halfK);
                put(loopNorm[c], r.loopNorm);
                put(gain[c], r.gain);
                put(gainRecip[c], r.gainRecip);
                put(out[c], r.out);
            }
        // The lanes' samples side by side, in and then out.
        F io[n][tabledSamples];
        for (int c = 0; c < chains; ++c)
            for (int l = 0; l < W; ++l)
            {
                const float* buffer = (l % 2 == 0 ? left : right)[voice[c][l]];
                for (int j = 0; j < count; ++j)
                    io[c][j][l] = buffer[j];
            }
        const bool fading = fadeFrom != fadeTo;
        const double steadyFade = fadeAt(fadeFrom, fadeTo, 1, count);
        for (int j = 1; j <= count; ++j)
        {
            const V jj = V {} + (double) j;
            const V fade = V {} + (fading ? fadeAt(fadeFrom, fadeTo, j, count) : steadyFade);
#pragma GCC unroll 4
            for (int c = 0; c < chains; ++c)
            {
                const V x = toDoubles<V>(io[c][j - 1]);
                const V y = ladderSample(slope24, table, g1[c].at(jj), g2[c].at(jj), g3[c].at(jj), g4[c].at(jj),
                                                  k[c].at(jj), halfK[c].at(jj), loopNorm[c].at(jj), gain[c].at(jj),
                                                  gainRecip[c].at(jj), x, s[c])
                            * out[c].at(jj);
                io[c][j - 1] = toFloats<V>(wetOnly ? y : x + fade * (y - x));
            }
        }
        for (int c = 0; c < chains; ++c)
            for (int l = 0; l < W && c * perRegister + l / 2 < voices; ++l)
            {
                float* buffer = (l % 2 == 0 ? left : right)[voice[c][l]];
                for (int j = 0; j < count; ++j)
                    buffer[j] = io[c][j][l];
                for (int i = 0; i < 4; ++i)
                    ladders[voice[c][l]]->stage[l % 2][i] = s[c][i][l];
            }
    }
};

// The stereo voices of one slope: every register of the path's widest lanes, as many chains side by
// side as the voices fill (at most four).
struct LadderGroupRun
{
    const LadderRamps* const* ramps;
    float* const* left;
    float* const* right;
    Ladder* const* ladders;
    int voices;
    int count;
    float fadeFrom, fadeTo;
    bool slope24, wetOnly;

    template <int W>
    VELT_LANES_INLINE void operator()() const
    {
        constexpr int perRegister = W / 2, most = 4 * perRegister;
        const TanhTable& table = TanhTable::get();
        for (int first = 0; first < voices; first += most)
        {
            const int n = std::min(most, voices - first);
            const auto* r = ramps + first;
            float* const* l = left + first;
            float* const* rr = right + first;
            Ladder* const* lad = ladders + first;
            switch ((n + perRegister - 1) / perRegister)
            {
                case 1: LadderChains<W, 1>::run(r, table, l, rr, lad, n, count, fadeFrom, fadeTo, slope24, wetOnly); break;
                case 2: LadderChains<W, 2>::run(r, table, l, rr, lad, n, count, fadeFrom, fadeTo, slope24, wetOnly); break;
                case 3: LadderChains<W, 3>::run(r, table, l, rr, lad, n, count, fadeFrom, fadeTo, slope24, wetOnly); break;
                default: LadderChains<W, 4>::run(r, table, l, rr, lad, n, count, fadeFrom, fadeTo, slope24, wetOnly); break;
            }
        }
    }
};

using LadderLoop = void (*)(const LadderRamps&, const TanhTable&, float*, int, double*, float, float);

// The library functions of the set-up, shared by the voices of a group with the same inputs.
struct LadderShared
{
    LastResult drive, key, cutoff, warp;
};

// The per-call set-up: the caches, this call's targets and the ramps from the last call's values.
// Returns whether the 24 dB output is taken.
bool setUpRamps(Ladder& l, const float* knobs, double pitch, double sampleRate, int count, double levelHint,
                LadderRamps& r, LadderShared& shared)
{
    const double k = 4.6 * (double) knobs[1];
    const float slopeKnob = knobs[4];
    const bool slope24 = slopeKnob > 1.0f ? true : (slopeKnob < 0.0f ? false : std::round(slopeKnob) >= 1.0f);

    if (cacheDiffers(knobs[1], l.cacheRes) || cacheDiffers(knobs[2], l.cacheDrive)
        || cacheDiffers(sampleRate, l.cacheRate) || cacheDiffers(levelHint, l.cacheLevel))
    {
        const float d = knobs[2];
        const double driveDb = d < 0.0f ? 0.0 : (d > 1.0f ? 24.0 : 24.0 * (double) d);
        l.gain = 0.3 * shared.drive.of(driveDb / 20.0, [](double e) { return std::pow(10.0, e); });
        const double level = levelHint * (1.0 + k / 2.0) / (1.0 + k);
        l.outGain = tanhMakeup(l.gain, level) * l.gain;
        l.cacheRes = knobs[1];
        l.cacheDrive = knobs[2];
        l.cacheRate = sampleRate;
        l.cacheLevel = levelHint;
    }

    if (cacheDiffers(knobs[0], l.cacheCutoff) || cacheDiffers(knobs[3], l.cacheKey) || cacheDiffers(pitch, l.cachePitch)
        || cacheDiffers(sampleRate, l.cacheRate2))
    {
        const double x = std::clamp((double) knobs[0], 0.0, 1.0);
        // The key tracking's factor moves only with the note and the Key knob, not with the cutoff.
        if (cacheDiffers(knobs[3], l.keyFactorKey) || cacheDiffers(pitch, l.keyFactorPitch))
        {
            l.keyFactor = shared.key.of((pitch - 60.0) / 12.0 * (double) knobs[3], [](double e) { return std::pow(2.0, e); });
            l.keyFactorKey = knobs[3];
            l.keyFactorPitch = pitch;
        }
        const double fc = std::max(16.0, 20.0 * shared.cutoff.of(x, [](double e) { return std::pow(1000.0, e); }) * l.keyFactor);
        const double w = shared.warp.of(M_PI * std::min(0.45 * sampleRate, fc) / sampleRate, [](double a) { return std::tan(a); });
        l.g = w / (1.0 + w);
        l.cacheCutoff = knobs[0];
        l.cacheKey = knobs[3];
        l.cachePitch = pitch;
        l.cacheRate2 = sampleRate;
    }

    const double g0 = l.gPrev >= 0.0 ? l.gPrev : l.g;
    const double k0 = l.kPrev >= 0.0 ? l.kPrev : k;
    const double gain0 = l.gainPrev >= 0.0 ? l.gainPrev : l.gain;
    const double out0 = l.outPrev >= 0.0 ? l.outPrev : l.outGain;
    l.gPrev = l.g;
    l.kPrev = k;
    l.gainPrev = l.gain;
    l.outPrev = l.outGain;

    const double g02 = g0 * g0, g2 = l.g * l.g;
    r.g1 = LinearRamp::between(g0, l.g, count);
    r.g2 = LinearRamp::between(g02, g2, count);
    r.g3 = LinearRamp::between(g02 * g0, g2 * l.g, count);
    r.g4 = LinearRamp::between(g02 * g02, g2 * g2, count);
    r.k = LinearRamp::between(k0, k, count);
    r.halfK = LinearRamp::between(1.0 + k0 / 2.0, 1.0 + k / 2.0, count);
    r.loopNorm = LinearRamp::between(1.0 / (1.0 + k0 * g02 * g02), 1.0 / (1.0 + k * g2 * g2), count);
    r.gain = LinearRamp::between(gain0, l.gain, count);
    r.gainRecip = LinearRamp::between(1.0 / gain0, 1.0 / l.gain, count);
    r.out = LinearRamp::between(out0, l.outGain, count);

    return slope24;
}

LadderLoop pickLoop(bool slope24, bool wetOnly)
{
    if (slope24)
        return wetOnly ? runLadder<true, true> : runLadder<true, false>;
    return wetOnly ? runLadder<false, true> : runLadder<false, false>;
}
} // namespace

void Ladder::process(const float* knobs, double pitch, double sampleRate, float* left, float* right, int count,
                     float fadeFrom, float fadeTo, bool wetOnly, int channels, double levelHint)
{
    if (count <= 0)
        return;

    LadderRamps r;
    LadderShared shared;
    const bool slope24 = setUpRamps(*this, knobs, pitch, sampleRate, count, levelHint, r, shared);

    const TanhTable& table = TanhTable::get();
#if defined(__SSE2__)
    if (channels == 2)
    {
        pickStereoLoop(slope24, wetOnly)(r, table, left, right, count, stage[0], stage[1], fadeFrom, fadeTo);
        return;
    }
#endif
    const LadderLoop loop = pickLoop(slope24, wetOnly);
    loop(r, table, left, count, stage[0], fadeFrom, fadeTo);
    if (channels == 2)
        loop(r, table, right, count, stage[1], fadeFrom, fadeTo);
    else if (channels == 1)
        for (int i = 0; i < 4; ++i)
            stage[1][i] = stage[0][i];
}

void Ladder::processStereoGroup(Ladder* const* ladders, const float* const* knobs, const double* pitch,
                                double sampleRate, float* const* left, float* const* right, int voices, int count,
                                float fadeFrom, float fadeTo, bool wetOnly, const double* levelHint)
{
    if (count <= 0)
        return;
    // Sixteen at a time; the set-ups first, then each slope's voices side by side.
    constexpr int most = 16;
    for (int first = 0; first < voices; first += most)
    {
        const int n = std::min(most, voices - first);
        LadderRamps ramps[most];
        bool slope24[most];
        LadderShared shared;
        for (int v = 0; v < n; ++v)
            slope24[v] = setUpRamps(*ladders[first + v], knobs[first + v], pitch[first + v], sampleRate, count,
                                    levelHint[first + v], ramps[v], shared);
        for (const bool slope : { false, true })
        {
            const LadderRamps* r[most];
            float* l[most];
            float* rr[most];
            Ladder* lad[most];
            int m = 0;
            for (int v = 0; v < n; ++v)
                if (slope24[v] == slope)
                {
                    r[m] = &ramps[v];
                    l[m] = left[first + v];
                    rr[m] = right[first + v];
                    lad[m] = ladders[first + v];
                    ++m;
                }
            if (m == 0)
                continue;
            runLanes(LadderGroupRun { r, l, rr, lad, m, count, fadeFrom, fadeTo, slope, wetOnly });
        }
    }
}
} // namespace velt

#include "engine/shapers/Folder.h"

#include "engine/Lanes.h"
#include "engine/filters/FilterShared.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace velt
{
namespace
{
constexpr double halfPi = 1.5707963267948966;

// Position inside the fold period: z = (u + 1) mod 4, 0 <= z < 4.
double foldPhase(double u)
{
    const double v = u + 1.0;
    double z = v - 4.0 * std::floor(v / 4.0);
    if (z >= 4.0) // rounding of a tiny negative v
        z = 0.0;
    return z;
}

// sin(pi/2 * u) and cos(pi/2 * u) without a library call: u splits exactly into a whole number of
// quarter turns n and a rest r in -1/2..1/2, whose sine or cosine comes from its Taylor series (the
// first term left out is below 1e-19). Away from the fold range the library takes over.
double sinSeries(double y)
{
    const double y2 = y * y;
    return y * (1.0 + y2 * (-1.0 / 6.0 + y2 * (1.0 / 120.0 + y2 * (-1.0 / 5040.0 + y2 * (1.0 / 362880.0
           + y2 * (-1.0 / 39916800.0 + y2 * (1.0 / 6227020800.0 + y2 * (-1.0 / 1307674368000.0
           + y2 * (1.0 / 355687428096000.0)))))))));
}

double cosSeries(double y)
{
    const double y2 = y * y;
    return 1.0 + y2 * (-0.5 + y2 * (1.0 / 24.0 + y2 * (-1.0 / 720.0 + y2 * (1.0 / 40320.0 + y2 * (-1.0 / 3628800.0
           + y2 * (1.0 / 479001600.0 + y2 * (-1.0 / 87178291200.0 + y2 * (1.0 / 20922789888000.0))))))));
}

// The quarter turns of u (0..3) and the rest as an angle.
int quarterTurns(double u, double& rest)
{
    const double n = std::floor(u + 0.5);
    rest = halfPi * (u - n);
    return (int) ((int64_t) n & 3);
}

double quarterTurnSin(double u)
{
    if (!(std::abs(u) < 1e12))
        return std::sin(halfPi * u);
    double y;
    const int q = quarterTurns(u, y);
    const double v = (q & 1) != 0 ? cosSeries(y) : sinSeries(y);
    return q >= 2 ? -v : v;
}

double quarterTurnCos(double u)
{
    if (!(std::abs(u) < 1e12))
        return std::cos(halfPi * u);
    double y;
    const int q = quarterTurns(u, y);
    const double v = (q & 1) != 0 ? sinSeries(y) : cosSeries(y);
    return q == 1 || q == 2 ? -v : v;
}
} // namespace

double Folder::fold(double u, double s)
{
    const double z = foldPhase(u);
    const double triangle = z < 2.0 ? z - 1.0 : 3.0 - z;
    return (1.0 - s) * triangle + s * quarterTurnSin(u);
}

namespace
{
// The two parts of the fold's antiderivative at one input, which do not depend on Smooth: the
// triangle folds' integral and the cosine of the sine folds' integral.
struct FoldParts
{
    double triangle;
    double cosine;

    static FoldParts at(double u)
    {
        const double z = foldPhase(u);
        return { z < 2.0 ? (z - 1.0) * (z - 1.0) / 2.0 : 3.0 * z + 0.5 - z * z / 2.0 - 4.0, quarterTurnCos(u) };
    }

    // The antiderivative for Smooth s.
    double with(double s) const { return (1.0 - s) * triangle - (2.0 * s / M_PI) * cosine; }
};

// The scalar functions above for a value in each lane of V (V may be double), each lane computing
// exactly what they compute inside the series' range |u| < 1e12. Outside it the callers take the
// scalar functions lane by lane.
template <class V>
struct FoldLanes
{
    // floor for |x| < 2^51: rounding to a whole number by adding and taking away 1.5 * 2^52, then one
    // down where that rounded up. (A -0 comes out as +0, which no caller below can tell apart.)
    static VELT_LANES_INLINE V floor(V x)
    {
        const V magic = splat<V>(6755399441055744.0);
        const V r = (x + magic) - magic;
        return r - (r > x ? splat<V>(1.0) : splat<V>(0.0));
    }

    static VELT_LANES_INLINE V sinSeries(V y)
    {
        const V y2 = y * y;
        V t = y2 * (1.0 / 355687428096000.0);
        for (double c : { -1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0,
                          -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0 })
            t = y2 * (c + t);
        return y * (1.0 + t);
    }

    static VELT_LANES_INLINE V cosSeries(V y)
    {
        const V y2 = y * y;
        V t = y2 * (1.0 / 20922789888000.0);
        for (double c : { -1.0 / 87178291200.0, 1.0 / 479001600.0, -1.0 / 3628800.0, 1.0 / 40320.0, -1.0 / 720.0,
                          1.0 / 24.0, -0.5 })
            t = y2 * (c + t);
        return 1.0 + t;
    }

    // Every lane inside the series' range.
    static VELT_LANES_INLINE bool inRange(V u)
    {
        const V magnitude = u < 0.0 ? -u : u;
        return signBits(magnitude < 1e12 ? splat<V>(-1.0) : splat<V>(0.0)) == allLanes<V>;
    }

    // foldPhase.
    static VELT_LANES_INLINE V phase(V u)
    {
        const V v = u + 1.0;
        const V z = v - 4.0 * floor(v * 0.25);
        return z >= 4.0 ? splat<V>(0.0) : z;
    }

    // quarterTurnSin (sine) or quarterTurnCos: the quarter turn q (0..3, exact) picks the series and
    // the sign; (q - 2)^2 is 1 for the odd ones, (q - 1) (q - 2) is 0 for q 1 and 2.
    template <bool sine>
    static VELT_LANES_INLINE V quarterTurn(V u)
    {
        const V n = floor(u + 0.5);
        const V y = halfPi * (u - n);
        const V q = n - 4.0 * floor(n * 0.25);
        const V fromCentre = q - 2.0;
        if constexpr (sine)
        {
            const V value = fromCentre * fromCentre == 1.0 ? cosSeries(y) : sinSeries(y);
            return q >= 2.0 ? -value : value;
        }
        else
        {
            const V value = fromCentre * fromCentre == 1.0 ? sinSeries(y) : cosSeries(y);
            return (q - 1.0) * fromCentre == 0.0 ? -value : value;
        }
    }

    // FoldParts::at.
    static VELT_LANES_INLINE void foldParts(V u, V& triangle, V& cosine)
    {
        const V z = phase(u);
        const V zm1 = z - 1.0;
        const V low = zm1 * zm1 * 0.5;
        const V high = 3.0 * z + 0.5 - z * z * 0.5 - 4.0;
        triangle = z < 2.0 ? low : high;
        cosine = quarterTurn<false>(u);
    }

    // Folder::fold at a Smooth per lane.
    static VELT_LANES_INLINE V fold(V u, V s)
    {
        const V z = phase(u);
        const V triangle = z < 2.0 ? z - 1.0 : 3.0 - z;
        return (1.0 - s) * triangle + s * quarterTurn<true>(u);
    }

    // FoldParts::at, lane by lane through the scalar function where a lane lies outside the range.
    static VELT_LANES_INLINE void foldPartsAnywhere(V u, V& triangle, V& cosine)
    {
        if (inRange(u))
        {
            foldParts(u, triangle, cosine);
            return;
        }
        for (int l = 0; l < laneCount<V>; ++l)
        {
            const FoldParts parts = FoldParts::at(lane(u, l));
            setLane(triangle, l, parts.triangle);
            setLane(cosine, l, parts.cosine);
        }
    }

    // The antiderivative for a Smooth per lane.
    static VELT_LANES_INLINE V antiderivative(V u, V s)
    {
        V triangle, cosine;
        foldPartsAnywhere(u, triangle, cosine);
        return (1.0 - s) * triangle - 2.0 * s / M_PI * cosine;
    }

    // Folder::fold likewise.
    static VELT_LANES_INLINE V foldAnywhere(V u, V s)
    {
        if (inRange(u))
            return fold(u, s);
        V value = u;
        for (int l = 0; l < laneCount<V>; ++l)
            setLane(value, l, Folder::fold(lane(u, l), lane(s, l)));
        return value;
    }
};

// A quantity that ramps across a call: sample j (from 0) holds from + t * span, t = (j + 1) / count.
template <class V>
struct Ramp
{
    V from, span;
    VELT_LANES_INLINE V at(double t) const { return from + t * span; }
};

// What one call ramps and keeps, per channel in each lane of V.
template <class V>
struct FoldRamps
{
    Ramp<V> smooth, drive, bias, centre, makeup, mix, trim;
    V dcCoef;
    V smoothMoves; // 1 where Smooth moves across the call, else 0
};

// The running state of one channel per lane.
template <class V>
struct FoldChannel
{
    V in, integral, dcIn, dcOut, previousTriangle, previousCosine;
};

// One sample of the fold for a channel in each lane: the antiderivative's difference quotient (the
// fold at the midpoint where the input hardly moved), the DC blocker, the mix and the crossfade with
// the slot gain. Returns the output; `blend` receives the mixed signal the trackers follow. Written
// once, so that every lane width does the same operations in the same order.
template <class V>
VELT_LANES_INLINE V foldSample(FoldChannel<V>& c, const FoldRamps<V>& r, V x, double t, double gain, V& blend)
{
    using F = FoldLanes<V>;
    const V s = r.smooth.at(t);
    const V u = x * r.drive.at(t) + r.bias.at(t);
    const V previous = c.in;
    V triangle, cosine;
    F::foldPartsAnywhere(u, triangle, cosine);
    const V keep = 1.0 - s;
    const V sine = 2.0 * s / M_PI;
    const V previousIntegral = r.smoothMoves != 0.0 ? keep * c.previousTriangle - sine * c.previousCosine : c.integral;
    const V integral = keep * triangle - sine * cosine;
    c.previousTriangle = triangle;
    c.previousCosine = cosine;
    const V step = u - previous;
    V a = (integral - previousIntegral) / step;
    const V distance = step < 0.0 ? -step : step;
    if (signBits(distance > 1e-6 ? splat<V>(0.0) : splat<V>(-1.0)) != 0)
        a = distance > 1e-6 ? a : F::foldAnywhere((u + previous) / 2.0, s);
    c.in = u;
    c.integral = integral;

    const V wet = (a - r.centre.at(t)) * r.makeup.at(t);
    const V y = wet - c.dcIn + r.dcCoef * c.dcOut;
    c.dcIn = wet;
    c.dcOut = y;
    blend = x + r.mix.at(t) * (y - x);
    return x + gain * (r.trim.at(t) * blend - x);
}

// The loudness trackers of the dry and the blended signal (a voice in each lane): the dry signal is
// the followers' x, the blended one their y.
template <class V>
using FoldTrackers = LoudnessFollowers<V>;

// The input's level hint, with silence taken as a saw peaking at 0.8.
double foldHint(double levelHint) { return levelHint <= 1e-9 ? 0.46188021535170065 : levelHint; }
double foldBias(const float* knobs) { return (200.0 * (double) knobs[1] - 100.0) / 100.0; }

bool shapeDiffers(const Folder& f, const float* knobs, double hint)
{
    return cacheDiffers(knobs[0], f.cachedFold) || cacheDiffers(knobs[1], f.cachedSymmetry)
           || cacheDiffers(knobs[2], f.cachedSmooth) || cacheDiffers(hint, f.cachedHint);
}

// The drive moves only with the Fold knob.
void updateDrive(Folder& f, float foldKnob)
{
    if (cacheDiffers(foldKnob, f.driveFold))
    {
        f.drive = std::pow(10.0, 24.0 * (double) foldKnob / 20.0);
        f.driveFold = foldKnob;
    }
}

// The input is taken as a saw of RMS `hint`, spread evenly over [bias - P, bias + P].
template <class V>
VELT_LANES_INLINE V foldSpread(V hint, V drive)
{
    const V p = hint * 1.7320508075688772 * drive;
    return 1e-6 < p ? p : splat<V>(1e-6);
}

// Point k of the 64 the mean square is taken at.
template <class V>
VELT_LANES_INLINE V spreadPoint(V bias, V p, int k)
{
    return bias - p + ((double) k + 0.5) * 2.0 * p / 64.0;
}

void keepShape(Folder& f, const float* knobs, double hint, double centre, double meanSquare)
{
    f.centre = centre;
    const double variance = meanSquare / 64.0 - centre * centre;
    const double sigma = variance < 1e-12 ? 1e-6 : std::sqrt(variance);
    f.makeup = hint / sigma;
    f.cachedFold = knobs[0];
    f.cachedSymmetry = knobs[1];
    f.cachedSmooth = knobs[2];
    f.cachedHint = hint;
}

// The drive, the centre and the makeup for the knobs and the hint of one voice.
void updateShape(Folder& f, const float* knobs, double hint)
{
    updateDrive(f, knobs[0]);
    const double bias = foldBias(knobs);
    const double smooth = knobs[2];
    const double p = foldSpread(hint, f.drive);
    const double centre =
        (Folder::foldAntiderivative(bias + p, smooth) - Folder::foldAntiderivative(bias - p, smooth)) / (2.0 * p);
    // Two points at a time; the squares are summed in the points' order.
    double meanSquare = 0.0;
    for (int k = 0; k < 64; k += 2)
    {
        const Pair f01 = FoldLanes<Pair>::foldAnywhere(Pair { spreadPoint(bias, p, k), spreadPoint(bias, p, k + 1) },
                                                       splat<Pair>(smooth));
        meanSquare += f01[0] * f01[0];
        meanSquare += f01[1] * f01[1];
    }
    keepShape(f, knobs, hint, centre, meanSquare);
}

// What one call of one voice ramps, from the last call's values to this call's.
struct FoldCall
{
    bool wasReset, smoothMoves;
    double smooth0, smooth, drive0, drive, bias0, bias, centre0, centre, makeup0, makeup, mix0, mix, trim0, trim;
};

FoldCall beginCall(Folder& f, const float* knobs, double sampleRate, int channels)
{
    FoldCall c;
    c.bias = foldBias(knobs);
    c.smooth = knobs[2];
    c.mix = knobs[3];
    c.drive = f.drive;
    c.centre = f.centre;
    c.makeup = f.makeup;
    c.wasReset = f.lastDrive < 0.0;
    c.drive0 = c.wasReset ? f.drive : f.lastDrive;
    c.bias0 = c.wasReset ? c.bias : f.lastBias;
    c.smooth0 = c.wasReset ? c.smooth : f.lastSmooth;
    c.centre0 = c.wasReset ? f.centre : f.lastCentre;
    c.makeup0 = f.lastMakeup < 0.0 ? f.makeup : f.lastMakeup;
    c.mix0 = f.lastMix < 0.0 ? c.mix : f.lastMix;
    f.lastDrive = f.drive;
    f.lastBias = c.bias;
    f.lastSmooth = c.smooth;
    f.lastCentre = f.centre;
    f.lastMakeup = f.makeup;
    f.lastMix = c.mix;

    if (cacheDiffers(sampleRate, f.cachedRate) || channels != f.cachedChannels)
    {
        f.dcCoef = std::exp(-2.0 * M_PI * 5.0 / sampleRate);
        f.followCoef = 1.0 - std::exp(-1.0 / ((double) channels * sampleRate * 0.05));
        f.lowCoef = 1.0 - std::exp(-2.0 * M_PI * 1500.0 / sampleRate);
        f.shelfGain = 0.5848931924611136;
        f.cachedRate = sampleRate;
        f.cachedChannels = channels;
    }

    c.trim = std::clamp(std::sqrt((f.dryPower + 1e-12) / (1e-12 + f.wetPower)), 0.25, 4.0);
    c.trim0 = f.lastTrim < 0.0 ? c.trim : f.lastTrim;
    f.lastTrim = c.trim;
    // While Smooth moves, both ends of each difference quotient are taken with the same Smooth, so
    // the quotient stays the mean of one fold function between the two inputs (no spikes).
    c.smoothMoves = c.smooth0 != c.smooth;
    return c;
}

template <class V>
VELT_LANES_INLINE void setRamp(Ramp<V>& ramp, int l, double from, double to)
{
    setLane(ramp.from, l, from);
    setLane(ramp.span, l, to - from);
}

// Lane l of the ramps from one voice's call.
template <class V>
VELT_LANES_INLINE void setRampLane(FoldRamps<V>& r, int l, const FoldCall& c, double dcCoef)
{
    setRamp(r.smooth, l, c.smooth0, c.smooth);
    setRamp(r.drive, l, c.drive0, c.drive);
    setRamp(r.bias, l, c.bias0, c.bias);
    setRamp(r.centre, l, c.centre0, c.centre);
    setRamp(r.makeup, l, c.makeup0, c.makeup);
    setRamp(r.mix, l, c.mix0, c.mix);
    setRamp(r.trim, l, c.trim0, c.trim);
    setLane(r.dcCoef, l, dcCoef);
    setLane(r.smoothMoves, l, c.smoothMoves ? 1.0 : 0.0);
}

// The start of channel c's run: a reset Folder takes the antiderivative at its kept input, and a
// moving Smooth the previous input's Smooth-free parts.
FoldParts startChannel(Folder& f, int c, const FoldCall& call)
{
    if (call.wasReset)
        f.foldIntegral[c] = Folder::foldAntiderivative(f.foldIn[c], call.smooth);
    return call.smoothMoves ? FoldParts::at(f.foldIn[c]) : FoldParts { 0.0, 0.0 };
}

// Lane l of channel c's running state and of the trackers taken from a voice's record, or kept in it.
template <class V>
VELT_LANES_INLINE void channelLane(FoldChannel<V>& s, int l, Folder& f, int c, bool take)
{
    moveLane(s.in, l, f.foldIn[c], take);
    moveLane(s.integral, l, f.foldIntegral[c], take);
    moveLane(s.dcIn, l, f.dcIn[c], take);
    moveLane(s.dcOut, l, f.dcOut[c], take);
}

template <class V>
VELT_LANES_INLINE void trackerLane(FoldTrackers<V>& t, int l, Folder& f, int c, bool take)
{
    followerLane(t, l, f.dryLow[c], f.wetLow[c], f.dryPower, f.wetPower, f.lowCoef, f.shelfGain, f.followCoef, take);
}

// The Smooth-free parts of the previous input a moving Smooth takes again.
template <class V>
VELT_LANES_INLINE void setStartLane(FoldChannel<V>& s, int l, const FoldParts& start)
{
    setLane(s.previousTriangle, l, start.triangle);
    setLane(s.previousCosine, l, start.cosine);
}

double fadeGain(float fadeFrom, float fadeTo, int j, double n)
{
    return (double) fadeFrom + ((double) j / n) * ((double) fadeTo - (double) fadeFrom);
}

// Mono: the left channel's state is the right one's too.
void copyMonoState(Folder& f)
{
    f.foldIn[1] = f.foldIn[0];
    f.foldIntegral[1] = f.foldIntegral[0];
    f.dcIn[1] = f.dcIn[0];
    f.dcOut[1] = f.dcOut[0];
}

// The voices of a group, W in the lanes of a register at a time (a lane past the last voice repeats
// the first one of the W and is not kept): their shapes where the cache misses, or the sample loop
// channel after channel and then the trackers, in the order one voice's loop runs them.
struct FoldGroup
{
    Folder* const* folders;
    const float* const* knobs;
    float* const* left;
    float* const* right;
    const int* channels;
    const double* hint;
    const FoldCall* calls;
    const bool* shapeDue;
    int voices;
    int count;
    float fadeFrom, fadeTo;
    bool shapes; // the shape pass (else the sample pass)

    template <int W>
    VELT_LANES_INLINE void operator()() const
    {
        forLaneChunks<W>(voices, [this](const int* lanes, int real) __attribute__((always_inline)) {
            if (shapes)
                shapeLanes<W>(lanes, real);
            else
                sampleLanes<W>(lanes, real);
        });
    }

    // The drive, the centre and the mean square of the fold over its 64 points of the voices whose
    // cache misses, a voice in each lane, as updateShape computes them.
    template <int W>
    VELT_LANES_INLINE void shapeLanes(const int* lanes, int real) const
    {
        typedef typename Lanes<W>::Value V;
        bool any = false;
        for (int l = 0; l < real; ++l)
            any = any || shapeDue[lanes[l]];
        if (!any)
            return;
        V hintV, drive, bias, smooth;
        for (int l = 0; l < W; ++l)
        {
            Folder& f = *folders[lanes[l]];
            const float* k = knobs[lanes[l]];
            if (l < real && shapeDue[lanes[l]])
                updateDrive(f, k[0]);
            hintV[l] = hint[lanes[l]];
            drive[l] = f.drive;
            bias[l] = foldBias(k);
            smooth[l] = k[2];
        }
        using F = FoldLanes<V>;
        const V p = foldSpread(hintV, drive);
        const V centre = (F::antiderivative(bias + p, smooth) - F::antiderivative(bias - p, smooth)) / (2.0 * p);
        V meanSquare = {};
        for (int k = 0; k < 64; ++k)
        {
            const V f = F::foldAnywhere(spreadPoint(bias, p, k), smooth);
            meanSquare += f * f;
        }
        for (int l = 0; l < real; ++l)
            if (shapeDue[lanes[l]])
                keepShape(*folders[lanes[l]], knobs[lanes[l]], hint[lanes[l]], centre[l], meanSquare[l]);
    }

    template <int W>
    VELT_LANES_INLINE void sampleLanes(const int* lanes, int real) const
    {
        typedef typename Lanes<W>::Value V;
        typedef typename Lanes<W>::Floats Floats;
        FoldRamps<V> r;
        bool stereo = false;
        for (int l = 0; l < W; ++l)
        {
            setRampLane(r, l, calls[lanes[l]], folders[lanes[l]]->dcCoef);
            stereo = stereo || (l < real && channels[lanes[l]] >= 2);
        }
        const double n = (double) count;
        V dry[2][tabledSamples], blended[2][tabledSamples];
        for (int c = 0; c < (stereo ? 2 : 1); ++c)
        {
            float* buffer[(std::size_t) W];
            for (int l = 0; l < W; ++l)
                buffer[l] = (c == 0 ? left : right)[lanes[l]];
            // The lanes' samples side by side, in and then out.
            Floats io[tabledSamples];
            for (int l = 0; l < W; ++l)
                for (int j = 0; j < count; ++j)
                    io[j][l] = buffer[l][j];
            FoldChannel<V> s;
            for (int l = 0; l < W; ++l)
            {
                Folder& f = *folders[lanes[l]];
                FoldParts start { 0.0, 0.0 };
                if (l < real && c < channels[lanes[l]])
                    start = startChannel(f, c, calls[lanes[l]]);
                else if (calls[lanes[l]].smoothMoves)
                    start = FoldParts::at(f.foldIn[c]);
                channelLane(s, l, f, c, true);
                setStartLane(s, l, start);
            }
            for (int j = 0; j < count; ++j)
            {
                const V x = toDoubles<V>(io[j]);
                const V y = foldSample(s, r, x, (double) (j + 1) / n, fadeGain(fadeFrom, fadeTo, j, n), blended[c][j]);
                dry[c][j] = x;
                io[j] = toFloats<V>(y);
            }
            for (int l = 0; l < real; ++l)
                if (c < channels[lanes[l]])
                {
                    for (int j = 0; j < count; ++j)
                        buffer[l][j] = io[j][l];
                    channelLane(s, l, *folders[lanes[l]], c, false);
                }
        }

        FoldTrackers<V> t;
        for (int c = 0; c < (stereo ? 2 : 1); ++c)
        {
            for (int l = 0; l < W; ++l)
                trackerLane(t, l, *folders[lanes[l]], c, true);
            for (int j = 0; j < count; ++j)
                t.follow(dry[c][j], blended[c][j]);
            for (int l = 0; l < real; ++l)
                if (c < channels[lanes[l]])
                    trackerLane(t, l, *folders[lanes[l]], c, false);
        }
    }
};
} // namespace

double Folder::foldAntiderivative(double u, double s) { return FoldParts::at(u).with(s); }

void Folder::process(const float* knobs, double sampleRate, float* left, float* right, int count, float fadeFrom,
                     float fadeTo, int channels, double levelHint)
{
    const double hint = foldHint(levelHint);
    if (shapeDiffers(*this, knobs, hint))
        updateShape(*this, knobs, hint);
    const FoldCall call = beginCall(*this, knobs, sampleRate, channels);

    if (channels < 1 || count <= 0)
        return;

    const double n = (double) count;
    const int used = std::min(channels, 2);
    FoldTrackers<double> trackers { 0.0, 0.0, dryPower, wetPower, lowCoef, shelfGain, followCoef };
    if (used == 2 && count <= tabledSamples)
    {
        // Both channels at once, left in the low lane and right in the high lane; the trackers follow
        // afterwards, channel by channel, in the order one channel's loop updates them.
        FoldRamps<Pair> r;
        FoldChannel<Pair> s;
        for (int c = 0; c < 2; ++c)
        {
            setRampLane(r, c, call, dcCoef);
            setStartLane(s, c, startChannel(*this, c, call));
            channelLane(s, c, *this, c, true);
        }
        Pair dry[tabledSamples], blended[tabledSamples];
        for (int j = 0; j < count; ++j)
        {
            dry[j] = Pair { (double) left[j], (double) right[j] };
            const Pair y = foldSample(s, r, dry[j], (double) (j + 1) / n, fadeGain(fadeFrom, fadeTo, j, n), blended[j]);
            left[j] = (float) y[0];
            right[j] = (float) y[1];
        }
        for (int c = 0; c < 2; ++c)
        {
            channelLane(s, c, *this, c, false);
            trackers.lowX = dryLow[c];
            trackers.lowY = wetLow[c];
            for (int j = 0; j < count; ++j)
                trackers.follow(dry[j][c], blended[j][c]);
            dryLow[c] = trackers.lowX;
            wetLow[c] = trackers.lowY;
        }
    }
    else
    {
        FoldRamps<double> r;
        setRampLane(r, 0, call, dcCoef);
        for (int c = 0; c < used; ++c)
        {
            float* buf = c == 0 ? left : right;
            FoldChannel<double> s;
            setStartLane(s, 0, startChannel(*this, c, call));
            channelLane(s, 0, *this, c, true);
            trackers.lowX = dryLow[c];
            trackers.lowY = wetLow[c];
            for (int j = 0; j < count; ++j)
            {
                const double x = buf[j];
                double blend;
                buf[j] = (float) foldSample(s, r, x, (double) (j + 1) / n, fadeGain(fadeFrom, fadeTo, j, n), blend);
                trackers.follow(x, blend);
            }
            channelLane(s, 0, *this, c, false);
            dryLow[c] = trackers.lowX;
            wetLow[c] = trackers.lowY;
        }
    }
    dryPower = trackers.powerX;
    wetPower = trackers.powerY;

    if (channels == 1)
        copyMonoState(*this);
}

void Folder::processGroup(Folder* const* folders, const float* const* knobs, double sampleRate, float* const* left,
                          float* const* right, const int* channels, const double* levelHint, int voices, int count,
                          float fadeFrom, float fadeTo)
{
    constexpr int most = 16;
    if (voices == 1 || count > tabledSamples || voices > most)
    {
        for (int v = 0; v < voices; ++v)
            folders[v]->process(knobs[v], sampleRate, left[v], right[v], count, fadeFrom, fadeTo, channels[v],
                                levelHint[v]);
        return;
    }
    double hint[most];
    bool shapeDue[most];
    for (int v = 0; v < voices; ++v)
    {
        hint[v] = foldHint(levelHint[v]);
        shapeDue[v] = shapeDiffers(*folders[v], knobs[v], hint[v]);
    }
    runLanes(FoldGroup { folders, knobs, left, right, channels, hint, nullptr, shapeDue, voices, count, fadeFrom,
                         fadeTo, true });
    if (count <= 0)
    {
        for (int v = 0; v < voices; ++v)
            beginCall(*folders[v], knobs[v], sampleRate, channels[v]);
        return;
    }
    // A voice without a channel runs in its lanes unkept.
    FoldCall calls[most];
    for (int v = 0; v < voices; ++v)
        calls[v] = beginCall(*folders[v], knobs[v], sampleRate, channels[v]);
    runLanes(FoldGroup { folders, knobs, left, right, channels, hint, calls, shapeDue, voices, count, fadeFrom, fadeTo,
                         false });
    for (int v = 0; v < voices; ++v)
        if (channels[v] == 1)
            copyMonoState(*folders[v]);
}
} // namespace velt

#pragma once

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <immintrin.h>

namespace velt
{
// The instruction sets the engine's wide loops are compiled for, narrowest first. One build runs on
// any x86-64: the widest set the processor has is taken at run time (or a narrower one when the
// environment variable MURK_LANES names it: "sse2", "avx2" or "avx512"), and every set computes the
// same samples to the bit.
enum class LanePath : int
{
    sse2 = 0,
    avx2 = 1,
    avx512 = 2
};

// The path the wide loops take now (chosen at the first call; Engine::prepare makes that call).
LanePath lanePath();
// The widest path this processor has.
LanePath widestLanePath();
// Takes another path (tests, the benchmark; not while the audio thread renders); false when the
// processor does not have it.
bool setLanePath(LanePath path);
const char* lanePathName(LanePath path);
// "sse2", "avx2" or "avx512" to its path; false for anything else.
bool parseLanePath(const char* name, LanePath& path);

// Function attributes compiling a function, and everything inlined into it, for a path. AVX2 comes
// without FMA: no scalar code of the engine fuses a multiply and an add, and the engine is compiled
// with contraction off so that AVX-512 (which has FMA) never fuses one either.
#define VELT_TARGET_AVX2 __attribute__((target("avx2")))
#define VELT_TARGET_AVX512 __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl")))

// W lanes of doubles (and of their masks, 32-bit indices and floats) as GCC vector types. Their
// operators work lane by lane exactly as on double, so one template serves a single channel
// (double) and several side by side; they compile to SSE2 or AVX operations, whichever the function
// they are inlined into is compiled for.
template <int W>
struct Lanes
{
    typedef double Value __attribute__((vector_size(8 * W)));
    typedef long Mask __attribute__((vector_size(8 * W))); // what a comparison of two Values gives
    typedef int32_t Index __attribute__((vector_size(4 * W)));
    typedef float Floats __attribute__((vector_size(4 * W)));
    static constexpr std::size_t count = W;
};

using Pair = Lanes<2>::Value;
using Quad = Lanes<4>::Value;

// Vectors of lanes are passed only between inlined functions, so no call's ABI depends on them.
#pragma GCC diagnostic ignored "-Wpsabi"

// Every lane helper is inlined into the function it is used in, and so compiled for that function's
// instruction set (a wide loop's caller passes no vector to a call).
#define VELT_LANES_INLINE __attribute__((always_inline)) inline

// A value in every lane of V (V may be double itself).
template <class V>
VELT_LANES_INLINE V splat(double v)
{
    return V {} + v;
}

// The lanes of V (1 for double), lane l read and written. With these a loop written once over V also
// serves one channel in a double.
template <class V>
constexpr int laneCount = (int) (sizeof(V) / sizeof(double));
VELT_LANES_INLINE double lane(double v, int) { return v; }
template <class V>
VELT_LANES_INLINE double lane(const V& v, int l)
{
    return v[l];
}
VELT_LANES_INLINE void setLane(double& v, int, double x) { v = x; }
template <class V>
VELT_LANES_INLINE void setLane(V& v, int l, double x)
{
    v[l] = x;
}
// Lane l of v taken from a field of a record (take) or kept in it (else).
template <class V>
VELT_LANES_INLINE void moveLane(V& v, int l, double& field, bool take)
{
    if (take)
        setLane(v, l, field);
    else
        field = lane(v, l);
}

// Lane l of two loudness followers (FilterShared.h) taken from a record's fields, or kept in them.
template <class Followers>
VELT_LANES_INLINE void followerLane(Followers& f, int l, double& lowX, double& lowY, double& powerX, double& powerY,
                                    double lowCoef, double shelf, double powerCoef, bool take)
{
    moveLane(f.lowX, l, lowX, take);
    moveLane(f.lowY, l, lowY, take);
    moveLane(f.powerX, l, powerX, take);
    moveLane(f.powerY, l, powerY, take);
    if (take)
    {
        setLane(f.lowCoef, l, lowCoef);
        setLane(f.shelf, l, shelf);
        setLane(f.powerCoef, l, powerCoef);
    }
}

// A register of W floats to W doubles and back (each lane converted as a single float or double is).
template <class V>
VELT_LANES_INLINE V toDoubles(typename Lanes<laneCount<V>>::Floats f)
{
    if constexpr (laneCount<V> == 2)
        return V { (double) f[0], (double) f[1] };
    else
        return __builtin_convertvector(f, V);
}
template <class V>
VELT_LANES_INLINE typename Lanes<laneCount<V>>::Floats toFloats(V v)
{
    if constexpr (laneCount<V> == 2)
        return typename Lanes<2>::Floats { (float) v[0], (float) v[1] };
    else
        return __builtin_convertvector(v, typename Lanes<laneCount<V>>::Floats);
}

// (double) (int32_t) x in each lane (for |x| < 2^31).
VELT_LANES_INLINE double truncated(double x) { return (double) (int32_t) x; }
VELT_LANES_INLINE Lanes<2>::Value truncated(Lanes<2>::Value x)
{
    return __builtin_ia32_cvtdq2pd(__builtin_ia32_cvttpd2dq(x));
}
template <class V>
VELT_LANES_INLINE V truncated(V x)
{
    return __builtin_convertvector(__builtin_convertvector(x, typename Lanes<laneCount<V>>::Index), V);
}

// (int32_t) x in each lane into at[0..W-1] (for 0 <= x < 2^31), and those back as doubles: the
// whole part of x.
VELT_LANES_INLINE double wholePart(double x, int* at)
{
    at[0] = (int32_t) x;
    return (double) at[0];
}
VELT_LANES_INLINE Lanes<2>::Value wholePart(Lanes<2>::Value x, int* at)
{
    const __v4si index = __builtin_ia32_cvttpd2dq(x);
    __builtin_memcpy(at, &index, 2 * sizeof(int));
    return __builtin_ia32_cvtdq2pd(index);
}
template <class V>
VELT_LANES_INLINE V wholePart(V x, int* at)
{
    const auto index = __builtin_convertvector(x, typename Lanes<laneCount<V>>::Index);
    __builtin_memcpy(at, &index, sizeof index);
    return __builtin_convertvector(index, V);
}

// The halves of a register of 2H floats put together, and taken apart.
template <int H>
VELT_LANES_INLINE typename Lanes<2 * H>::Floats joinFloats(typename Lanes<H>::Floats lo, typename Lanes<H>::Floats hi)
{
    if constexpr (H == 2)
        return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
    else if constexpr (H == 4)
        return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
    else
        return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
template <int H>
VELT_LANES_INLINE typename Lanes<H>::Floats halfFloats(typename Lanes<2 * H>::Floats f, bool high)
{
    typename Lanes<H>::Floats half;
    __builtin_memcpy(&half, reinterpret_cast<const float*>(&f) + (high ? H : 0), sizeof half);
    return half;
}

// base[index[l]] and base[index[l] + 1] in each lane (x and next), for each of `tables` bases read at
// the same indices. Each lane loads four neighbours at once (so two floats past the last index are
// read: the stores keep them), the loads of lanes l, l + 4, ... fill one register and four registers
// are transposed into x and next. (Loads lane by lane: on the processors at hand the gather
// instructions are slower than as many single loads, and building the lanes from 64-bit loads costs
// twice the shuffles.)
template <int W, int tables>
VELT_LANES_INLINE void gatherPairs(const float* const* base, typename Lanes<W>::Index index,
                                   typename Lanes<W>::Floats* x, typename Lanes<W>::Floats* next)
{
    typedef typename Lanes<W>::Floats F;
    typedef Lanes<4>::Floats Q;
    // The indices through memory: one store, then each read as an address (taking them out of the
    // register lane by lane costs more).
    int at[(std::size_t) W];
    __builtin_memcpy(at, &index, sizeof at);
    asm("" : "+m"(at));
    for (int t = 0; t < tables; ++t)
    {
        F row[4]; // row[r] holds the four neighbours of lanes r, r + 4, ... in its 128-bit parts
        for (int r = 0; r < 4; ++r)
        {
            Q part[(std::size_t) W / 4];
            for (int g = 0; g < W / 4; ++g)
                __builtin_memcpy(&part[g], base[t] + at[4 * g + r], sizeof(Q));
            if constexpr (W == 4)
                row[r] = part[0];
            else if constexpr (W == 8)
            {
                // The second load straight into the upper half (a register shuffle would cost more).
                typedef float Half __attribute__((vector_size(16)));
                row[r] = (F) __builtin_ia32_vinsertf128_ps256(__builtin_ia32_ps256_ps((Half) part[0]), (Half) part[1], 1);
            }
            else
            {
                const Lanes<8>::Floats lo = __builtin_shufflevector(part[0], part[1], 0, 1, 2, 3, 4, 5, 6, 7);
                const Lanes<8>::Floats hi = __builtin_shufflevector(part[2], part[3], 0, 1, 2, 3, 4, 5, 6, 7);
                row[r] = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            }
        }
        // In each 128-bit part: lanes 0 and 1 interleaved, then 2 and 3, then their first and second halves.
        F a, b;
        if constexpr (W == 4)
        {
            a = __builtin_shufflevector(row[0], row[1], 0, 4, 1, 5);
            b = __builtin_shufflevector(row[2], row[3], 0, 4, 1, 5);
            x[t] = __builtin_shufflevector(a, b, 0, 1, 4, 5);
            next[t] = __builtin_shufflevector(a, b, 2, 3, 6, 7);
        }
        else if constexpr (W == 8)
        {
            a = __builtin_shufflevector(row[0], row[1], 0, 8, 1, 9, 4, 12, 5, 13);
            b = __builtin_shufflevector(row[2], row[3], 0, 8, 1, 9, 4, 12, 5, 13);
            x[t] = __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13);
            next[t] = __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15);
        }
        else
        {
            a = __builtin_shufflevector(row[0], row[1], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
            b = __builtin_shufflevector(row[2], row[3], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
            x[t] = __builtin_shufflevector(a, b, 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
            next[t] = __builtin_shufflevector(a, b, 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
        }
    }
}

VELT_LANES_INLINE Lanes<2>::Value gather(const double* base, Lanes<2>::Index index)
{
    return Lanes<2>::Value { base[index[0]], base[index[1]] };
}
VELT_LANES_INLINE Lanes<4>::Value gather(const double* base, Lanes<4>::Index index)
{
    const long long all = -1;
    return __builtin_ia32_gathersiv4df(Lanes<4>::Value {}, base, index, (Lanes<4>::Value) (__v4di { all, all, all, all }), 8);
}
VELT_LANES_INLINE Lanes<8>::Value gather(const double* base, Lanes<8>::Index index)
{
    return __builtin_ia32_gathersiv8df(Lanes<8>::Value {}, base, index, (char) -1, 8);
}

template <class V>
constexpr unsigned allLanes = (1u << laneCount<V>) - 1u;

// The sign bits of the lanes, lane l as bit l: signBits(condition ? splat<V>(-1.0) : splat<V>(0.0))
// has the bits of the lanes where a condition holds. A comparison may only ever stand as the
// condition of a ?: like this: a mask kept in a variable of its own, or combined with another by & or
// |, takes the type the compiler gives masks outside the wide functions and is then compiled lane by
// lane (the engine is compiled with -Wvector-operation-performance to catch such a case). (The
// compiler's own built-ins are used, not the intrinsics: an intrinsic may only be inlined into a
// function compiled for its instruction set, and these are inlined into templates first.)
VELT_LANES_INLINE unsigned signBits(double v) { return std::signbit(v) ? 1u : 0u; }
VELT_LANES_INLINE unsigned signBits(Lanes<2>::Value v) { return (unsigned) __builtin_ia32_movmskpd(v); }
VELT_LANES_INLINE unsigned signBits(Lanes<4>::Value v) { return (unsigned) __builtin_ia32_movmskpd256(v); }
VELT_LANES_INLINE unsigned signBits(Lanes<8>::Value v) { return (unsigned) __builtin_ia32_cvtq2mask512((__v8di) v); }

// Runs chunk(lanes, real) for the voices 0..voices-1, W at a time: lanes[l] is the voice in lane l (a
// lane past the last voice repeats the first one of the chunk), real the number of voices in the
// chunk.
template <int W, class Chunk>
VELT_LANES_INLINE void forLaneChunks(int voices, const Chunk& chunk)
{
    for (int first = 0; first < voices; first += W)
    {
        int lanes[(std::size_t) W];
        for (int l = 0; l < W; ++l)
            lanes[l] = first + l < voices ? first + l : first;
        chunk(lanes, voices - first < W ? voices - first : W);
    }
}

// Calls run.template operator()<W>() on the widest lanes of the path taken now: 8 doubles (AVX-512),
// 4 (AVX2) or 2 (SSE2). The three instantiations are compiled for their instruction sets.
template <class Run>
VELT_TARGET_AVX512 void runLanesAvx512(const Run& run)
{
    run.template operator()<8>();
}
template <class Run>
VELT_TARGET_AVX2 void runLanesAvx2(const Run& run)
{
    run.template operator()<4>();
}
template <class Run>
void runLanesSse2(const Run& run)
{
    run.template operator()<2>();
}
template <class Run>
void runLanes(const Run& run)
{
    switch (lanePath())
    {
        case LanePath::avx512: runLanesAvx512(run); break;
        case LanePath::avx2: runLanesAvx2(run); break;
        case LanePath::sse2: runLanesSse2(run); break;
    }
}

// One channel (double) or a stereo pair side by side (Pair, left in lane 0): sample i of the
// channels' arrays ch[0] (and ch[1]), and values held one per channel in p[0] (and p[1]).
template <class V>
struct Channels;

template <>
struct Channels<double>
{
    template <class T>
    static double at(T* const* ch, int i)
    {
        return (double) ch[0][i];
    }
    template <class T>
    static void put(T* const* ch, int i, double v)
    {
        ch[0][i] = (T) v;
    }
    static double of(const double* p) { return p[0]; }
    static void keep(double* p, double v) { p[0] = v; }
};

template <>
struct Channels<Pair>
{
    template <class T>
    static Pair at(T* const* ch, int i)
    {
        return Pair { (double) ch[0][i], (double) ch[1][i] };
    }
    template <class T>
    static void put(T* const* ch, int i, Pair v)
    {
        ch[0][i] = (T) v[0];
        ch[1][i] = (T) v[1];
    }
    static Pair of(const double* p) { return Pair { p[0], p[1] }; }
    static void keep(double* p, Pair v)
    {
        p[0] = v[0];
        p[1] = v[1];
    }
};
} // namespace velt

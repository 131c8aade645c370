#pragma once

#include <cstddef>
#include <cstdint>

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
    typedef long long Mask __attribute__((vector_size(8 * W)));
    typedef int32_t Index __attribute__((vector_size(4 * W)));
    typedef float Floats __attribute__((vector_size(4 * W)));
    static constexpr std::size_t count = W;
};

using Pair = Lanes<2>::Value;
using Quad = Lanes<4>::Value;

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

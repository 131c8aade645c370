/*
 * Detects the widest SIMD path the CPU supports and caches the choice on first use; the
 * environment or the setter can pick a narrower path, never one the CPU lacks.
 */
#include "engine/Lanes.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace velt
{
namespace
{
// -1 until the first call chooses; constant-initialised, so no static initialiser runs before it.
std::atomic<int> chosenPath { -1 };

LanePath detectWidest()
{
    __builtin_cpu_init();
    // All four subsets must be present: a CPU with avx512f but no avx512vl falls through to the
    // AVX2 test.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw")
        && __builtin_cpu_supports("avx512vl"))
        return LanePath::avx512;
    if (__builtin_cpu_supports("avx2"))
        return LanePath::avx2;
    return LanePath::sse2;
}
} // namespace

LanePath widestLanePath()
{
    static const LanePath widest = detectWidest();
    return widest;
}

const char* lanePathName(LanePath path)
{
    switch (path)
    {
        case LanePath::avx512: return "avx512";
        case LanePath::avx2: return "avx2";
        case LanePath::sse2: break;
    }
    return "sse2";
}

bool parseLanePath(const char* name, LanePath& path)
{
    if (name == nullptr)
        return false;
    for (const LanePath p : { LanePath::sse2, LanePath::avx2, LanePath::avx512 })
        if (std::strcmp(name, lanePathName(p)) == 0)
        {
            path = p;
            return true;
        }
    return false;
}

bool setLanePath(LanePath path)
{
    // Relies on the enumerators rising with width; a refused path leaves the current choice as it
    // was.
    if ((int) path > (int) widestLanePath())
        return false;
    chosenPath.store((int) path, std::memory_order_relaxed);
    return true;
}

LanePath lanePath()
{
    // Relaxed order is enough, as no other data is published through this number.
    const int chosen = chosenPath.load(std::memory_order_relaxed);
    if (chosen >= 0)
        return (LanePath) chosen;
    LanePath path = widestLanePath();
    LanePath forced;
    // The parse must come first, since forced holds no value until it succeeds. An unset, unknown
    // or too wide name keeps the detected path: "avx512" on an AVX2 machine still gives avx2.
    if (parseLanePath(std::getenv("MURK_LANES"), forced) && (int) forced <= (int) path)
        path = forced;
    chosenPath.store((int) path, std::memory_order_relaxed);
    return path;
}
} // namespace velt

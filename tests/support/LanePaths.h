#pragma once
#include "engine/Lanes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace murktest
{
// Runs body(path) on every instruction set of the engine's wide loops that this processor has, and
// takes the path that was taken before again afterwards.
template <class Body>
void onEveryLanePath(Body&& body)
{
    const velt::LanePath before = velt::lanePath();
    for (const auto path : { velt::LanePath::sse2, velt::LanePath::avx2, velt::LanePath::avx512 })
    {
        if (!velt::setLanePath(path))
            continue;
        SCOPED_TRACE(velt::lanePathName(path));
        body(path);
    }
    velt::setLanePath(before);
}

// Whether two module records hold the same bytes (both made and changed the same way, so their
// padding agrees too; a NaN equals itself here).
template <class T>
bool sameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
} // namespace murktest

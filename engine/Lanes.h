#pragma once

#include <cstddef>
#include <cstdint>

namespace velt
{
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
} // namespace velt

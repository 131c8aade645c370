/*
 * Fills the tanh table during the first get() call; entry 1025 serves lookup's entry[i + 1] when z
 * is 1024.
 */
#include "engine/tables/TanhTable.h"

#include <cmath>

namespace velt
{
namespace
{
TanhTable buildTanhTable()
{
    TanhTable t;
    t.entry[0] = 0.0;
    for (int i = 1; i < TanhTable::size; ++i)
        t.entry[i] = std::tanh((double) i / TanhTable::pointsPerUnit);
    return t;
}
} // namespace

const TanhTable& TanhTable::get()
{
    static const TanhTable table = buildTanhTable();
    return table;
}
} // namespace velt

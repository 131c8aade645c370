#pragma once
#include <cstddef>

// Counts heap allocations made by the current thread while a scope is open. The test programs
// replace the global operator new/delete (and malloc-family calls made through them) to do so.
namespace murktest
{
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();
    // Allocations seen on this thread since the scope opened.
    std::size_t count() const;

private:
    std::size_t startCount;
};

std::size_t allocationsOnThisThread();
} // namespace murktest

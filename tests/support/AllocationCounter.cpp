/*
 * Replaces the global operator new and delete so that allocations made through them can be counted
 * on the thread that makes them. The new operators funnel into two helpers, which add to a
 * thread-local total only while that thread has a scope open. A scope remembers the total at its
 * start and reports the growth since then, so the total never needs a reset and nested scopes can
 * overlap.
 */
#include "AllocationCounter.h"
#include <cstdlib>
#include <new>

namespace
{
thread_local std::size_t threadAllocations = 0;
// A depth rather than a flag, so closing an inner scope leaves counting on for the outer one.
thread_local int openScopes = 0;

void* countedAlloc(std::size_t size)
{
    if (openScopes > 0)
        ++threadAllocations;
    // malloc(0) may return null, which would be taken for a failure here; one byte gives a
    // zero-size request a real pointer.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc(std::size_t size, std::size_t align)
{
    if (openScopes > 0)
        ++threadAllocations;
    void* p = nullptr;
    // posix_memalign needs at least pointer alignment, so a request for 4 becomes 8 on a 64-bit
    // build.
    if (posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, (std::size_t) a); }
void* operator new[](std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, (std::size_t) a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace murktest
{
AllocationScope::AllocationScope() : startCount(threadAllocations) { ++openScopes; }
AllocationScope::~AllocationScope() { --openScopes; }
std::size_t AllocationScope::count() const { return threadAllocations - startCount; }
std::size_t allocationsOnThisThread() { return threadAllocations; }
} // namespace murktest

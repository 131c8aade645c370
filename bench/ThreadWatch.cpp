#include "bench/ThreadWatch.h"

#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

// The C library's own allocator entry points, which the wrappers below forward to.
extern "C"
{
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace
{
thread_local bool watching = false;
thread_local uint64_t allocationCount = 0;
thread_local uint64_t lockCount = 0;

inline void countAllocation()
{
    if (watching)
        ++allocationCount;
}

inline void countLock()
{
    if (watching)
        ++lockCount;
}

// The next definition of a C library function after this program's own.
template <typename Function>
Function nextDefinition(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

namespace benchwatch
{
void enter() { watching = true; }
void leave() { watching = false; }
uint64_t allocations() { return allocationCount; }
uint64_t locks() { return lockCount; }
} // namespace benchwatch

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the C library's allocator must stay the sanitizer's: the counting goes
// through the replaceable operator new instead (every C++ allocation, not plain malloc calls).
void* operator new(size_t size)
{
    countAllocation();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

extern "C"
{
#else
extern "C"
{
void* malloc(size_t size)
{
    countAllocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    countAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size)
{
    countAllocation();
    return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    countAllocation();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

#endif

int pthread_mutex_lock(pthread_mutex_t* m)
{
    static auto* next = nextDefinition<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    countLock();
    return next(m);
}

int pthread_mutex_trylock(pthread_mutex_t* m)
{
    static auto* next = nextDefinition<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
    countLock();
    return next(m);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* l)
{
    static auto* next = nextDefinition<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
    countLock();
    return next(l);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* l)
{
    static auto* next = nextDefinition<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
    countLock();
    return next(l);
}
}

// Replacement allocation functions for the realtime test binary. Every form
// of operator new and delete ends in the malloc family below, which forwards
// to glibc's own implementation and counts, per thread, what happens while a
// Scope is active.
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// glibc's own entry points under their internal names. The replacements below must forward to
// these: calling malloc from inside malloc would recurse without end.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
// Plain thread-local integers: constant-initialised, so touching them never
// allocates.
thread_local bool counting = false;
// Reset by each Scope, unlike everAllocated, which only grows. Being per thread, a release counts
// on the thread that calls free, wherever the block was allocated.
thread_local std::size_t allocations = 0;
thread_local std::size_t deallocations = 0;
thread_local std::size_t everAllocated = 0;

// Runs inside malloc, so it must not allocate itself. It counts the request before the outcome is
// known; one that fails counts too.
void noteAllocation() noexcept
{
    ++everAllocated;
    if (counting)
        ++allocations;
}

// Freeing null releases nothing and isn't counted.
void noteDeallocation (void* p) noexcept
{
    if (counting && p != nullptr)
        ++deallocations;
}

// Shared by the aligned forms, which thus count once each; blocks from memalign go back through
// the ordinary free.
void* alignedAllocation (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* newOrThrow (std::size_t size)
{
    // new must give a non-null pointer even for size 0, where malloc may return null, so 1 byte is
    // requested. The counting happens in the malloc below, not here.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* alignedNewOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (auto* p = alignedAllocation (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace AllocationCounter
{
// The counters belong to the thread and not to the Scope, so scopes on one thread must not nest:
// an inner one would zero the outer one's counts and switch counting off when it ends.
Scope::Scope() noexcept
{
    allocations = 0;
    deallocations = 0;
    counting = true;
}

Scope::~Scope() { counting = false; }

// A copy taken at this moment; counting goes on until the Scope ends.
Counts Scope::counts() const noexcept { return { allocations, deallocations }; }

std::size_t totalAllocationsOnThisThread() noexcept { return everAllocated; }
} // namespace AllocationCounter

//==============================================================================
extern "C"
{
void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

// Counts as one allocation plus, for a non-null p, one release, even if the block could grow in
// place. So malloc, realloc and free in a row give 2 allocations and 2 releases.
void* realloc (void* p, std::size_t size) noexcept
{
    noteAllocation();
    if (p != nullptr)
        noteDeallocation (p);
    return __libc_realloc (p, size);
}

void free (void* p) noexcept
{
    noteDeallocation (p);
    __libc_free (p);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept { return alignedAllocation (alignment, size); }

void* memalign (std::size_t alignment, std::size_t size) noexcept { return alignedAllocation (alignment, size); }

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    // A power of two shares no bit with the number below it: 64 & 63 is 0, but 24 & 23 is 16 and
    // is refused. A refused call isn't counted.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    auto* p = alignedAllocation (alignment, size);
    // The error is the return value, and *result stays untouched on failure.
    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}
}

//==============================================================================
void* operator new (std::size_t size) { return newOrThrow (size); }
void* operator new[] (std::size_t size) { return newOrThrow (size); }
// The nothrow forms hand a null from malloc to the caller instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }

void* operator new (std::size_t size, std::align_val_t alignment) { return alignedNewOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return alignedNewOrThrow (size, alignment); }

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return alignedAllocation (static_cast<std::size_t> (alignment), size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return alignedAllocation (static_cast<std::size_t> (alignment), size == 0 ? 1 : size);
}

// Every delete form ends in the free above, which counts it once. Size and alignment can be
// ignored, as glibc's free needs only the pointer, for aligned blocks too.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

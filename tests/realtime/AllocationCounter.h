#pragma once

#include <cstddef>

/** Counts every allocation and deallocation made by the calling thread while
    counting is switched on. The global operator new / delete (all forms) and
    malloc, calloc, realloc, free, aligned_alloc, posix_memalign and memalign
    of this binary go through the counter.
*/
namespace AllocationCounter
{
struct Counts
{
    std::size_t allocations = 0;
    std::size_t deallocations = 0;
};

/** Counts on the calling thread from construction to destruction. */
class Scope
{
public:
    Scope() noexcept;
    ~Scope();

    Counts counts() const noexcept;

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;
};

/** The allocations and releases made while `function` runs. */
template <typename Function>
Counts countDuring (Function&& function)
{
    Scope scope;
    function();
    return scope.counts();
}

/** Allocations on this thread counted since the program started, whether a
    scope was active or not (for checking that the counter works). */
std::size_t totalAllocationsOnThisThread() noexcept;
} // namespace AllocationCounter

/*
 * Replaces the global operator new and delete with malloc-based versions. Each allocation is
 * counted per thread while a guard is alive. A guard records the thread's count when it is made
 * and reports the difference. It saves and restores the previous enabled flag, so nested guards
 * keep counting correctly.
 */
#include "AllocationGuard.h"

#include <cstdlib>
#include <new>

namespace
{
// These flags are thread_local, so allocations on other threads never touch this thread's count.
thread_local bool checking = false;
thread_local std::size_t allocationsOnThread = 0;

void* allocate (std::size_t size)
{
    if (checking)
        ++allocationsOnThread;

    // A zero-byte request is raised to one byte, so new still returns a distinct, non-null
    // pointer.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (checking)
        ++allocationsOnThread;

    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc needs a size that is a multiple of the alignment. For example, 10 bytes at
    // alignment 16 rounds up to 16.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

    if (auto* p = std::aligned_alloc (align, rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

namespace vantor::test
{
AllocationGuard::AllocationGuard() noexcept
    : startCount (allocationsOnThread), wasEnabled (checking)
{
    checking = true;
}

AllocationGuard::~AllocationGuard()
{
    // Restoring the saved flag, rather than clearing it, keeps an outer guard counting after an
    // inner one ends.
    checking = wasEnabled;
}

std::size_t AllocationGuard::getCount() const noexcept
{
    return allocationsOnThread - startCount;
}
} // namespace vantor::test

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn bad_alloc into a null return.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

// Every delete form calls free, which releases memory from both malloc and aligned_alloc.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

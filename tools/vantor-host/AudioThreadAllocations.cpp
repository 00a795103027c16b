#include "AudioThreadAllocations.h"

#include <cerrno>
#include <cstdlib>

// A sanitizer brings its own allocator and must see every allocation from
// the first one, before main: replacing malloc under it crashes the process
// at start. Built with one, the host counts nothing and says so.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define VANTOR_HOST_SANITIZED 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        #define VANTOR_HOST_SANITIZED 1
    #endif
#endif

#ifndef VANTOR_HOST_SANITIZED
    #define VANTOR_HOST_SANITIZED 0
#endif

namespace
{
// Initial-exec: this library is loaded with the host, and reaching a
// thread's counter must never call into the allocator being replaced.
[[gnu::tls_model ("initial-exec")]] thread_local bool counting = false;
[[gnu::tls_model ("initial-exec")]] thread_local std::size_t allocations = 0;
} // namespace

#if ! VANTOR_HOST_SANITIZED

// glibc's own entry points, so that the interposed functions need no dlsym
// (which allocates) to reach the real allocator.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
}

namespace
{
inline void note() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

extern "C"
{
void* malloc (std::size_t size)
{
    note();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    note();
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    note();
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    note();

    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    auto* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *out = p;
    return 0;
}
}

#endif

namespace vantor::host
{
AudioThreadAllocations::AudioThreadAllocations() noexcept
    : start (allocations), wasCounting (counting)
{
    counting = true;
}

AudioThreadAllocations::~AudioThreadAllocations()
{
    counting = wasCounting;
}

std::size_t AudioThreadAllocations::getCount() const noexcept
{
    return allocations - start;
}

bool AudioThreadAllocations::isCounting()
{
    if (VANTOR_HOST_SANITIZED)
        return false;

    // Through a volatile pointer, so that the compiler cannot drop the pair.
    void* (*volatile allocate) (std::size_t) = std::malloc;
    const AudioThreadAllocations scope;
    std::free (allocate (16));
    return scope.getCount() == 1;
}
} // namespace vantor::host

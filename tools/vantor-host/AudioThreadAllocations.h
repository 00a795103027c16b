#pragma once

#include <cstddef>

namespace vantor::host
{

/** Counts every malloc-family call (malloc, calloc, realloc, the aligned
    allocators, and so operator new) made on the current thread while alive.
    The host's allocations library interposes those functions, so the count includes
    whatever a loaded plug-in bundle allocates on the thread. */
class AudioThreadAllocations
{
public:
    AudioThreadAllocations() noexcept;
    ~AudioThreadAllocations();

    AudioThreadAllocations (const AudioThreadAllocations&) = delete;
    AudioThreadAllocations& operator= (const AudioThreadAllocations&) = delete;

    std::size_t getCount() const noexcept;

    /** True when the interposed allocator is the one in use (a self-check). */
    static bool isCounting();

private:
    std::size_t start;
    bool wasCounting;
};

} // namespace vantor::host

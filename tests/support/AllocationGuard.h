#pragma once

#include <cstddef>

namespace vantor::test
{

/** Counts heap allocations made on the current thread while alive. The test
    executable replaces the global operator new, so any allocation inside the
    guarded scope (std::vector growth, juce::String, new) is seen. */
class AllocationGuard
{
public:
    AllocationGuard() noexcept;
    ~AllocationGuard();

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    /** Allocations on this thread since the guard was made. */
    std::size_t getCount() const noexcept;

private:
    std::size_t startCount;
    bool wasEnabled;
};

} // namespace vantor::test

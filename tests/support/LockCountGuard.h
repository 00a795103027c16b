#pragma once

#include <cstddef>

namespace vantor::test
{

/** Counts pthread mutex locks taken on the current thread while alive (every
    juce::CriticalSection and std::mutex goes through pthread_mutex_lock). The
    test executable interposes the lock functions, so a lock anywhere below
    the guarded call is seen. Not linked into the ThreadSanitizer tests, whose
    runtime must see every lock itself. */
class LockCountGuard
{
public:
    LockCountGuard() noexcept;
    ~LockCountGuard();

    LockCountGuard (const LockCountGuard&) = delete;
    LockCountGuard& operator= (const LockCountGuard&) = delete;

    /** Locks taken on this thread since the guard was made. */
    std::size_t getCount() const noexcept;

private:
    std::size_t startCount;
    bool wasEnabled;
};

} // namespace vantor::test

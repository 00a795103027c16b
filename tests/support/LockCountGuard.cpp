/*
 * Defines pthread_mutex_lock and pthread_mutex_trylock with C linkage so they are called in place
 * of the system ones. Each call bumps a per-thread count while a guard is enabled, then forwards
 * to the next definition found by dlsym. The guards work by difference and restore the earlier
 * enabled flag, like the allocation guard.
 */
#include "LockCountGuard.h"

#include <dlfcn.h>
#include <pthread.h>

namespace
{
thread_local bool countingLocks = false;
thread_local std::size_t locksOnThread = 0;

using LockFunction = int (*) (pthread_mutex_t*);

LockFunction nextLock (const char* name)
{
    return reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, name));
}
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    // Looked up once, on the first call, and kept in a function-local static.
    static const auto real = nextLock ("pthread_mutex_lock");

    if (countingLocks)
        ++locksOnThread;

    return real (m);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    static const auto real = nextLock ("pthread_mutex_trylock");

    if (countingLocks)
        ++locksOnThread;

    return real (m);
}

namespace vantor::test
{
LockCountGuard::LockCountGuard() noexcept
    : startCount (locksOnThread), wasEnabled (countingLocks)
{
    countingLocks = true;
}

LockCountGuard::~LockCountGuard()
{
    // Restoring the saved flag lets an enclosing guard keep counting.
    countingLocks = wasEnabled;
}

std::size_t LockCountGuard::getCount() const noexcept
{
    return locksOnThread - startCount;
}
} // namespace vantor::test

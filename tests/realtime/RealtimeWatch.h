#pragma once

#include <cstddef>
#include <string>

/** Counts, on the threads that ask for it, every call that a real-time thread must
    never make: allocation and freeing (malloc and friends, operator new and delete)
    and locking or waiting (mutex lock and try-lock, condition waits, semaphores,
    read-write locks, yielding). The hooks replace the C library's symbols in this
    test binary only; the allocation hook can also refuse, as a system out of memory does. */
namespace rtwatch
{
/** Starts or stops counting on the calling thread. */
void watchThisThread (bool watch) noexcept;

/** Forbidden calls counted so far, over all watched threads. */
long forbiddenCalls() noexcept;

/** Counts by kind, for a failure message ("malloc 3, mutex lock 1"). */
std::string breakdown();

/** Sets every count back to zero. */
void reset() noexcept;

/** The calling thread's next malloc of exactly bytes returns null; 0 refuses none. */
void refuseNextAllocationOf (size_t bytes) noexcept;
} // namespace rtwatch

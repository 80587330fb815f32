/*
 * Replaces the C library's allocation, locking and waiting symbols, and the C++ new and delete
 * operators, with hooks that count calls and then pass them on. A hook adds to a shared table of
 * atomic counters only while the calling thread has its own watched flag set. Allocation hooks
 * forward to the __libc_ functions, the others to pointers found with dlsym. A test resets the
 * counts, switches watching on around the code under test, then reads the total or the breakdown.
 */
#include "RealtimeWatch.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>

// Calling these directly spares the allocation hooks a dlsym lookup, which may itself allocate and
// so re-enter them.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
// Each value indexes both counts and kindNames, so the names must keep this order and numKinds
// must stay last.
enum Kind { Malloc, Free, MutexLock, MutexTryLock, CondWait, SemWait, RwLock, Yield, numKinds };
const char* const kindNames[numKinds] { "allocation", "free", "mutex lock", "mutex try-lock",
                                        "condition wait", "semaphore wait", "read-write lock", "yield" };

std::atomic<long> counts[numKinds] {};
thread_local bool watched = false;
thread_local size_t refusedSize = 0;

inline void note (Kind kind) noexcept
{
    // Relaxed order is enough because the counters publish no other data.
    if (watched)
        counts[kind].fetch_add (1, std::memory_order_relaxed);
}

/** The C library's own function behind a replaced symbol, looked up on first use
    (the first use comes long before any thread is watched). */
template <typename Fn>
Fn real (std::atomic<Fn>& slot, const char* name) noexcept
{
    Fn fn = slot.load (std::memory_order_relaxed);
    if (fn == nullptr)
    {
        // RTLD_NEXT skips this binary's own definition; finding that one would make the hook call
        // itself forever. Threads racing here at worst repeat the lookup and store the same
        // pointer.
        fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        slot.store (fn, std::memory_order_relaxed);
    }
    return fn;
}

using MutexFn = int (*) (pthread_mutex_t*);
using CondWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*);
using CondTimedWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*);
using SemFn = int (*) (sem_t*);
using RwFn = int (*) (pthread_rwlock_t*);
using YieldFn = int (*)();

std::atomic<MutexFn> realMutexLock {}, realMutexTryLock {};
std::atomic<CondWaitFn> realCondWait {};
std::atomic<CondTimedWaitFn> realCondTimedWait {};
std::atomic<SemFn> realSemWait {};
std::atomic<RwFn> realRdLock {}, realWrLock {};
std::atomic<YieldFn> realYield {};
} // namespace

namespace rtwatch
{
void watchThisThread (bool watch) noexcept { watched = watch; }

// The counters are read one by one, so the sum is exact only once the watched threads have stopped
// counting, for instance after a join.
long forbiddenCalls() noexcept
{
    long total = 0;
    for (const auto& c : counts)
        total += c.load();
    return total;
}

// Kinds with a zero count are left out: three allocations and one lock give "allocation 3, mutex
// lock 1". Building the string can allocate, so call it from an unwatched thread or it may count
// itself.
std::string breakdown()
{
    std::string text;
    for (int k = 0; k < numKinds; ++k)
        if (const long n = counts[k].load(); n > 0)
            text += (text.empty() ? "" : ", ") + std::string (kindNames[k]) + " " + std::to_string (n);
    return text.empty() ? "none" : text;
}

// Leaves each thread's watched flag and pending refusal as they are.
void reset() noexcept
{
    for (auto& c : counts)
        c.store (0);
}

void refuseNextAllocationOf (size_t bytes) noexcept { refusedSize = bytes; }
} // namespace rtwatch

//==============================================================================
extern "C"
{
void* malloc (size_t size)
{
    note (Malloc);
    // Works on unwatched threads too, and only once: with 24 armed, malloc (16) succeeds, the next
    // malloc (24) returns null and the one after succeeds. A refused call has already been
    // counted.
    if (refusedSize != 0 && size == refusedSize)
    {
        refusedSize = 0;
        return nullptr;
    }
    return __libc_malloc (size);
}
void* calloc (size_t count, size_t size) { note (Malloc); return __libc_calloc (count, size); }
void* realloc (void* p, size_t size) { note (Malloc); return __libc_realloc (p, size); }
// Freeing null does nothing, so it isn't counted.
void free (void* p) { if (p != nullptr) note (Free); __libc_free (p); }
void* memalign (size_t alignment, size_t size) { note (Malloc); return __libc_memalign (alignment, size); }
void* aligned_alloc (size_t alignment, size_t size) { note (Malloc); return __libc_memalign (alignment, size); }
int posix_memalign (void** out, size_t alignment, size_t size)
{
    note (Malloc);
    *out = __libc_memalign (alignment, size);
    // Null for a zero size counts as success. The error is the return value, not errno.
    return *out != nullptr || size == 0 ? 0 : ENOMEM;
}

// Counted before forwarding, so a call that blocks is already in the total.
int pthread_mutex_lock (pthread_mutex_t* m) { note (MutexLock); return real (realMutexLock, "pthread_mutex_lock") (m); }
int pthread_mutex_trylock (pthread_mutex_t* m) { note (MutexTryLock); return real (realMutexTryLock, "pthread_mutex_trylock") (m); }
int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m) { note (CondWait); return real (realCondWait, "pthread_cond_wait") (c, m); }
int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t) { note (CondWait); return real (realCondTimedWait, "pthread_cond_timedwait") (c, m, t); }
int sem_wait (sem_t* s) { note (SemWait); return real (realSemWait, "sem_wait") (s); }
int pthread_rwlock_rdlock (pthread_rwlock_t* l) { note (RwLock); return real (realRdLock, "pthread_rwlock_rdlock") (l); }
int pthread_rwlock_wrlock (pthread_rwlock_t* l) { note (RwLock); return real (realWrLock, "pthread_rwlock_wrlock") (l); }
int sched_yield() { note (Yield); return real (realYield, "sched_yield")(); }
}

//==============================================================================
// operator new and delete go through malloc and free, so they are counted there.
void* operator new (size_t size)
{
    // malloc (0) may return null, which would look like exhausted memory, so zero becomes one
    // byte. A refusal armed for this size surfaces here as bad_alloc.
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t size) { return operator new (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new (size_t size, std::align_val_t a)
{
    // Goes through the memalign hook, so it is counted but never refused.
    if (void* p = memalign ((size_t) a, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t size, std::align_val_t a) { return operator new (size, a); }
// Every delete form can ignore size and alignment, since free also accepts blocks from memalign.
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, size_t) noexcept { free (p); }
void operator delete[] (void* p, size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { free (p); }

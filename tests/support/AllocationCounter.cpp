/*
 * Counts heap allocations, frees, mutex locks and condition waits of a watched thread by defining
 * those functions in the executable itself, noting the call and then forwarding it to the real
 * implementation. A ScopedActivityWatch zeroes the calling thread's counters and raises its flag;
 * from then on the hooks add to thread-local counters, which counts() copies out on that same
 * thread. The excluded address range and the pointers to the real pthread calls are shared by all
 * threads. Those pointers are filled in by a static object before main, with a fallback in the
 * hooks for calls that come earlier. Sanitizer builds leave out the new, delete and malloc
 * replacements and feed the same counters from the runtime's hooks.
 */
#include "AllocationCounter.h"

// Sanitizer builds bring their own allocator: replacing malloc or new there would bypass it (and abort
// at the first free). There, allocations are counted through the sanitizer's allocator hooks. The
// pthread calls stay interposed in every build: the originals are found with RTLD_NEXT, which is the
// sanitizer's own interceptor when there is one, so it still sees every lock.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define Z517_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces these sanitizers with macros of its own, Clang through __has_feature above. If
// neither applies the name stays undefined, which #if reads as 0.
#define Z517_SANITIZER_ALLOCATOR 1
#endif

#if Z517_SANITIZER_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif

// ThreadSanitizer's runtime is linked into the executable: the interposed calls below replace its
// interceptors there, so they forward to them by name (RTLD_NEXT would skip them and TSan would miss
// every lock).
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define Z517_TSAN_INTERCEPTORS 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define Z517_TSAN_INTERCEPTORS 1
#endif

#if Z517_TSAN_INTERCEPTORS
#include <pthread.h>
extern "C"
{
    // Weak, so the program still links when the runtime lacks one of these: its address is then
    // null and resolveRealPthreadCalls falls through to dlsym.
    int __interceptor_pthread_mutex_lock (pthread_mutex_t*) __attribute__ ((weak));
    int __interceptor_pthread_mutex_trylock (pthread_mutex_t*) __attribute__ ((weak));
    int __interceptor_pthread_cond_wait (pthread_cond_t*, pthread_mutex_t*) __attribute__ ((weak));
    int __interceptor_pthread_cond_timedwait (pthread_cond_t*, pthread_mutex_t*, const struct timespec*)
        __attribute__ ((weak));
    int __interceptor_pthread_cond_clockwait (pthread_cond_t*, pthread_mutex_t*, clockid_t,
                                              const struct timespec*) __attribute__ ((weak));
}
#endif

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if !Z517_SANITIZER_ALLOCATOR
// glibc's own allocator entry points: the replacements below forward to them, so they never recurse
// into themselves.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);
}
#endif

namespace
{
// Plain thread-locals of trivial type live in static TLS: touching them never allocates.
thread_local bool watched = false;
// Written only by the owning thread, so the counters need no atomics, and a count must be read on
// the thread that made it.
thread_local std::int64_t allocationCount = 0;
thread_local std::int64_t freeCount = 0;
thread_local std::int64_t excludedCount = 0;
thread_local const void* firstCaller = nullptr;
thread_local std::int64_t lockCount = 0;
thread_local std::int64_t waitCount = 0;

// Shared by all threads, unlike the counters. While both are null no address lies below the end,
// so nothing is excluded.
std::atomic<const char*> excludedBegin{ nullptr }, excludedEnd{ nullptr };

// The range is half-open: with begin 0x1000 and end 0x2000, callers 0x1000 and 0x1fff are excluded
// and 0x2000 is not. An unknown (null) caller is never excluded.
bool isExcluded (const void* caller) noexcept
{
    const auto* c = static_cast<const char*> (caller);
    return c != nullptr && c >= excludedBegin.load (std::memory_order_relaxed) &&
           c < excludedEnd.load (std::memory_order_relaxed);
}

// An excluded call leaves firstCaller alone: after two excluded allocations and one counted,
// excludedCount is 2, allocationCount is 1 and firstCaller is the third call's address. The
// post-increment makes only the first counted allocation record its caller.
inline void noteAllocation (const void* caller = nullptr) noexcept
{
    if (!watched)
        return;
    if (isExcluded (caller))
        ++excludedCount;
    else if (allocationCount++ == 0)
        firstCaller = caller;
}

// Freeing null releases nothing, so it is not counted. Excluded frees share one counter with
// excluded allocations.
inline void noteFree (const void* p, const void* caller = nullptr) noexcept
{
    if (!watched || p == nullptr)
        return;
    if (isExcluded (caller))
        ++excludedCount;
    else
        ++freeCount;
}

#if Z517_SANITIZER_ALLOCATOR
// No caller is passed on here, so in sanitizer builds the excluded range never matches and
// firstCaller stays null.
void countSanitizerAllocation (const volatile void*, size_t)
{
    noteAllocation();
}

void countSanitizerFree (const volatile void* p)
{
    // The cast drops volatile; the pointer is only compared with null, never read through.
    noteFree ((const void*)p);
}

// The runtime installs a pair only when both hooks are given.
struct InstallAllocationHook
{
    InstallAllocationHook()
    {
        __sanitizer_install_malloc_and_free_hooks (countSanitizerAllocation, countSanitizerFree);
    }
} installAllocationHook;
#endif

using MutexFn = int (*) (pthread_mutex_t*);
using CondWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*);
using CondTimedWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
using CondClockWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);

// These start as null through constant initialization, before any constructor runs, so a hook
// called during static initialization can tell that it still has to resolve them.
MutexFn realMutexLock = nullptr;
MutexFn realMutexTryLock = nullptr;
CondWaitFn realCondWait = nullptr;
CondTimedWaitFn realCondTimedWait = nullptr;
CondClockWaitFn realCondClockWait = nullptr;

// Fills only the pointers that are still null, so it can be called again. The order sets the
// preference: a sanitizer interceptor if one was linked, then the next definition after this
// executable.
void resolveRealPthreadCalls() noexcept
{
#if Z517_TSAN_INTERCEPTORS
    if (realMutexLock == nullptr)
        realMutexLock = __interceptor_pthread_mutex_lock;
    if (realMutexTryLock == nullptr)
        realMutexTryLock = __interceptor_pthread_mutex_trylock;
    if (realCondWait == nullptr)
        realCondWait = __interceptor_pthread_cond_wait;
    if (realCondTimedWait == nullptr)
        realCondTimedWait = __interceptor_pthread_cond_timedwait;
    if (realCondClockWait == nullptr)
        realCondClockWait = __interceptor_pthread_cond_clockwait;
#endif
    if (realMutexLock == nullptr)
        realMutexLock = (MutexFn)dlsym (RTLD_NEXT, "pthread_mutex_lock");
    if (realMutexTryLock == nullptr)
        realMutexTryLock = (MutexFn)dlsym (RTLD_NEXT, "pthread_mutex_trylock");
    // On some architectures glibc keeps an older pthread_cond_wait for a different condition
    // variable layout, and a plain dlsym may return that one. Asking for the version by name
    // avoids mixing layouts; where that version does not exist dlvsym gives null and the plain
    // lookup below takes over.
    if (realCondWait == nullptr)
        realCondWait = (CondWaitFn)dlvsym (RTLD_NEXT, "pthread_cond_wait", "GLIBC_2.3.2");
    if (realCondWait == nullptr)
        realCondWait = (CondWaitFn)dlsym (RTLD_NEXT, "pthread_cond_wait");
    if (realCondTimedWait == nullptr)
        realCondTimedWait = (CondTimedWaitFn)dlvsym (RTLD_NEXT, "pthread_cond_timedwait", "GLIBC_2.3.2");
    if (realCondTimedWait == nullptr)
        realCondTimedWait = (CondTimedWaitFn)dlsym (RTLD_NEXT, "pthread_cond_timedwait");
    if (realCondClockWait == nullptr)
        realCondClockWait = (CondClockWaitFn)dlsym (RTLD_NEXT, "pthread_cond_clockwait");
}

// Resolve before main so no watched thread ever runs dlsym.
struct ResolveAtStartup
{
    ResolveAtStartup() { resolveRealPthreadCalls(); }
} resolveAtStartup;

#if !Z517_SANITIZER_ALLOCATOR
// The caller is a parameter because __builtin_return_address (0) taken here would name the
// operator new that called this, not the code that used it. Calling __libc_malloc rather than
// malloc keeps one new from counting twice.
void* allocateOrThrow (std::size_t size, const void* caller)
{
    noteAllocation (caller);
    // operator new must return a non-null pointer even for zero bytes, so a request for 0 becomes
    // 1.
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment, const void* caller)
{
    noteAllocation (caller);
    if (auto* p = __libc_memalign ((std::size_t)alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
#endif
} // namespace

namespace testsupport
{
// The previous flag is saved before it is overwritten, so ending an inner watch leaves an outer
// one running. The counters are not saved: an inner watch restarts them from zero for both.
ScopedActivityWatch::ScopedActivityWatch()
    : wasWatched (watched)
{
    resetCounts();
    watched = true;
}

ScopedActivityWatch::~ScopedActivityWatch()
{
    // The counters keep their values; only the flag goes back.
    watched = wasWatched;
}

// Reads the calling thread's counters, not anything stored in the object. The copy does not
// allocate, so taking it while watched does not change the counts.
ThreadActivity ScopedActivityWatch::counts() const
{
    ThreadActivity a;
    a.allocations = allocationCount;
    a.frees = freeCount;
    a.excluded = excludedCount;
    a.firstAllocationCaller = firstCaller;
    a.locks = lockCount;
    a.waits = waitCount;
    return a;
}

void ScopedActivityWatch::resetCounts()
{
    allocationCount = 0;
    freeCount = 0;
    excludedCount = 0;
    firstCaller = nullptr;
    lockCount = 0;
    waitCount = 0;
}

// The two ends are stored separately, so a thread allocating in between could see the new begin
// with the old end. Passing null for both turns exclusion off.
void excludeCallersIn (const void* begin, const void* end)
{
    excludedBegin.store (static_cast<const char*> (begin), std::memory_order_relaxed);
    excludedEnd.store (static_cast<const char*> (end), std::memory_order_relaxed);
}

bool callersKnown()
{
#if Z517_SANITIZER_ALLOCATOR
    return false;
#else
    return true;
#endif
}

// All five must be found: a missing pthread_cond_clockwait alone makes this false even though the
// mutex hooks work.
bool lockHooksActive()
{
    return realMutexLock != nullptr && realMutexTryLock != nullptr && realCondWait != nullptr &&
           realCondTimedWait != nullptr && realCondClockWait != nullptr;
}
} // namespace testsupport

#if !Z517_SANITIZER_ALLOCATOR
// ---- global operator new / delete (each passes on its return address: the code that called it) -----

void* operator new (std::size_t size)
{
    return allocateOrThrow (size, __builtin_return_address (0));
}
void* operator new[] (std::size_t size)
{
    return allocateOrThrow (size, __builtin_return_address (0));
}
// Returns null on failure. It cannot share allocateOrThrow, because an exception leaving a
// noexcept function would end the program.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (__builtin_return_address (0));
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (__builtin_return_address (0));
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment, __builtin_return_address (0));
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment, __builtin_return_address (0));
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation (__builtin_return_address (0));
    return __libc_memalign ((std::size_t)alignment, size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation (__builtin_return_address (0));
    return __libc_memalign ((std::size_t)alignment, size == 0 ? 1 : size);
}

void operator delete (void* p) noexcept
{
    noteFree (p, __builtin_return_address (0));
    __libc_free (p);
}
void operator delete[] (void* p) noexcept
{
    noteFree (p, __builtin_return_address (0));
    __libc_free (p);
}
// The size is not needed, since the allocator knows its own block sizes.
void operator delete (void* p, std::size_t) noexcept
{
    noteFree (p, __builtin_return_address (0));
    __libc_free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    noteFree (p, __builtin_return_address (0));
    __libc_free (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    noteFree (p, __builtin_return_address (0));
    __libc_free (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    noteFree (p, __builtin_return_address (0));
    __libc_free (p);
}
// Blocks from __libc_memalign are released by the same __libc_free, so the alignment can be
// ignored.
void operator delete (void* p, std::align_val_t) noexcept
{
    noteFree (p, __builtin_return_address (0));
    __libc_free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    noteFree (p, __builtin_return_address (0));
    __libc_free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    noteFree (p, __builtin_return_address (0));
    __libc_free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    noteFree (p, __builtin_return_address (0));
    __libc_free (p);
}
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    noteFree (p, __builtin_return_address (0));
    __libc_free (p);
}
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    noteFree (p, __builtin_return_address (0));
    __libc_free (p);
}

// ---- malloc family (interposed: the executable's definitions win over libc's) --------------------

extern "C"
{
    // Unlike operator new, a size of 0 is passed on unchanged.
    void* malloc (size_t size)
    {
        noteAllocation (__builtin_return_address (0));
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation (__builtin_return_address (0));
        return __libc_calloc (count, size);
    }

    // Counts as one allocation whether the block grows, shrinks or stays in place; the old block's
    // release is not counted as a free.
    void* realloc (void* p, size_t size)
    {
        noteAllocation (__builtin_return_address (0));
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        noteFree (p, __builtin_return_address (0));
        __libc_free (p);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation (__builtin_return_address (0));
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation (__builtin_return_address (0));
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        noteAllocation (__builtin_return_address (0));
        // The alignment must be a multiple of the pointer size and a power of two. With 8-byte
        // pointers 4 fails the first test; 24 passes it but fails the second (24 & 23 is 16); 16
        // passes both (16 & 15 is 0).
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        auto* p = __libc_memalign (alignment, size);
        // Errors are returned, and *out is left untouched. A null result for size 0 is not a
        // failure: it is stored and 0 is returned.
        if (p == nullptr && size != 0)
            return ENOMEM;
        *out = p;
        return 0;
    }
}
#endif

extern "C"
{
    // ---- pthread locks and waits ---------------------------------------------------------------------

    int pthread_mutex_lock (pthread_mutex_t* m) noexcept
    {
        if (watched)
            ++lockCount;
        // Needed for locks taken by static constructors that run before resolveAtStartup's.
        if (realMutexLock == nullptr)
            resolveRealPthreadCalls();
        return realMutexLock (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m) noexcept
    {
        // Counts the attempt, whether or not the mutex is obtained.
        if (watched)
            ++lockCount;
        if (realMutexTryLock == nullptr)
            resolveRealPthreadCalls();
        return realMutexTryLock (m);
    }

    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    {
        // Counted before forwarding, so a wait shows up even if it is still blocked or later times
        // out.
        if (watched)
            ++waitCount;
        if (realCondWait == nullptr)
            resolveRealPthreadCalls();
        return realCondWait (c, m);
    }

    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
    {
        if (watched)
            ++waitCount;
        if (realCondTimedWait == nullptr)
            resolveRealPthreadCalls();
        return realCondTimedWait (c, m, t);
    }

    // std::condition_variable's timed waits (and so juce::WaitableEvent::wait with a time-out) land here.
    int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock,
                                const struct timespec* t)
    {
        if (watched)
            ++waitCount;
        if (realCondClockWait == nullptr)
            resolveRealPthreadCalls();
        return realCondClockWait (c, m, clock, t);
    }
}

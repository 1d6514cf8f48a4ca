#pragma once

#include <cstdint>

// Counts heap allocations, mutex locks and blocking waits made by threads that are marked for
// watching. The hooks replace the global operator new/delete, the malloc family and the pthread mutex
// and condition calls of every test executable; unmarked threads pay one thread-local test per call.
namespace testsupport
{
struct ThreadActivity
{
    std::int64_t allocations = 0; // operator new and the malloc family (JUCE's HeapBlock uses malloc)
    std::int64_t frees = 0;       // operator delete and free of a non-null pointer
    std::int64_t excluded = 0;    // allocations and frees left out by excludeCallersIn
    std::int64_t locks = 0;       // pthread_mutex_lock / trylock (juce::CriticalSection, std::mutex)
    std::int64_t waits = 0;       // pthread_cond_wait / timedwait (WaitableEvent, condition variables)
    // The code address that made the first counted allocation (resolve it with dladdr off the watched
    // thread). Null in sanitizer builds, whose hooks run inside the runtime.
    const void* firstAllocationCaller = nullptr;
};

// Marks the constructing thread and starts its counts from zero; unmarks it on destruction. Create it
// and read it on the same thread.
class ScopedActivityWatch
{
public:
    ScopedActivityWatch();
    ~ScopedActivityWatch();

    ThreadActivity counts() const;
    void resetCounts();

    ScopedActivityWatch (const ScopedActivityWatch&) = delete;
    ScopedActivityWatch& operator= (const ScopedActivityWatch&) = delete;

private:
    bool wasWatched;
};

// True when the lock and wait hooks are in place (false only if the interposed pthread calls could not
// find the originals, in which case lock counts stay 0). Sanitizer builds count allocations through
// the sanitizer's allocator hooks.
bool lockHooksActive();

// Allocations and frees made by code in [begin, end) (a host test's own host, say) are left out of
// `allocations` and `frees` and counted in `excluded`. Set it while no thread is watched.
void excludeCallersIn (const void* begin, const void* end);

// True when each allocation's calling code is known (firstAllocationCaller, excludeCallersIn); not in
// sanitizer builds, whose hooks run inside the runtime.
bool callersKnown();
} // namespace testsupport

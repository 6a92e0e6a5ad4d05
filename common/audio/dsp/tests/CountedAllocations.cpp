/*
 * Replaces the global operator new and delete with versions that count blocks and can refuse one
 * chosen allocation, and drives them to test how code copes with running out of memory. The sweep
 * arms failAfter, runs the given function, and compares liveBlocks before and after to find leaks.
 * The counters are shared by the whole program, so allocations made elsewhere during a run are
 * counted as well.
 */
#include "CountedAllocations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace CountedAllocations {

// Constant initialisation makes these counters ready before any dynamic initialiser can allocate.
std::atomic<long> liveBlocks{0};
std::atomic<long> allocations{0};
std::atomic<long> failAfter{0};

// For a make() of 3 allocations, n = 1, 2 and 3 each fail one, and n = 4 leaves the counter at 1,
// so the answer is 3. With a step of 10 and 25 allocations, n = 1, 11 and 21 fail and n = 31
// answers 30.
long sweepFailures(const std::function<bool()>& make, const char* what, bool mayThrow, long step)
{
    for (long n = 1; n < 100000; n += step) {
        const long before = liveBlocks.load();
        failAfter = n;
        bool made = false;
        bool threw = false;
        try {
            made = make();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        // Read before the counter is cleared, and cleared before the checks, so that their own
        // allocations cannot be refused.
        const bool failed = failAfter.load() <= 0;
        failAfter = 0;
        if (!failed) {
            EXPECT_FALSE(threw) << what << " threw although every allocation succeeded";
            EXPECT_TRUE(made) << what << " fails although every allocation succeeded";
            return n - 1;
        }
        EXPECT_TRUE(!threw || mayThrow) << what << " threw after failing allocation " << n;
        EXPECT_FALSE(made) << what << " made despite failing allocation " << n;
        EXPECT_EQ(liveBlocks.load(), before) << what << " leaks after failing allocation " << n;
    }
    ADD_FAILURE() << what << " never completes";
    return 0;
}

} // namespace CountedAllocations

using CountedAllocations::allocations;
using CountedAllocations::failAfter;
using CountedAllocations::liveBlocks;

namespace {

void* counted(std::size_t size)
{
    // Only the step from 1 to 0 refuses; at 0 the first test is false, so later allocations
    // succeed again until the counter is rearmed.
    if (failAfter.load() > 0 && failAfter.fetch_sub(1) == 1) {
        return nullptr;
    }
    // malloc(0) may give null, which would look like a failure, so an empty request takes one
    // byte.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p) {
        ++allocations;
        ++liveBlocks;
    }
    return p;
}

void* countedOrThrow(std::size_t size)
{
    void* p = counted(size);
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

void uncounted(void* p)
{
    // Deleting null is legal and was never counted, so it must not lower liveBlocks.
    if (p) {
        --liveBlocks;
        std::free(p);
    }
}

} // namespace

// All the forms below share malloc and free, so the count balances whichever form of delete ends a
// block. Over-aligned types use other forms and are not counted.
void* operator new(std::size_t size)
{
    return countedOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return countedOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return counted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return counted(size);
}
void operator delete(void* p) noexcept
{
    uncounted(p);
}
void operator delete[](void* p) noexcept
{
    uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    uncounted(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    uncounted(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    uncounted(p);
}

// Reference counting, the recursive mutex, the semaphore and the critical
// section, exercised from real threads.
#include "framework/Platform/CriticalSection.h"
#include "framework/Platform/Mutex.h"
#include "framework/Platform/Ref.h"
#include "framework/Platform/Semaphore.h"
#include "framework/Platform/Time.h"
#include "tests/framework/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the counting and locking primitives from real threads and checks what each thread
// observed. Most lock tests hold the lock on the test thread and probe it through onOtherThread,
// because a recursive lock lets its owner in again and would prove nothing. The reference tests
// that read g_destroyed share it, so they reset it to zero before creating their object.
std::atomic<int> g_destroyed{0};

class Counted : public QX::Ref {
public:
    ~Counted() override { ++g_destroyed; }
};

// Runs fn on a thread of its own and returns its result.
template <class Fn>
auto onOtherThread(Fn fn)
{
    // Value-initialised and then assigned, so fn must return a non-void, default-constructible
    // type; callers with nothing to report return 0.
    decltype(fn()) result{};
    // Joining before the return keeps everything fn captured by reference alive, and makes the
    // plain write to result visible here without an atomic.
    std::thread([&] { result = fn(); }).join();
    return result;
}

// Whether another thread could take the lock right now (it gives it back).
bool lockableElsewhere(QX::Mutex& mutex)
{
    return onOtherThread([&] {
        const bool taken = mutex.tryLock(0);
        // Ownership belongs to the probing thread, so it has to give the lock back itself before
        // it ends.
        if (taken)
            mutex.unlock();
        return taken;
    });
}

TEST(RefTest, LastOfManyOwnersDestroysExactlyOnce)
{
    constexpr int kOwners = 8;
    g_destroyed = 0;
    auto* object = new Counted;
    // A new object counts 0, so this call plus the seven in the loop give 8 references, one for
    // each thread to release.
    EXPECT_EQ(object->addRef(), 1);
    for (int i = 1; i < kOwners; ++i)
        object->addRef();

    std::atomic<int> zeroResults{0};
    std::atomic<int> destroyedTooEarly{0};
    std::vector<std::thread> owners;
    for (int i = 0; i < kOwners; ++i) {
        owners.emplace_back([&] {
            // The thread's own reference keeps the count at 1 or more throughout, so no release
            // inside this loop can be the last.
            for (int n = 0; n < 2000; ++n) {
                object->addRef();
                object->release();
            }
            // This owner's reference is still held, so nobody may have
            // destroyed the object yet.
            if (g_destroyed != 0)
                ++destroyedTooEarly;
            // The object may be gone after this call, so only the returned value is used. The last
            // releases return distinct counts, and just one thread may see 0.
            if (object->release() == 0)
                ++zeroResults;
        });
    }
    for (auto& t : owners)
        t.join();

    EXPECT_EQ(destroyedTooEarly, 0);
    EXPECT_EQ(zeroResults, 1);
    EXPECT_EQ(g_destroyed, 1);
}

TEST(RefTest, ReleaseReturnsTheNewCount)
{
    g_destroyed = 0;
    auto* object = new Counted;
    EXPECT_EQ(object->refCount(), 0);
    EXPECT_EQ(object->addRef(), 1);
    EXPECT_EQ(object->addRef(), 2);
    EXPECT_EQ(object->release(), 1);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(object->release(), 0);
    EXPECT_EQ(g_destroyed, 1);
}

#ifndef NDEBUG
TEST(RefDeathTest, ReleaseBelowZeroStopsDebugBuilds)
{
    // This style runs the test binary afresh for the child instead of continuing from a bare fork,
    // which matters in a program that also starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto* object = new Counted;
    // The count is still 0, so this release would take it to -1; the pattern is matched against
    // what the dying child prints to stderr.
    EXPECT_DEATH(object->release(), "ref >= 0");
    delete object; // the failed release happened in the child process only
}
#endif

TEST(MutexTest, OwnerLocksRecursivelyAndMustUnlockAsOften)
{
    QX::Mutex mutex;
    mutex.lock();
    EXPECT_TRUE(mutex.tryLock(0)); // the owner gets it again at once
    EXPECT_FALSE(lockableElsewhere(mutex));
    // Two levels are held; this drops to one, so other threads must still be refused until the
    // second unlock.
    mutex.unlock();
    EXPECT_FALSE(lockableElsewhere(mutex));
    mutex.unlock();
    EXPECT_TRUE(lockableElsewhere(mutex));
}

TEST(MutexTest, TryLockZeroOnAMutexOwnedElsewhereFailsAtOnce)
{
    QX::Mutex mutex;
    mutex.lock();
    const uint64_t before = QX::os::monotonicMs();
    EXPECT_FALSE(lockableElsewhere(mutex));
    EXPECT_LT(QX::os::monotonicMs() - before, 2000u);
    mutex.unlock();
}

TEST(MutexTest, UnlockByANonOwnerChangesNothing)
{
    QX::Mutex mutex;
    // Unowned: a stray unlock must not leave a debt behind.
    onOtherThread([&] {
        mutex.unlock();
        return 0;
    });
    // A balanced pair after the stray unlock: had that unlock shifted the level count, the probe
    // below could find the mutex in the wrong state.
    mutex.lock();
    mutex.unlock();
    EXPECT_TRUE(lockableElsewhere(mutex));

    // Owned: a stray unlock must not release the owner's level.
    mutex.lock();
    onOtherThread([&] {
        mutex.unlock();
        return 0;
    });
    EXPECT_FALSE(lockableElsewhere(mutex));
    mutex.unlock();
    EXPECT_TRUE(lockableElsewhere(mutex));
}

TEST(MutexTest, TimedTryLockGivesUpAfterRoughlyItsTime)
{
    QX::Mutex mutex;
    mutex.lock();
    const uint64_t before = QX::os::monotonicMs();
    EXPECT_FALSE(onOtherThread([&] { return mutex.tryLock(300); }));
    const uint64_t waited = QX::os::monotonicMs() - before;
    // The wait asked for is 300 ms. The lower bound leaves slack for timer granularity, the upper
    // one for thread start and a busy machine.
    EXPECT_GE(waited, 200u);
    EXPECT_LT(waited, 5000u);
    mutex.unlock();
}

TEST(MutexTest, TimedTryLockSucceedsWhenReleasedDuringTheWait)
{
    QX::Mutex mutex;
    mutex.lock();
    std::atomic<bool> waiting{false};
    // -1 means the waiter has not finished, which keeps it distinct from 0, a timed-out tryLock.
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        waiting = true;
        const bool taken = mutex.tryLock(20000);
        result = taken ? 1 : 0;
        if (taken)
            mutex.unlock();
    });
    ASSERT_TRUE(qxtest::waitFor([&] { return waiting.load(); }));
    // The flag is set just before tryLock, so seeing it does not prove the waiter is blocked yet;
    // the pause makes that very likely.
    QX::os::sleepMs(50);
    mutex.unlock();
    waiter.join();
    EXPECT_EQ(result, 1);
}

TEST(MutexTest, AWaiterThatGaveUpLeavesTheNextLockerToBeWoken)
{
    QX::Mutex mutex;
    mutex.lock();
    // This waiter times out and leaves first. If it stayed registered, it could absorb the wake-up
    // from the unlock below and leave locker asleep.
    EXPECT_FALSE(onOtherThread([&] { return mutex.tryLock(30); }));
    std::atomic<bool> entered{false};
    std::thread locker([&] {
        mutex.lock();
        entered = true;
        mutex.unlock();
    });
    QX::os::sleepMs(50);
    EXPECT_FALSE(entered.load());
    mutex.unlock();
    EXPECT_TRUE(qxtest::waitFor([&] { return entered.load(); }));
    locker.join();
    EXPECT_TRUE(lockableElsewhere(mutex));
}

TEST(MutexTest, OneThreadHoldsMoreMutexesAtOnceThanAPassTakes)
{
    constexpr int kHeld = 100; // a poll pass holds up to 64 busy mutexes
    std::vector<std::unique_ptr<QX::Mutex>> mutexes;
    for (int i = 0; i < kHeld; ++i) {
        // Held by pointer, so each mutex keeps its address while the vector grows.
        mutexes.push_back(std::make_unique<QX::Mutex>());
        ASSERT_TRUE(mutexes.back()->tryLock(0));
    }
    EXPECT_FALSE(lockableElsewhere(*mutexes.front()));
    EXPECT_FALSE(lockableElsewhere(*mutexes.back()));
    for (const auto& m : mutexes)
        m->unlock();
    EXPECT_TRUE(lockableElsewhere(*mutexes.front()));
    EXPECT_TRUE(lockableElsewhere(*mutexes.back()));
}

TEST(MutexTest, MutexLockExcludesOtherThreads)
{
    QX::Mutex mutex;
    int counter = 0; // deliberately not atomic: the mutex must protect it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int n = 0; n < 5000; ++n) {
                // Released at the end of each iteration, so the threads compete for every
                // increment; a lost update would leave the total below 20000.
                QX::MutexLock lock(mutex);
                ++counter;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 4 * 5000);
}

TEST(NamedMutexTest, OpenOfAnUnknownNameFailsAndKeepsTheHandle)
{
    // The clock value makes a clash with a name left in use by another run unlikely.
    const std::wstring name = L"QX.RefLockTest." + std::to_wstring(QX::os::monotonicMs());
    QX::Mutex mutex(name.c_str());
    mutex.create();
    uint32_t error = 0;
    EXPECT_EQ(mutex.open(L"QX.RefLockTest.nobody-has-this-name", &error), nullptr);
    EXPECT_EQ(error, 2u); // file not found

    // The created mutex is still the one in use.
    QX::Mutex other(name.c_str());
    ASSERT_NE(other.open(name.c_str(), &error), nullptr);
    mutex.lock();
    // Both objects refer to one named mutex, so holding it through the first must block the
    // second. The probe runs on another thread because this one already owns it.
    EXPECT_FALSE(onOtherThread([&] { return other.tryLock(0); }));
    mutex.unlock();
    EXPECT_TRUE(onOtherThread([&] {
        const bool taken = other.tryLock(0);
        if (taken)
            other.unlock();
        return taken;
    }));
}

TEST(SemaphoreTest, WaitBlocksUntilAPost)
{
    QX::Semaphore semaphore;
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        semaphore.wait();
        passed = true;
    });
    // Gives a wait that wrongly returns time to show itself; a waiter that starts late cannot make
    // the check fail.
    QX::os::sleepMs(100);
    EXPECT_FALSE(passed);
    semaphore.post();
    EXPECT_TRUE(qxtest::waitFor([&] { return passed.load(); }));
    waiter.join();
}

TEST(SemaphoreTest, EachPostLetsOneWaitPass)
{
    QX::Semaphore semaphore;
    for (int i = 0; i < 3; ++i)
        semaphore.post();
    // Posts made with nobody waiting must be counted: three posts pay for three waits, and a lost
    // one would hang here.
    for (int i = 0; i < 3; ++i)
        semaphore.wait(); // none of these may block

    std::atomic<int> passed{0};
    std::thread waiter([&] {
        semaphore.wait();
        ++passed;
    });
    QX::os::sleepMs(100);
    EXPECT_EQ(passed, 0); // the three posts are used up
    semaphore.post();
    // After the join the count is final, so no polling is needed.
    waiter.join();
    EXPECT_EQ(passed, 1);
}

TEST(CriticalSectionTest, RecursiveForItsOwnerOnly)
{
    QX::CriticalSection section;
    // Enters and leaves on the same foreign thread, so a successful probe leaves the section as it
    // found it.
    const auto enterableElsewhere = [&] {
        return onOtherThread([&] {
            const bool entered = section.tryLock();
            if (entered)
                section.unlock();
            return entered;
        });
    };
    section.lock();
    EXPECT_TRUE(section.tryLock());
    EXPECT_FALSE(enterableElsewhere());
    section.unlock();
    EXPECT_FALSE(enterableElsewhere());
    section.unlock();
    EXPECT_TRUE(enterableElsewhere());
}

} // namespace

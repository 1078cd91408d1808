// A Windows mutex whose owner thread ends without unlocking is handed to the
// next waiter as "abandoned". The waiter owns it then and must be told so,
// or the mutex stays owned by somebody who never unlocks it.
#include "framework/Platform/Diagnostics.h"
#include "framework/Platform/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

std::atomic<int> g_reports{0};

void countReport(const char* line)
{
    if (std::string(line).find("abandoned") != std::string::npos)
        ++g_reports;
}

void abandon(QX::Mutex& mutex)
{
    std::thread owner([&] { mutex.lock(); });
    owner.join();
}

TEST(MutexAbandonTest, TryLockReportsAnAbandonedMutexAsTakenAndItCanBeReleased)
{
    QX::os::setDiagnosticSink(countReport);
    g_reports = 0;
    QX::Mutex mutex;
    abandon(mutex);

    ASSERT_TRUE(mutex.tryLock(0));
    EXPECT_EQ(g_reports.load(), 1);
    mutex.unlock();

    // Released for real: another thread can take it now.
    bool takenElsewhere = false;
    std::thread other([&] {
        takenElsewhere = mutex.tryLock(0);
        if (takenElsewhere)
            mutex.unlock();
    });
    other.join();
    EXPECT_TRUE(takenElsewhere);
    QX::os::setDiagnosticSink(nullptr);
}

TEST(MutexAbandonTest, LockTakesAnAbandonedMutexAndSaysSo)
{
    QX::os::setDiagnosticSink(countReport);
    g_reports = 0;
    QX::Mutex mutex;
    abandon(mutex);

    mutex.lock();
    EXPECT_EQ(g_reports.load(), 1);
    mutex.unlock();
    EXPECT_TRUE(mutex.tryLock(0));
    mutex.unlock();
    QX::os::setDiagnosticSink(nullptr);
}

} // namespace

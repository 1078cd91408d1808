// The platform layer's clocks, native threads, code page and periodic timer.
#include "framework/Platform/CodePage.h"
#include "framework/Platform/Console.h"
#include "framework/Platform/OsThread.h"
#include "framework/Platform/PeriodicTimer.h"
#include "framework/Platform/Time.h"
#include "tests/framework/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Each field is checked against its range first, then all but the milliseconds go back through
// mktime, so a value that is in range but wrong still fails when compared with the runtime's own
// time.
TEST(TimeTest, LocalTimeAgreesWithTheRuntimesCalendar)
{
    const QX::os::LocalTime now = QX::os::localTime();
    EXPECT_GE(now.year, 2020);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
    EXPECT_TRUE(now.minute >= 0 && now.minute <= 59);
    // 60 is allowed for a leap second, as in std::tm.
    EXPECT_TRUE(now.second >= 0 && now.second <= 60);
    EXPECT_TRUE(now.millisecond >= 0 && now.millisecond <= 999);

    std::tm parts{};
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    parts.tm_year = now.year - 1900;
    parts.tm_mon = now.month - 1;
    parts.tm_mday = now.day;
    parts.tm_hour = now.hour;
    parts.tm_min = now.minute;
    parts.tm_sec = now.second;
    // A negative value makes mktime work out whether daylight saving applies. A fixed 0 could put
    // the result an hour off in summer, far outside the five seconds allowed below.
    parts.tm_isdst = -1;
    EXPECT_LE(std::llabs(static_cast<long long>(std::mktime(&parts) - std::time(nullptr))), 5);
}

// A clock that counted CPU time would hardly move during the sleep, so its growth shows that it
// measures elapsed time.
TEST(TimeTest, ProcessClockCountsWallTimeWhileTheThreadSleeps)
{
    const long clockBefore = QX::os::processClockMs();
    const uint64_t monotonicBefore = QX::os::monotonicMs();
    QX::os::sleepMs(300);
    // The bound is 250 rather than 300 so that a coarse clock or a slightly early wake-up doesn't
    // fail the test.
    EXPECT_GE(QX::os::processClockMs() - clockBefore, 250);
    EXPECT_GE(QX::os::monotonicMs() - monotonicBefore, 250u);
    EXPECT_GE(clockBefore, 0);
}

// Shared by the test and its thread: handle and release go in, and sawItself comes back as -1 for
// no answer yet, then 0 or 1.
struct ThreadProbe {
    std::atomic<QX::os::ThreadHandle> handle{nullptr};
    std::atomic<bool> release{false};
    std::atomic<int> sawItself{-1};
};

uint32_t probeEntry(void* arg)
{
    auto* probe = static_cast<ThreadProbe*>(arg);
    // The thread may run before the test has stored the handle that startThread returned, so it
    // waits for a non-null one before comparing.
    qxtest::waitFor([probe] { return probe->handle.load() != nullptr; });
    probe->sawItself = QX::os::isCurrentThread(probe->handle) ? 1 : 0;
    // Keeps the thread alive until the test sets release, so that the 50 ms join has a running
    // thread to time out on.
    qxtest::waitFor([probe] { return probe->release.load(); }, 60000);
    return 0;
}

TEST(OsThreadTest, TimedJoinAndThreadIdentity)
{
    ThreadProbe probe;
    const QX::os::ThreadHandle h = QX::os::startThread(probeEntry, &probe);
    ASSERT_NE(h, nullptr);
    probe.handle = h;
    ASSERT_TRUE(qxtest::waitFor([&] { return probe.sawItself >= 0; }));
    EXPECT_EQ(probe.sawItself, 1);
    EXPECT_FALSE(QX::os::isCurrentThread(h));

    EXPECT_FALSE(QX::os::joinThread(h, 50));
    probe.release = true;
    EXPECT_TRUE(QX::os::joinThread(h, 20000));
    // A finished thread can be joined again, even with no waiting time; the handle stays valid
    // until closeThread.
    EXPECT_TRUE(QX::os::joinThread(h, 0));
    QX::os::closeThread(h);
}

uint32_t quickEntry(void* arg)
{
    ++*static_cast<std::atomic<int>*>(arg);
    return 0;
}

TEST(OsThreadTest, HandleMayBeClosedWhileTheThreadRuns)
{
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i) {
        const QX::os::ThreadHandle h = QX::os::startThread(quickEntry, &ran);
        ASSERT_NE(h, nullptr);
        QX::os::closeThread(h); // neither stops nor waits for the thread
    }
    EXPECT_TRUE(qxtest::waitFor([&] { return ran == 20; }));
}

TEST(CodePageTest, GbkTextBecomesUtf16)
{
    struct Case {
        const char* bytes;
        int len;
        std::u16string expected;
    };
    const Case cases[] = {
        // 当前客户端数量为
        {"\xb5\xb1\xc7\xb0\xbf\xcd\xbb\xa7\xb6\xcb\xca\xfd\xc1\xbf\xce\xaa", -1,
         u"\u5f53\u524d\u5ba2\u6237\u7aef\u6570\u91cf\u4e3a"},
        // "id=" 连接 "7": ASCII and GBK mixed
        {"id=\xc1\xac\xbd\xd3"
         "7",
         -1, u"id=\u8fde\u63a57"},
        // an explicit length stops before the rest
        {"\xc1\xac\xbd\xd3\xb7\xfe", 4, u"\u8fde\u63a5"},
        {"", -1, u""},
        {"abc", 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(QX::os::ansiToUtf16(c.bytes, c.len), c.expected);
    }
}

// The callback and the test thread both use the atomics; stopOnFirstTick can be plain because it
// is set before the timer starts.
struct TickCounter {
    std::atomic<int> calls{0};
    std::atomic<bool> inCall{false};
    std::atomic<QX::os::TimerId> id{nullptr};
    bool stopOnFirstTick = false;
};

void onTick(void* arg)
{
    auto* counter = static_cast<TickCounter*>(arg);
    counter->inCall = true;
    QX::os::sleepMs(5); // long enough for a racing stop to find the call running
    ++counter->calls;
    if (counter->stopOnFirstTick) {
        qxtest::waitFor([counter] { return counter->id.load() != nullptr; });
        QX::os::stopPeriodicTimer(counter->id);
    }
    counter->inCall = false;
}

TEST(PeriodicTimerTest, TicksUntilStoppedAndNotAfterStopReturns)
{
    TickCounter counter;
    const QX::os::TimerId id = QX::os::startPeriodicTimer(20, onTick, &counter);
    ASSERT_NE(id, nullptr);
    ASSERT_TRUE(qxtest::waitFor([&] { return counter.calls >= 3; }));

    QX::os::stopPeriodicTimer(id);
    EXPECT_FALSE(counter.inCall);
    const int callsAtStop = counter.calls;
    QX::os::sleepMs(200);
    EXPECT_EQ(counter.calls, callsAtStop);

    QX::os::stopPeriodicTimer(id); // already stopped: names nothing any more
}

TEST(PeriodicTimerTest, CallbackMayStopItsOwnTimer)
{
    TickCounter counter;
    counter.stopOnFirstTick = true;
    counter.id = QX::os::startPeriodicTimer(20, onTick, &counter);
    ASSERT_NE(counter.id.load(), nullptr);
    // calls rises before onTick stops the timer, so inCall must also be false before the callback
    // is known to have come back from its own stop.
    ASSERT_TRUE(qxtest::waitFor([&] { return counter.calls >= 1 && !counter.inCall; }));
    QX::os::sleepMs(200);
    EXPECT_EQ(counter.calls, 1);
}

TEST(ConsoleTest, ColoursNeverReachRedirectedOutput)
{
    // Captured output goes to no console, so a colour change must add nothing to it, not even an
    // escape sequence.
    testing::internal::CaptureStdout();
    QX::os::setConsoleColor(0x0C);
    std::fputs("text", stdout);
    QX::os::setConsoleColor(0x07);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "text");
}

} // namespace

// The wrapper's order-id pool: filled by trade replies on a worker, drained
// by KVEXGetOrderId on a caller's thread, which waits up to 100 x 100 ms.
#include "framework/Platform/Time.h"
#include "kvex/KVEXWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// Every test gets its own fixture and so its own wrapper, which means ids left pooled by one test
// cannot reach another. Replies go in through orderIds and come out through getOrderIds; takeNow
// serves the tests where no wait is expected.
class OrderIdPoolTest : public ::testing::Test {
protected:
    // The initializer of m_wrapper has already run when this body does, so the pointer is valid
    // here. The test keeps this one reference and gives it back in the destructor instead of
    // deleting the wrapper.
    OrderIdPoolTest() { m_wrapper->addRef(); }
    ~OrderIdPoolTest() override { m_wrapper->release(); }

    // Consecutive ids, so range(21, 5) is 21 to 25. A negative count would turn into a huge size
    // in the cast.
    static std::vector<int32_t> range(int32_t first, int32_t count)
    {
        std::vector<int32_t> ids(static_cast<size_t>(count));
        std::iota(ids.begin(), ids.end(), first);
        return ids;
    }

    // Takes n ids that are known to be pooled already.
    std::vector<int32_t> takeNow(int n)
    {
        std::vector<int32_t> out;
        // Asking for more than is pooled would cost the full wait and come back empty.
        m_wrapper->getOrderIds(n, &out);
        return out;
    }

    KVEXWrapper* m_wrapper = new KVEXWrapper;
};

} // namespace

TEST_F(OrderIdPoolTest, MovesTheOldestIdsBehindWhatTheCallerHeld)
{
    m_wrapper->orderIds(range(1, 25));
    // The -7 shows that ids are appended and that what the caller already held stays in front.
    std::vector<int32_t> out = {-7};
    m_wrapper->getOrderIds(20, &out);

    std::vector<int32_t> expected = {-7};
    const std::vector<int32_t> first20 = range(1, 20);
    expected.insert(expected.end(), first20.begin(), first20.end());
    EXPECT_EQ(expected, out);
    EXPECT_EQ(range(21, 5), takeNow(5));
}

TEST_F(OrderIdPoolTest, RepliesAreKeptInArrivalOrder)
{
    m_wrapper->orderIds({10, 11, 12});
    m_wrapper->orderIds({20, 21});
    // The take crosses a reply boundary: three ids of the first reply and one of the second, which
    // leaves 21.
    EXPECT_EQ((std::vector<int32_t>{10, 11, 12, 20}), takeNow(4));
    EXPECT_EQ((std::vector<int32_t>{21}), takeNow(1));
}

TEST_F(OrderIdPoolTest, ZeroIdsReturnAtOnceAndMoveNothing)
{
    m_wrapper->orderIds({1});
    EXPECT_TRUE(takeNow(0).empty());
    EXPECT_EQ((std::vector<int32_t>{1}), takeNow(1));
}

TEST_F(OrderIdPoolTest, CallersWideIdsReceiveTheSameValues)
{
    // Both ends of the 32-bit range and zero. The minimum is written as a subtraction because the
    // literal 2147483648 does not fit an int.
    m_wrapper->orderIds({2147483647, -2147483647 - 1, 0});
    std::vector<long> out = {5};
    m_wrapper->getOrderIds(3, &out);
    EXPECT_EQ((std::vector<long>{5, 2147483647L, -2147483647L - 1, 0}), out);
}

TEST_F(OrderIdPoolTest, WaitEndsWhenTheIdsArrive)
{
    std::vector<int32_t> out;
    std::thread caller([&] { m_wrapper->getOrderIds(3, &out); });
    QX::os::sleepMs(300);
    // Two ids are fewer than the three asked for, so the caller must go on waiting. The second
    // reply makes four, of which three are taken and 4 stays pooled.
    m_wrapper->orderIds({1, 2});
    QX::os::sleepMs(300);
    m_wrapper->orderIds({3, 4});
    caller.join();
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), out);
    EXPECT_EQ((std::vector<int32_t>{4}), takeNow(1));
}

TEST_F(OrderIdPoolTest, ShortPoolAndNegativeCountTimeOutLeavingEverythingInPlace)
{
    m_wrapper->orderIds(range(1, 5));
    // Both waits run at once so the test costs one full wait, not two.
    std::vector<int32_t> shortOut = {99};
    std::vector<int32_t> negativeOut = {98};
    uint64_t shortMs = 0;
    uint64_t negativeMs = 0;
    std::thread shortCaller([&] {
        const uint64_t start = QX::os::monotonicMs();
        m_wrapper->getOrderIds(20, &shortOut);
        shortMs = QX::os::monotonicMs() - start;
    });
    // Unlike a count of zero, -1 does not return at once: it waits the whole time and takes
    // nothing.
    std::thread negativeCaller([&] {
        const uint64_t start = QX::os::monotonicMs();
        m_wrapper->getOrderIds(-1, &negativeOut);
        negativeMs = QX::os::monotonicMs() - start;
    });
    shortCaller.join();
    negativeCaller.join();

    EXPECT_EQ((std::vector<int32_t>{99}), shortOut);
    EXPECT_EQ((std::vector<int32_t>{98}), negativeOut);
    // 100 sleeps of 100 ms: well above 9 s however the scheduler runs.
    EXPECT_GE(shortMs, 9000u);
    EXPECT_GE(negativeMs, 9000u);
    EXPECT_EQ(range(1, 5), takeNow(5));
}

// The handle's destruction ends a wait in progress at its next look, as a
// time-out would (nothing moved, the pool as it was); a wait that comes after
// takes what is pooled but waits no more.
TEST_F(OrderIdPoolTest, DestructionEndsAWaitAsItsTimeOutWould)
{
    m_wrapper->orderIds(range(1, 5));
    std::vector<int32_t> out = {99};
    uint64_t waitedMs = 0;
    std::thread caller([&] {
        const uint64_t start = QX::os::monotonicMs();
        m_wrapper->getOrderIds(20, &out);
        waitedMs = QX::os::monotonicMs() - start;
    });
    QX::os::sleepMs(300);
    const uint64_t ended = QX::os::monotonicMs();
    m_wrapper->beginDestruction();
    caller.join();
    EXPECT_LT(QX::os::monotonicMs() - ended, 1000u) << "the wait went on after the destruction began";
    EXPECT_GE(waitedMs, 300u);
    EXPECT_EQ((std::vector<int32_t>{99}), out);

    const uint64_t start = QX::os::monotonicMs();
    EXPECT_TRUE(takeNow(6).empty());
    EXPECT_LT(QX::os::monotonicMs() - start, 1000u);
    EXPECT_EQ(range(1, 5), takeNow(5));
}

TEST_F(OrderIdPoolTest, FilledOnOneThreadDrainedOnAnother)
{
    // The worker sends 714 batches of 7 (4998 ids) and a last one of 2, cut by std::min. The total
    // must stay a multiple of kTake, or the last call would ask for more ids than remain and time
    // out.
    constexpr int32_t kTotal = 5000;
    constexpr int32_t kBatch = 7;
    constexpr int kTake = 10;
    std::thread worker([&] {
        for (int32_t next = 0; next < kTotal; next += kBatch)
            m_wrapper->orderIds(range(next, std::min(kBatch, kTotal - next)));
    });
    std::vector<long> taken;
    while (taken.size() < static_cast<size_t>(kTotal)) {
        const size_t before = taken.size();
        m_wrapper->getOrderIds(kTake, &taken);
        ASSERT_EQ(before + kTake, taken.size()) << "ids arrive well within one wait";
    }
    worker.join();

    std::vector<long> expected(static_cast<size_t>(kTotal));
    std::iota(expected.begin(), expected.end(), 0L);
    EXPECT_EQ(expected, taken);
    EXPECT_TRUE(takeNow(0).empty());
}

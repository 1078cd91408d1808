// QUMLEImp from inside: the references it holds and takes, and what its send
// queue keeps when a request does not fit.
#include "qumle/QUMLEImp.h"

#include "framework/base/RingQueue.h"
#include "tests/qumle/TestSupport.h"
#include "sim/HistoricalServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using qumletest::makeContract;
using qumletest::waitFor;

namespace {

class CountingWrapper : public qumle::EWrapper {
public:
    void disconnected() override { ++disconnects; }
    void connected() override
    {
        // Every connection after the first follows the report of the one before.
        if (connects > disconnects)
            ++orderViolations;
        ++connects;
    }
    void error(int32_t, int32_t, const std::string&) override {}
    void historicalData(int32_t, const std::vector<BarData>&, int32_t) override { ++bars; }
    void historicalTickData(int32_t, const std::vector<TickData>&, int32_t) override {}

    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};
    std::atomic<int> bars{0};
    std::atomic<int> orderViolations{0};
};

// One owner's reference on each, as a handle holds them.
class QUMLEImpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_wrapper = new CountingWrapper;
        m_wrapper->addRef();
        m_imp = new QUMLEImp(m_wrapper);
        m_imp->addRef();
    }
    void TearDown() override
    {
        m_imp->disconnect();
        // The engine lets go of a closed connection on its next pass.
        EXPECT_TRUE(waitFor([&] { return m_imp->refCount() == 1; }));
        m_imp->release();
        EXPECT_EQ(m_wrapper->refCount(), 1) << "the client gave its reference back";
        m_wrapper->release();
    }

    CountingWrapper* m_wrapper = nullptr;
    QUMLEImp* m_imp = nullptr;
};

} // namespace

TEST_F(QUMLEImpTest, ClientHoldsOneReferenceOnItsWrapper)
{
    EXPECT_EQ(m_wrapper->refCount(), 2);
    EXPECT_EQ(m_imp->refCount(), 1);
    EXPECT_EQ(m_imp->engine(), nullptr);
}

// Connecting again while registered, still connected or closed but perhaps
// not yet noticed by the poll loop: the engine keeps one registration, the
// end of every replaced connection is reported once, before the greeting of
// the next one, and nothing of an old connection's clean-up reaches the new.
TEST_F(QUMLEImpTest, ConnectWhileRegisteredReportsEachEndedConnectionOnce)
{
    sim::HistoricalServer a;
    sim::HistoricalServer b;
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    ASSERT_TRUE(m_imp->connect("127.0.0.1", a.port()));
    ASSERT_TRUE(waitFor([&] { return m_wrapper->connects == 1; }));

    const Contract c = makeContract(1, "IF2406", "FUT", "CFFEX", "CNY");
    constexpr int kStillConnected = 150;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        if (round >= kStillConnected)
            m_imp->disconnect();
        ASSERT_TRUE(m_imp->connect("127.0.0.1", (round % 2 ? a : b).port()));
        EXPECT_NE(m_imp->engine(), nullptr);
        ASSERT_TRUE(waitFor([&] { return m_wrapper->connects == round + 2; }));
        EXPECT_EQ(m_wrapper->disconnects, round + 1) << "reported before the new greeting";
    }
    EXPECT_EQ(m_wrapper->disconnects, kRounds);
    EXPECT_EQ(m_wrapper->orderViolations, 0);
    ASSERT_TRUE(m_imp->reqHistoricalData(1, &c, 2, 0, 0, 0, 0));
    EXPECT_TRUE(waitFor([&] { return m_wrapper->bars == 1; })) << "the last connection is polled";
    EXPECT_NE(m_imp->engine(), nullptr);
    EXPECT_TRUE(m_imp->socket()->isValid());
}

TEST_F(QUMLEImpTest, FailedConnectLeavesTheClientUnregistered)
{
    sim::HistoricalServer s;
    ASSERT_TRUE(s.start());
    const uint16_t port = s.port();
    s.stop(); // nothing listens there any more
    EXPECT_FALSE(m_imp->connect("127.0.0.1", port));
    EXPECT_EQ(m_imp->engine(), nullptr);
    EXPECT_EQ(m_imp->refCount(), 1);
    EXPECT_EQ(m_wrapper->disconnects, 0) << "no connection, nothing ended";
}

TEST_F(QUMLEImpTest, RequestThatDoesNotFitLeavesTheSendQueueAsItWas)
{
    RingQueue& queue = *m_imp->socket()->sendQueue();
    ASSERT_TRUE(m_imp->reqHistoricalDataVec({}));
    EXPECT_EQ(queue.usedBytes(), 16);

    const Contract c = makeContract(1, "IF2406", "FUT", "CFFEX", "CNY");
    int queued = 0;
    while (m_imp->reqHistoricalData(queued, &c, 1, 2, 3, 4, 5))
        ++queued;
    const int used = queue.usedBytes();
    EXPECT_GT(queued, 100);
    EXPECT_LE(used, queue.maxBytes());
    EXPECT_FALSE(m_imp->reqHistoricalTickData(0, &c, 1, 2, 3));
    std::vector<HistoricalDataRequest> one(1);
    EXPECT_FALSE(m_imp->reqHistoricalDataVec(one));
    EXPECT_EQ(queue.usedBytes(), used) << "nothing of a refused request remains";
}

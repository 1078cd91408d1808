// A module's reconnect task runs on the process-wide pool some time after a
// request found the module down. By then the module may be up again, or a
// login reply may have connected it to its server: the task must leave such
// a module alone, or it cuts off a connection callers already use. These
// tests hold the pool's workers so that the task runs exactly when they say.
#include "framework/base/SharedEngine.h"
#include "sim/ServerWire.h"
#include "tests/kvex/TradingTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace kvextest;

namespace {

// Occupies every worker of the process-wide pool until released; tasks
// posted meanwhile wait behind it, and drain() waits until they have run.
class PoolHold {
public:
    PoolHold()
    {
        for (int i = 0; i < SharedEngine::kThreadCount; ++i)
            post(new Blocker(*this));
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_started == SharedEngine::kThreadCount; });
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // Every task posted before this call has run (one marker per worker).
    void drain()
    {
        release();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_markerTarget = m_markers + SharedEngine::kThreadCount;
        }
        for (int i = 0; i < SharedEngine::kThreadCount; ++i)
            post(new Marker(*this));
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_markers >= m_markerTarget; });
    }

private:
    struct Blocker : QX::Task {
        explicit Blocker(PoolHold& hold) : m_hold(hold) {}
        intptr_t run() override
        {
            std::unique_lock<std::mutex> lock(m_hold.m_mutex);
            ++m_hold.m_started;
            m_hold.m_changed.notify_all();
            m_hold.m_changed.wait(lock, [&] { return m_hold.m_released; });
            return 0;
        }
        void done(intptr_t) override { delete this; }
        PoolHold& m_hold;
    };
    struct Marker : QX::Task {
        explicit Marker(PoolHold& hold) : m_hold(hold) {}
        intptr_t run() override
        {
            // Holds its worker until every marker runs: once all run at
            // once, no worker is still in a task posted before them.
            std::unique_lock<std::mutex> lock(m_hold.m_mutex);
            ++m_hold.m_markers;
            m_hold.m_changed.notify_all();
            m_hold.m_changed.wait(lock, [&] { return m_hold.m_markers >= m_hold.m_markerTarget; });
            return 0;
        }
        void done(intptr_t) override { delete this; }
        PoolHold& m_hold;
    };

    static void post(QX::Task* task) { sharedEngine()->engine()->taskPool()->addTask(task); }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_started = 0;
    int m_markers = 0;
    int m_markerTarget = 0;
    bool m_released = false;
};

const Contract kFutures = makeContract(5, "cu2406", "FUT", "SHFE");
const Order kOrder = makeOrder(10);

std::string codesOf(const sim::TradeServer& server)
{
    std::string codes;
    for (const sim::ClientMessage& m : server.requests())
        codes += std::to_string(m.code) + " ";
    return codes + "over " + std::to_string(server.connectionCount()) + " connections";
}

// The trade server's first connection greets once the test says so.
void greetTrade(TradingSession& s)
{
    ASSERT_TRUE(s.backEnd().trade().send(sim::greeting(), 0));
    // identify, then the greeting's order-state subscription and 20 ids
    ASSERT_TRUE(s.backEnd().trade().waitForRequests(3)) << codesOf(s.backEnd().trade());
}

// One order placed on the greeted trade connection comes back as its state.
void expectOrderRoundTrip(TradingSession& s, int orderId, size_t statesBefore)
{
    ASSERT_EQ(KVEXPlaceOrder(s.handle(), orderId, &kFutures, &kOrder), 1);
    ASSERT_TRUE(s.recorder().waitFor(kOrderState, statesBefore + 1));
    EXPECT_EQ(s.recorder().eventsOf(kOrderState).back().ints[0], orderId);
}

} // namespace

TEST(TradingReconnect, TaskPostedBeforeTheGreetingLeavesTheGreetedConnectionAlone)
{
    TradingSession s;
    s.backEnd().trade().setGreet(false);
    ASSERT_TRUE(s.login());
    ASSERT_TRUE(s.backEnd().trade().waitForConnections(1));

    PoolHold hold;
    // Not greeted yet: refused, and a reconnect is posted behind the hold.
    EXPECT_EQ(KVEXPlaceOrder(s.handle(), 7, &kFutures, &kOrder), 0);
    greetTrade(s);
    expectOrderRoundTrip(s, 8, 0);

    hold.drain();
    // The connection that carried the order is still the one in use.
    EXPECT_EQ(s.backEnd().trade().connectionCount(), 1u);
    EXPECT_FALSE(s.backEnd().trade().peerClosed(0));
    expectOrderRoundTrip(s, 9, 1);
}

TEST(TradingReconnect, TaskRunningWhileStillUngreetedReplacesTheConnection)
{
    TradingSession s;
    s.backEnd().trade().setGreet(false);
    ASSERT_TRUE(s.login());
    ASSERT_TRUE(s.backEnd().trade().waitForRequests(1));  // identify

    PoolHold hold;
    EXPECT_EQ(KVEXPlaceOrder(s.handle(), 7, &kFutures, &kOrder), 0);
    hold.drain();
    // The silent connection was given up for a new one, which greets.
    ASSERT_TRUE(s.backEnd().trade().waitForConnections(2));
    EXPECT_TRUE(s.backEnd().trade().waitForPeerClosed(0));
    ASSERT_TRUE(s.backEnd().trade().send(sim::greeting(), 1));
    // The first connection's identify, then the new one's and the two
    // requests its greeting makes.
    ASSERT_TRUE(s.backEnd().trade().waitForRequests(4)) << codesOf(s.backEnd().trade());
    expectOrderRoundTrip(s, 8, 0);
}

TEST(TradingReconnect, TaskPostedBeforeLoginConnectsNothingOnceTheLoginChoseTheServers)
{
    TradingSession s;
    s.backEnd().trade().setGreet(false);
    PoolHold hold;
    // Before the login reply the modules know no server; each request posts
    // a reconnect to the empty address.
    EXPECT_EQ(KVEXPlaceOrder(s.handle(), 7, &kFutures, &kOrder), 0);
    EXPECT_EQ(KVEXReqPortfolio(s.handle()), 0);

    ASSERT_TRUE(s.login());
    ASSERT_TRUE(s.backEnd().trade().waitForConnections(1));
    hold.drain();

    // Both modules still hold their login-reply connections.
    greetTrade(s);
    expectOrderRoundTrip(s, 8, 0);
    EXPECT_EQ(s.backEnd().trade().connectionCount(), 1u);
    EXPECT_EQ(KVEXReqPortfolio(s.handle()), 1);
    ASSERT_TRUE(s.recorder().waitFor(kPortfolio, 1));
    EXPECT_EQ(s.backEnd().accountQuery().connectionCount(), 1u);
}

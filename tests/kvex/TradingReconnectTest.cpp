// A module's reconnect task runs on the process-wide pool some time after a
// request found the module down. By then the module may be up again, or a
// login reply may have connected it to its server: the task must leave such
// a module alone, or it cuts off a connection callers already use. Nor may a
// task, or a login reply's connects, undo the caller's disconnect. These
// tests hold the pool's workers so that the task runs exactly when they say.
#include "framework/base/SharedEngine.h"
#include "kvex/KVEXHandle.h"
#include "kvex/modules/KVEXLogin.h"
#include "kvex/modules/KVEXTrade.h"
#include "sim/ServerWire.h"
#include "tests/framework/TestServer.h"
#include "tests/kvex/TradingTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace kvextest;

namespace {

// Occupies every worker of the process-wide pool until released; tasks
// posted meanwhile wait behind it, and drain() waits until they have run.
// The tasks share its state, so none of them outlives what it touches.
class PoolHold {
public:
    PoolHold()
    {
        for (int i = 0; i < kWorkers; ++i)
            post(std::make_unique<Blocker>(m_state));
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->changed.wait(lock, [&] { return m_state->started == kWorkers; });
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    void release()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }
    // Every task posted before this call has run: one marker per worker, and
    // once all of them run at once no worker is still in an earlier task.
    void drain()
    {
        release();
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->markerTarget = m_state->markers + kWorkers;
        }
        for (int i = 0; i < kWorkers; ++i)
            post(std::make_unique<Marker>(m_state));
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->changed.wait(lock, [&] { return m_state->markers >= m_state->markerTarget; });
    }

private:
    static constexpr int kWorkers = SharedEngine::kThreadCount;

    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        int markers = 0;
        int markerTarget = 0;
        bool released = false;
    };
    using SharedState = std::shared_ptr<State>;

    struct Blocker : QX::Task {
        explicit Blocker(SharedState state) : m_state(std::move(state)) {}
        intptr_t run() override
        {
            std::unique_lock<std::mutex> lock(m_state->mutex);
            ++m_state->started;
            m_state->changed.notify_all();
            m_state->changed.wait(lock, [&] { return m_state->released; });
            return 0;
        }
        void done(intptr_t) override { delete this; }
        const SharedState m_state;
    };
    struct Marker : QX::Task {
        explicit Marker(SharedState state) : m_state(std::move(state)) {}
        intptr_t run() override
        {
            std::unique_lock<std::mutex> lock(m_state->mutex);
            ++m_state->markers;
            m_state->changed.notify_all();
            m_state->changed.wait(lock, [&] { return m_state->markers >= m_state->markerTarget; });
            return 0;
        }
        void done(intptr_t) override { delete this; }
        const SharedState m_state;
    };

    // The pool owns a task once posted; done() deletes it.
    static void post(std::unique_ptr<QX::Task> task) { sharedEngine()->engine()->taskPool()->addTask(task.release()); }

    const SharedState m_state = std::make_shared<State>();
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

TEST(TradingReconnect, TaskRunningWithinTheGreetingWaitLeavesTheConnectionAlone)
{
    TradingSession s;
    s.backEnd().trade().setGreet(false);
    ASSERT_TRUE(s.login());
    ASSERT_TRUE(s.backEnd().trade().waitForRequests(1)); // identify

    PoolHold hold;
    EXPECT_EQ(KVEXPlaceOrder(s.handle(), 7, &kFutures, &kOrder), 0);
    hold.drain();
    // The task has run: the connection that may still be greeted is kept,
    // and its greeting, when it comes, counts.
    EXPECT_EQ(s.backEnd().trade().connectionCount(), 1u);
    EXPECT_FALSE(s.backEnd().trade().peerClosed(0));
    greetTrade(s);
    expectOrderRoundTrip(s, 8, 0);
    EXPECT_EQ(s.backEnd().trade().connectionCount(), 1u);
}

TEST(TradingReconnect, TaskRunningAfterTheGreetingWaitReplacesTheUngreetedConnection)
{
    TradingSession s;
    s.backEnd().trade().setGreet(false);
    ASSERT_TRUE(s.login());
    ASSERT_TRUE(s.backEnd().trade().waitForRequests(1)); // identify

    PoolHold hold;
    EXPECT_EQ(KVEXPlaceOrder(s.handle(), 7, &kFutures, &kOrder), 0);
    pause(static_cast<int>(KVEXTrade::kGreetingWaitMs) + 200);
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

// KVEXDisconnect while a login reply's connects run: the first server of the
// reply does not answer (its connect hangs), the others do. The disconnect
// ends the connect in progress, the reply connects nothing after it, and the
// login connection that ended gets no heartbeat (it could only time out with
// 10006). The reply still reaches the caller; the caller's next login
// connects the servers again.
TEST(TradingReconnect, DisconnectDuringALoginReplysConnectsIsNotUndone)
{
    qxtest::PendingTarget silent;
    if (!silent.ready())
        GTEST_SKIP() << "this system never left a loopback connect pending";
    TradingSession s;
    std::vector<sim::AddressInfo> reply = {serverAt(sim::kOrderQueryServer, silent.port())};
    for (const sim::AddressInfo& a : s.backEnd().addresses())
        if (a.id != sim::kOrderQueryServer)
            reply.push_back(a);
    s.backEnd().login().setAddresses(reply);
    ASSERT_TRUE(s.connect());
    ASSERT_EQ(KVEXLoginServer(s.handle(), "user", "secret", "mac", 0, "net"), 1);
    ASSERT_TRUE(waitForRequest(s.backEnd().login(), sim::kLoginRequest));
    pause(300); // the pass waits for the silent server

    KVEXDisconnect(s.handle());
    ASSERT_TRUE(s.recorder().waitFor(kLoginResult, 1));
    pause(300);
    std::vector<sim::SimServer*> others = passServers(s.backEnd());
    others.erase(others.begin()); // the login server
    others.push_back(&s.backEnd().javaNews());
    for (const sim::SimServer* server : others)
        EXPECT_EQ(server->connectionCount(), 0u) << server->name() << " was connected after the disconnect";
    KVEXLogin& login = *static_cast<KVEXHandle*>(s.handle())->loginModule;
    EXPECT_FALSE(login.heartbeatRunning()) << "a heartbeat for the login connection that ended";

    s.backEnd().login().setAddresses(s.backEnd().addresses());
    ASSERT_TRUE(s.login());
    for (const sim::SimServer* server : others)
        EXPECT_TRUE(server->waitForConnections(1)) << server->name();
    EXPECT_TRUE(waitFor([&] { return login.heartbeatRunning(); })); // started once the callback returned
}

// A reconnect posted while the account-query connection was down still waits
// for a worker of the pool when the caller disconnects: once it runs, it
// connects nothing. A request after the disconnect connects the module again.
TEST(TradingReconnect, TaskPendingAcrossADisconnectConnectsNothing)
{
    TradingSession s;
    ASSERT_TRUE(s.login());
    sim::QueryServer& account = s.backEnd().accountQuery();
    ASSERT_TRUE(account.waitForConnections(1));
    account.closeConnection(0);

    PoolHold hold;
    // Refused once the module has seen its connection end; a refusal more
    // than the throttle's interval after the connect posts a reconnect,
    // which waits behind the hold.
    ASSERT_TRUE(waitFor([&] { return KVEXReqPortfolio(s.handle()) == 0; }));
    pause(20);
    EXPECT_EQ(KVEXReqPortfolio(s.handle()), 0);
    KVEXDisconnect(s.handle());
    hold.drain();
    pause(300);
    EXPECT_EQ(account.connectionCount(), 1u) << "a reconnect posted before the disconnect connected";

    EXPECT_EQ(KVEXReqPortfolio(s.handle()), 0);
    EXPECT_TRUE(account.waitForConnections(2));
}

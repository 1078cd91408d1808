// The trading handle through its exports against the simulated back-end:
// creating, logging in, the servers the login reply connects, the heartbeat,
// disconnecting and destroying.
#include "tests/kvex/TradingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace kvextest;

TEST(TradingLifecycle, VersionNeedsNoHandle)
{
    EXPECT_STREQ(KVEXVersion(), "1.2.90");
}

TEST(TradingLifecycle, LoginConnectsEveryNamedServerAndPlacesAnOrder)
{
    TradingSession s;
    ASSERT_TRUE(s.loginAndTrade());
    std::vector<long> ids;
    KVEXGetOrderId(s.handle(), 20, &ids);
    ASSERT_EQ(ids.size(), 20u);
    const Contract c = makeContract(5, "cu2406", "FUT", "SHFE");
    const Order o = makeOrder(10);
    ASSERT_EQ(KVEXPlaceOrder(s.handle(), static_cast<int>(ids[0]), &c, &o), 1);
    ASSERT_TRUE(s.recorder().waitFor(kOrderState, 1));
    const TradeEvent e = s.recorder().eventsOf(kOrderState)[0];
    EXPECT_EQ(e.ints[0], ids[0]);
    EXPECT_STREQ(e.contract.symbol, "cu2406");
    EXPECT_EQ(e.order.longField0, 10);
}

// A null handle: every export does nothing and returns 0 (null, -1 for the
// depth subscription); the two batch exports do not look at the handle.
TEST(TradingLifecycle, NullHandleDoesNothing)
{
    const Contract c = makeContract(1, "X", "FUT", "SHFE");
    const Order o = makeOrder(1);
    const KVEXCallbacks table = TradingRecorder::table();
    int userData = 0;
    KVEXDestory(nullptr);
    KVEXBindUserData(nullptr, &userData);
    KVEXSetCallback(nullptr, &table);
    KVEXDisconnect(nullptr);
    EXPECT_EQ(KVEXUserData(nullptr), nullptr);
    std::vector<long> ids = {3};
    KVEXGetOrderId(nullptr, 1, &ids);
    EXPECT_EQ(ids, std::vector<long>{3});
    EXPECT_EQ(KVEXSubscribeMarketDepth(nullptr, 1, &c, 5), -1);
    EXPECT_EQ(KVEXBachOrder(nullptr, nullptr), 1);
    EXPECT_EQ(KVEXBachCancelOrder(nullptr, nullptr), 1);
    const int results[] = {
        KVEXTimerFunction(nullptr),
        KVEXReqFee(nullptr),
        KVEXConnect(nullptr, "127.0.0.1", 1),
        KVEXLoginServer(nullptr, "u", "p", "m", 0, "n"),
        KVEXConnectUpdate(nullptr, "127.0.0.1", 1, "t"),
        KVEXCreateUser(nullptr, "u", "p", "a", "b", "c", "m", 0),
        KVEXUpdatePassword(nullptr, "u", "o", "n", 0),
        KVEXSubscribeMarketData(nullptr, 1, &c),
        KVEXSubscibeLevel1Data(nullptr, 1, &c),
        KVEXCancelMarketData(nullptr, 1, "SHFE"),
        KVEXCancelLevel1Data(nullptr, 1, "SHFE"),
        KVEXCancelMarketDepth(nullptr, 1, "SHFE"),
        KVEXReqOrderId(nullptr, 1),
        KVEXPlaceOrder(nullptr, 1, &c, &o),
        KVEXCancelOrder(nullptr, 1, 2, "s"),
        KVEXSubscribeOrderState(nullptr),
        KVEXReqPortfolio(nullptr),
        KVEXReqAccountState(nullptr, 1),
        KVEXReqProfitList(nullptr, 1),
        KVEXReqHistoryPlacedOrder(nullptr, 1, 2, 3),
        KVEXReqHistoryFilledOrder(nullptr, 1, 2, 3),
        KVEXReqDayPlacedOrder(nullptr, 1),
        KVEXReqDayFilledOrder(nullptr, 1),
        KVEXReqDeliveryOrder(nullptr, 1, 2, 3),
        KVEXReqRQPos(nullptr, 1),
        KVEXReqSumbitOrder(nullptr, 1),
        KVEXRecvMessage(nullptr, "a", "b", "c", "d"),
        KVEXReqRiskParam(nullptr),
        KVEXReqSymbolQuery(nullptr, 1),
        KVEXReqNewsFromJava(nullptr, "t"),
        KVEXReqMTNewsFromJava(nullptr, "t"),
        KVEXReqYJNewsFromJava(nullptr, "t"),
    };
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i)
        EXPECT_EQ(results[i], 0) << "export #" << i;
}

// The disconnect pass closes every connection but the java-news one, once:
// one disconnected, no heartbeat after it, and a second pass closes nothing
// new and raises nothing.
TEST(TradingLifecycle, DisconnectTwiceClosesEveryConnectionOnce)
{
    TradingSession s;
    ASSERT_TRUE(s.loginAndTrade());
    ASSERT_TRUE(s.backEnd().javaNews().waitForConnections(1));
    KVEXDisconnect(s.handle());
    EXPECT_TRUE(allClosed(passServers(s.backEnd())));
    ASSERT_TRUE(s.recorder().waitFor(kDisconnected, 1));
    const size_t beats = requestsWith(s.backEnd().login(), sim::kHeartbeat).size();

    KVEXDisconnect(s.handle());
    pause(2500);
    EXPECT_EQ(s.recorder().count(kDisconnected), 1u);
    EXPECT_EQ(s.recorder().count(kError), 0u);
    EXPECT_EQ(requestsWith(s.backEnd().login(), sim::kHeartbeat).size(), beats) << "the heartbeat still runs";
    EXPECT_FALSE(s.backEnd().javaNews().peerClosed(0));
    for (const sim::SimServer* server : passServers(s.backEnd()))
        EXPECT_EQ(server->connectionCount(), 1u) << server->name();
}

// Before any login: on a handle never connected the pass raises nothing; on
// a connected one it closes the login connection, which raises disconnected
// and no error.
TEST(TradingLifecycle, DisconnectBeforeAnyLogin)
{
    TradingSession s;
    KVEXDisconnect(s.handle());
    pause(300);
    EXPECT_TRUE(s.recorder().events().empty());

    ASSERT_TRUE(s.connect());
    KVEXDisconnect(s.handle());
    EXPECT_TRUE(waitClosed(s.backEnd().login(), 0));
    EXPECT_TRUE(s.recorder().waitFor(kDisconnected, 1));
    pause(300);
    EXPECT_EQ(s.recorder().count(kError), 0u);
    EXPECT_EQ(s.recorder().count(kDisconnected), 1u);
}

// The disconnected callback connects again, on the login module's own
// worker; the new connection is greeted and serves a login.
TEST(TradingLifecycle, ReconnectFromTheDisconnectedCallback)
{
    TradingSession s;
    std::atomic<int> reconnects{0};
    const uint16_t port = s.backEnd().login().port();
    s.recorder().onEntry(kDisconnected, [&](void* h) {
        if (reconnects++ == 0) {
            EXPECT_EQ(KVEXConnect(h, "127.0.0.1", port), 1);
        }
    });
    ASSERT_TRUE(s.login());
    s.backEnd().login().closeConnection(0);
    ASSERT_TRUE(s.recorder().waitFor(kConnected, 2));
    EXPECT_NE(s.recorder().eventsOf(kDisconnected)[0].thread, std::this_thread::get_id());
    ASSERT_EQ(KVEXLoginServer(s.handle(), "user", "secret", "mac", 0, "net"), 1);
    EXPECT_TRUE(s.recorder().waitFor(kLoginResult, 2));
    EXPECT_EQ(reconnects.load(), 1);
}

// Hundreds of handles created, logged in and destroyed in one process: every
// connection each made is closed when KVEXDestory returns, and no thread and
// no descriptor stays behind (where the system shows them). The sanitizer
// builds see a reference left behind as a leak.
TEST(TradingLifecycle, CreateLoginDestroyCyclesLeaveNothingBehind)
{
    constexpr int kCycles = 200;
    constexpr int kCyclesPerBackEnd = 40;
    {
        // The process-wide engine comes with the first reconnect; its threads
        // stay for the life of the process.
        TradingSession warmUp;
        EXPECT_EQ(KVEXReqPortfolio(warmUp.handle()), 0);
        EXPECT_TRUE(warmUp.login());
    }
    pause(500);
    const size_t threadsBefore = threadCount();
    const size_t descriptorsBefore = descriptorCount();

    for (int block = 0; block < kCycles / kCyclesPerBackEnd; ++block) {
        sim::TradingBackEnd backEnd;
        ASSERT_TRUE(backEnd.start());
        for (int cycle = 0; cycle < kCyclesPerBackEnd; ++cycle) {
            SCOPED_TRACE(block * kCyclesPerBackEnd + cycle);
            TradingRecorder recorder;
            void* const h = KVEXCreate();
            KVEXBindUserData(h, &recorder);
            const KVEXCallbacks table = TradingRecorder::table();
            KVEXSetCallback(h, &table);
            ASSERT_EQ(KVEXConnect(h, "127.0.0.1", backEnd.login().port()), 1);
            ASSERT_TRUE(recorder.waitFor(kConnected, 1));
            ASSERT_EQ(KVEXLoginServer(h, "user", "secret", "mac", 0, "net"), 1);
            ASSERT_TRUE(recorder.waitFor(kLoginResult, 1));
            KVEXDestory(h);
            std::vector<sim::SimServer*> servers = passServers(backEnd);
            servers.push_back(&backEnd.javaNews());
            ASSERT_TRUE(allClosed(servers, 5000));
        }
    }
    if (threadsBefore != 0) {
        EXPECT_TRUE(waitFor([&] { return threadCount() <= threadsBefore; })) << threadCount() << " > " << threadsBefore;
    }
    if (descriptorsBefore != 0) {
        EXPECT_TRUE(waitFor([&] { return descriptorCount() <= descriptorsBefore; }))
            << descriptorCount() << " > " << descriptorsBefore;
    }
}

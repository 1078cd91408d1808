// The trading library where threads meet: reconnect tasks and destruction,
// modules connected again while their old connection is still registered,
// disconnect passes from several threads, state written on one thread while
// callers read it, arguments that are null or too long, and handles
// destroyed from their own callbacks. The sanitizer builds watch every one
// of them for a touch of freed memory or a data race.
#include "sim/TradingReplies.h"
#include "sim/TradingSamples.h"
#include "tests/framework/TestServer.h"
#include "tests/kvex/TradingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace kvextest;

namespace {

// A handle of its own against a given back-end, destroyed with the object.
class OwnedHandle {
public:
    OwnedHandle() : m_handle(KVEXCreate())
    {
        KVEXBindUserData(m_handle, &m_recorder);
        const KVEXCallbacks table = TradingRecorder::table();
        KVEXSetCallback(m_handle, &table);
    }
    ~OwnedHandle()
    {
        if (m_handle != nullptr)
            KVEXDestory(m_handle);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    void* get() const { return m_handle; }
    TradingRecorder& recorder() { return m_recorder; }
    bool startLogin(sim::TradingBackEnd& backEnd)
    {
        return KVEXConnect(m_handle, "127.0.0.1", backEnd.login().port()) == 1 && m_recorder.waitFor(kConnected, 1) &&
               KVEXLoginServer(m_handle, "user", "secret", "mac", 0, "net") == 1;
    }
    void destroy()
    {
        KVEXDestory(m_handle);
        m_handle = nullptr;
    }

private:
    TradingRecorder m_recorder;
    void* m_handle;
};

bool registeredTwice()
{
    return countOf(readLog(), std::string(kClientCountLine) + "2") != 0;
}

// The trade module serves its newest connection once that was greeted (it
// then asked for its 20 ids on it, and the library has not closed it): an
// order placed now goes out on it and its status comes back. Guarded
// requests are made only then, since one made earlier would post a
// reconnect of its own.
void expectTradeServes(TradingSession& s, int orderId)
{
    sim::TradeServer& trade = s.backEnd().trade();
    const std::string greeted = wire(header(21).i32(20));
    int served = -1;
    const auto greetedOne = [&] {
        for (int i = static_cast<int>(trade.connectionCount()) - 1; i >= 0; --i) {
            if (!trade.peerClosed(i) && trade.received(i).find(greeted) != std::string::npos) {
                served = i;
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(waitFor(greetedOne)) << "no open trade connection was greeted";
    const Contract c = makeContract(1, "cu2406", "FUT", "SHFE");
    const Order o = makeOrder(orderId);
    const size_t states = s.recorder().count(kOrderState);
    const size_t connections = trade.connectionCount();
    ASSERT_EQ(KVEXPlaceOrder(s.handle(), orderId, &c, &o), 1);
    EXPECT_TRUE(s.recorder().waitFor(kOrderState, states + 1));
    const std::string placed = wire(header(15).i32(orderId));
    EXPECT_NE(trade.received(served).find(placed), std::string::npos) << "not placed on connection " << served;
    EXPECT_FALSE(trade.peerClosed(served)) << "the library closed its greeted trade connection";
    EXPECT_EQ(trade.connectionCount(), connections);
}

} // namespace

// ---------------------------------------------------------------------------
// Reconnect tasks on the process-wide pool and the handle's destruction.

// Eight handles' reconnects to a silent host hold every worker of the pool;
// the next handle's reconnect waits behind them, and that handle is destroyed
// meanwhile. When the task runs at last it finds no handle: it connects
// nothing (and the sanitizer builds see that it touches nothing).
TEST(TradingFaults, AReconnectQueuedWhileItsHandleIsDestroyedTouchesNothing)
{
    qxtest::PendingTarget silent;
    if (!silent.ready())
        GTEST_SKIP() << "this system never left a loopback connect pending";
    qxtest::TestServer victimTrade;
    sim::TradingBackEnd backEnd;
    ASSERT_TRUE(backEnd.start());
    backEnd.login().setAddresses({serverAt(sim::kTradeServer, silent.port())});

    constexpr int kPoolWorkers = 8;
    std::vector<std::unique_ptr<OwnedHandle>> blockers;
    for (int i = 0; i < kPoolWorkers; ++i) {
        blockers.push_back(std::make_unique<OwnedHandle>());
        ASSERT_TRUE(blockers.back()->startLogin(backEnd));
    }
    // Each login reply's trade connect waits its 2 s in vain.
    for (const auto& b : blockers)
        ASSERT_TRUE(b->recorder().waitFor(kLoginResult, 1));

    backEnd.login().setAddresses({serverAt(sim::kTradeServer, victimTrade.port())});
    OwnedHandle victim;
    ASSERT_TRUE(victim.startLogin(backEnd));
    ASSERT_TRUE(victim.recorder().waitFor(kLoginResult, 1));
    ASSERT_TRUE(victimTrade.waitForClients(1));

    for (const auto& b : blockers)
        EXPECT_EQ(KVEXReqOrderId(b->get(), 1), 0);
    pause(200);
    // Not greeted: the request posts a reconnect, which waits for a worker.
    EXPECT_EQ(KVEXReqOrderId(victim.get(), 1), 0);
    victim.destroy();
    EXPECT_TRUE(victimTrade.waitPeerClosed(0));

    pause(3500);
    EXPECT_EQ(victimTrade.clientCount(), 1u) << "a task connected a module of a destroyed handle";
}

// A reconnect task is connecting (to a host that answers only after a
// while) when KVEXDestory is called: the destruction waits for the task, so
// the connection it makes is one the destruction then closes, not one
// registered after the module left its engine.
TEST(TradingFaults, KVEXDestoryWaitsForARunningReconnect)
{
    qxtest::PendingTarget slow;
    if (!slow.ready())
        GTEST_SKIP() << "this system never left a loopback connect pending";
    TradingSession s;
    s.backEnd().login().setAddresses({serverAt(sim::kTradeServer, slow.port())});
    ASSERT_TRUE(s.login());
    ASSERT_EQ(KVEXReqOrderId(s.handle(), 1), 0);
    pause(200);

    void* const h = s.release();
    std::atomic<bool> destroyed{false};
    JoinedThread destroyer([&] {
        KVEXDestory(h);
        destroyed = true;
    });
    pause(100);
    EXPECT_FALSE(destroyed.load()) << "KVEXDestory did not wait for the connecting task";
    slow.startAccepting();
    ASSERT_TRUE(waitFor([&] { return destroyed.load(); }));

    const qxtest::TestServer& server = slow.server();
    const auto closedOne = [&] {
        for (size_t i = 0; i < server.clientCount(); ++i)
            if (server.waitPeerClosed(i, 0))
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor(closedOne, 5000)) << "the task's connection was never made, or never closed";
}

// A login reply names eight servers whose connects hang (a listener whose
// backlog is full), and the handle is destroyed while the reply's connects
// run: the destruction waits for the connect in progress at most, not for
// every server of the reply, and no callback comes during or after it.
TEST(TradingFaults, KVEXDestoryDuringALoginReplysConnectsWaitsForOneConnectAtMost)
{
    qxtest::PendingTarget silent;
    if (!silent.ready())
        GTEST_SKIP() << "this system never left a loopback connect pending";
    TradingSession s;
    std::vector<sim::AddressInfo> hanging;
    for (const int32_t id :
         {sim::kOrderQueryServer, sim::kAccountQueryServer, sim::kMarketDataServer, sim::kTradeServer,
          sim::kDomesticMarketDataServer, sim::kRiskServer, sim::kNewsServer, sim::kJavaNewsServer})
        hanging.push_back(serverAt(id, silent.port()));
    s.backEnd().login().setAddresses(hanging);
    ASSERT_TRUE(s.connect());
    ASSERT_EQ(KVEXLoginServer(s.handle(), "user", "secret", "mac", 0, "net"), 1);
    ASSERT_TRUE(waitForRequest(s.backEnd().login(), sim::kLoginRequest));
    pause(500); // the reply's pass is inside its first connects

    const auto start = std::chrono::steady_clock::now();
    KVEXDestory(s.release());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 4000) << "KVEXDestory waited for the whole pass";
    const size_t events = s.recorder().events().size();
    pause(2500);
    EXPECT_EQ(s.recorder().events().size(), events) << "a callback after KVEXDestory returned";
    EXPECT_EQ(s.recorder().count(kLoginResult), 0u) << "the reply reached a handle being destroyed";
}

// Another thread waits in KVEXGetOrderId for more ids than the trade server
// will ever have sent when the handle is destroyed: the wait ends at once,
// the call returns as on its own time-out, with the caller's vector as it was.
TEST(TradingFaults, KVEXDestoryEndsAKVEXGetOrderIdWaitOnAnotherThread)
{
    TradingSession s;
    ASSERT_TRUE(s.loginAndTrade());
    void* const h = s.release();
    std::vector<long> ids = {-7};
    std::atomic<bool> returned{false};
    JoinedThread waiter([&] {
        KVEXGetOrderId(h, 1000000, &ids);
        returned = true;
    });
    pause(300);
    ASSERT_FALSE(returned.load());

    const auto start = std::chrono::steady_clock::now();
    KVEXDestory(h);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 1000) << "KVEXDestory waited out the order-id wait";
    EXPECT_TRUE(waitFor([&] { return returned.load(); }, 1000));
    EXPECT_EQ(ids, std::vector<long>{-7});
}

// KVEXDestory on the caller's thread while a callback on the trade worker
// runs disconnect passes: the destruction waits for the callback and the
// pass it is in, and then finishes.
TEST(TradingFaults, KVEXDestoryWaitsForADisconnectPassOnAnotherThread)
{
    TradingSession s;
    ASSERT_TRUE(s.loginAndTrade());
    ASSERT_TRUE(s.backEnd().javaNews().waitForConnections(1));
    std::atomic<bool> inCallback{false};
    std::atomic<bool> callbackLeft{false};
    std::atomic<int> passes{0};
    s.recorder().onEntry(kOrderState, [&](void* h) {
        inCallback = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) {
            KVEXDisconnect(h);
            ++passes;
        }
        callbackLeft = true;
    });
    const Contract c = makeContract(1, "cu2406", "FUT", "SHFE");
    const Order o = makeOrder(1);
    ASSERT_EQ(KVEXPlaceOrder(s.handle(), 1, &c, &o), 1);
    ASSERT_TRUE(waitFor([&] { return inCallback.load(); }));
    KVEXDestory(s.release());
    EXPECT_TRUE(callbackLeft.load()) << "KVEXDestory returned while a callback still ran its passes";
    EXPECT_GT(passes.load(), 0);
    std::vector<sim::SimServer*> servers = passServers(s.backEnd());
    servers.push_back(&s.backEnd().javaNews());
    EXPECT_TRUE(allClosed(servers));
}

// ---------------------------------------------------------------------------
// A module connected again while its old connection is still registered:
// the new server's greeting is read as a greeting, never as a header, and the
// module is listed by its engine once.

TEST(TradingFaults, SecondKVEXConnectIsGreetedAndServesTheLogin)
{
    TradingSession s;
    ASSERT_TRUE(s.connect());
    ASSERT_TRUE(s.connect());
    EXPECT_EQ(s.recorder().count(kConnected), 2u);
    ASSERT_EQ(KVEXLoginServer(s.handle(), "user", "secret", "mac", 0, "net"), 1);
    EXPECT_TRUE(s.recorder().waitFor(kLoginResult, 1));
    EXPECT_TRUE(waitClosed(s.backEnd().login(), 0));
    EXPECT_FALSE(s.backEnd().login().peerClosed(1));
    EXPECT_FALSE(registeredTwice());
}

TEST(TradingFaults, SecondLoginReplyConnectsEveryModuleAgain)
{
    TradingSession s;
    ASSERT_TRUE(s.loginAndTrade());
    ASSERT_EQ(KVEXLoginServer(s.handle(), "user", "secret", "mac", 0, "net"), 1);
    ASSERT_TRUE(s.recorder().waitFor(kLoginResult, 2));
    sim::TradeServer& trade = s.backEnd().trade();
    ASSERT_TRUE(trade.waitForConnections(2));
    EXPECT_TRUE(waitClosed(trade, 0));
    ASSERT_TRUE(waitForRequest(trade, sim::kReqOrderId, 2));
    expectTradeServes(s, 61);
    EXPECT_FALSE(registeredTwice());
}

TEST(TradingFaults, SameServerTwiceInOneReplyKeepsTheSecondConnection)
{
    TradingSession s;
    std::vector<sim::AddressInfo> addresses = s.backEnd().addresses();
    addresses.push_back(s.backEnd().address(sim::kTradeServer));
    s.backEnd().login().setAddresses(addresses);
    ASSERT_TRUE(s.login());
    sim::TradeServer& trade = s.backEnd().trade();
    ASSERT_TRUE(trade.waitForConnections(2));
    EXPECT_TRUE(waitClosed(trade, 0));
    expectTradeServes(s, 62);
    EXPECT_FALSE(registeredTwice());
}

// The trade connection is not greeted yet when a request asks for it: the
// request returns 0 and posts a reconnect, which leaves the connection alone
// while it may still be greeted within a connect's own wait (2 s). Once it
// has waited longer, a request's reconnect replaces it; a greeting arriving
// late on the old connection counts for nothing, the new connection's
// greeting is read as one.
TEST(TradingFaults, TradeReconnectBeforeItsGreeting)
{
    constexpr int kGreetingWaitMs = 2000;
    TradingSession s;
    sim::TradeServer& trade = s.backEnd().trade();
    trade.setGreet(false);
    ASSERT_TRUE(s.login());
    ASSERT_TRUE(waitForRequest(trade, sim::kIdentify));
    const auto connected = std::chrono::steady_clock::now();
    EXPECT_EQ(KVEXReqOrderId(s.handle(), 1), 0);
    pause(300);
    EXPECT_EQ(trade.connectionCount(), 1u) << "replaced while it could still be greeted";
    EXPECT_FALSE(trade.peerClosed(0));

    std::this_thread::sleep_until(connected + std::chrono::milliseconds(kGreetingWaitMs + 200));
    EXPECT_EQ(KVEXReqOrderId(s.handle(), 1), 0);
    ASSERT_TRUE(trade.waitForConnections(2));
    ASSERT_TRUE(waitForRequest(trade, sim::kIdentify, 2));
    trade.send(sim::greeting(), 0);
    pause(200);
    EXPECT_EQ(requestsWith(trade, sim::kSubscribeOrderState).size(), 0u) << "the old connection's greeting counted";

    ASSERT_TRUE(trade.send(sim::greeting(), 1));
    ASSERT_TRUE(waitForRequest(trade, sim::kReqOrderId));
    expectTradeServes(s, 63);
    EXPECT_FALSE(registeredTwice());
}

// ---------------------------------------------------------------------------
// Disconnect passes asked for from several threads at once (and the login
// module's own nested request in each): every connection closed, one
// disconnected per login connection, and the handle connects again.
TEST(TradingFaults, DisconnectPassesFromSeveralThreadsAtOnce)
{
    TradingSession s;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(s.login());
        std::atomic<int> ready{0};
        std::vector<std::unique_ptr<JoinedThread>> threads;
        for (int t = 0; t < 4; ++t) {
            threads.push_back(std::make_unique<JoinedThread>([&] {
                ++ready;
                while (ready.load() < 4) {
                }
                for (int i = 0; i < 20; ++i)
                    KVEXDisconnect(s.handle());
            }));
        }
        threads.clear();
        EXPECT_TRUE(allClosed(passServers(s.backEnd())));
        EXPECT_TRUE(s.recorder().waitFor(kDisconnected, static_cast<size_t>(round + 1)));
        pause(100);
        EXPECT_EQ(s.recorder().count(kDisconnected), static_cast<size_t>(round + 1));
    }
    EXPECT_EQ(s.recorder().count(kError), 0u);
}

// ---------------------------------------------------------------------------
// State written on one thread while callers read it (the ThreadSanitizer
// build reports any overlap).

// Login replies replace the rights on the login module's worker while two
// callers' orders and subscriptions are checked against them.
TEST(TradingFaults, RightsReplacedWhileCallersCheckThem)
{
    TradingSession s;
    ASSERT_TRUE(s.loginAndTrade());
    // From now on the replies carry rights only.
    s.backEnd().login().setAddresses({});
    std::atomic<bool> stop{false};
    const auto caller = [&] {
        const Contract fut = makeContract(1, "cu2406", "FUT", "SHFE");
        const Contract stk = makeContract(2, "600000", "STK", "SHFE");
        const Order o = makeOrder(1);
        for (int i = 0; !stop; ++i) {
            KVEXPlaceOrder(s.handle(), i, i % 2 ? &fut : &stk, &o);
            KVEXSubscibeLevel1Data(s.handle(), i, i % 2 ? &stk : &fut);
            pause(1);
        }
    };
    {
        JoinedThread first(caller);
        JoinedThread second(caller);
        const std::vector<int32_t> lists[] = {{0}, {1}, {}, {0, 1}};
        for (int i = 0; i < 20; ++i) {
            s.backEnd().login().setAuthorities(lists[i % 4]);
            ASSERT_EQ(KVEXLoginServer(s.handle(), "user", "secret", "mac", 0, "net"), 1);
            ASSERT_TRUE(s.recorder().waitFor(kLoginResult, static_cast<size_t>(i + 2)));
        }
        stop = true;
    }
    for (const TradeEvent& e : s.recorder().eventsOf(kError))
        EXPECT_TRUE(e.ints[1] == 10005 || e.ints[1] == 10004) << e.ints[1];
    // The last reply granted both kinds.
    const Contract stk = makeContract(2, "600000", "STK", "SHFE");
    const Order o = makeOrder(1);
    EXPECT_EQ(KVEXPlaceOrder(s.handle(), 9999, &stk, &o), 1);
}

// The trade module is never greeted, so every request a little apart posts
// a reconnect that copies the module's server address, while the login
// replies and the reconnect tasks themselves connect it and store theirs.
TEST(TradingFaults, AddressStoredWhileAReconnectCopiesIt)
{
    TradingSession s;
    sim::TradeServer& trade = s.backEnd().trade();
    trade.setGreet(false);
    ASSERT_TRUE(s.login());
    constexpr int kLogins = 5;
    {
        // On until a reconnect has replaced a connection, which it does only
        // once the last one has waited out its greeting (2 s).
        JoinedThread caller([&] {
            const Contract c = makeContract(1, "cu2406", "FUT", "SHFE");
            const Order o = makeOrder(1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
            for (int i = 0; i < 30 || (trade.connectionCount() <= static_cast<size_t>(kLogins + 1) &&
                                       std::chrono::steady_clock::now() < until);
                 ++i) {
                KVEXReqOrderId(s.handle(), 1);
                KVEXPlaceOrder(s.handle(), 1, &c, &o);
                pause(10);
            }
        });
        for (int i = 0; i < kLogins; ++i) {
            ASSERT_EQ(KVEXLoginServer(s.handle(), "user", "secret", "mac", 0, "net"), 1);
            ASSERT_TRUE(s.recorder().waitFor(kLoginResult, static_cast<size_t>(i + 2)));
        }
    }
    EXPECT_GT(trade.connectionCount(), static_cast<size_t>(kLogins + 1)) << "no reconnect ran";
    // Greeted at last, it serves, once the last reconnect tasks have run.
    pause(300);
    trade.setGreet(true);
    ASSERT_EQ(KVEXLoginServer(s.handle(), "user", "secret", "mac", 0, "net"), 1);
    ASSERT_TRUE(s.recorder().waitFor(kLoginResult, kLogins + 2));
    expectTradeServes(s, 64);
}

// ---------------------------------------------------------------------------
// Arguments that are null or too long.

// A null Contract or Order is refused before anything else: 0, nothing
// sent, nothing reported, no reconnect.
TEST(TradingFaults, NullRecordsAreRefusedAndSendNothing)
{
    TradingSession s;
    ASSERT_TRUE(s.loginAndTrade());
    const Contract c = makeContract(1, "cu2406", "FUT", "SHFE");
    const Order o = makeOrder(1);
    EXPECT_EQ(KVEXPlaceOrder(s.handle(), 1, nullptr, &o), 0);
    EXPECT_EQ(KVEXPlaceOrder(s.handle(), 2, &c, nullptr), 0);
    EXPECT_EQ(KVEXPlaceOrder(s.handle(), 3, nullptr, nullptr), 0);
    EXPECT_EQ(KVEXSubscribeMarketData(s.handle(), 4, nullptr), 0);
    EXPECT_EQ(KVEXSubscibeLevel1Data(s.handle(), 5, nullptr), 0);
    EXPECT_EQ(KVEXSubscribeMarketDepth(s.handle(), 6, nullptr, 5), -1);
    ASSERT_EQ(KVEXCancelOrder(s.handle(), 7, 0, "flush"), 1);
    ASSERT_TRUE(waitForRequest(s.backEnd().trade(), sim::kCancelOrder));
    EXPECT_TRUE(requestsWith(s.backEnd().trade(), sim::kPlaceOrder).empty());
    EXPECT_EQ(s.recorder().count(kError), 0u);
    EXPECT_EQ(s.backEnd().trade().connectionCount(), 1u);
}

// A caller's records whose character arrays hold no NUL: each text is read
// no further than its field, by the encoders and by the rights check. The
// Contract ends its heap block, so a read past it shows in the sanitizer
// builds; the fields after each text hold bytes a read past it would send.
TEST(TradingFaults, TextsWithoutNulAreReadOnlyUpToTheirField)
{
    TradingSession s;
    s.backEnd().login().setAuthorities({0}); // stocks only: "FUT" exactly is refused
    ASSERT_TRUE(s.loginAndTrade());

    auto contract = std::make_unique<Contract>();
    contract->contractId = 77;
    std::memset(contract->symbol, 'S', sizeof contract->symbol);
    std::memcpy(contract->secType, "FUTURES-AND-MORE", sizeof contract->secType);
    std::memset(contract->exchange, 'E', sizeof contract->exchange);
    std::memset(contract->currency, 'C', sizeof contract->currency);
    std::memset(contract->localSymbol, 'L', sizeof contract->localSymbol);
    auto order = std::make_unique<Order>(makeOrder(5));
    std::memset(order->textField0, 'A', sizeof order->textField0);
    std::memset(order->textField1, 'B', sizeof order->textField1);
    order->intField0 = 0x5a5a5a5a;

    ASSERT_EQ(KVEXPlaceOrder(s.handle(), 88, contract.get(), order.get()), 1);
    ASSERT_TRUE(waitForRequest(s.backEnd().trade(), sim::kPlaceOrder));
    const WireBytes expected = header(15)
                                   .i32(88)
                                   .i32(1)
                                   .i32(77)
                                   .text(std::string(16, 'S'))
                                   .text("FUTURES-AND-MORE")
                                   .text(std::string(16, 'E'))
                                   .text(std::string(16, 'C'))
                                   .text(std::string(32, 'L'))
                                   .i32(1)
                                   .i32(order->longField0)
                                   .i32(order->longField1)
                                   .text(std::string(10, 'A'))
                                   .i32(order->longField2)
                                   .text(std::string(10, 'B'))
                                   .f64(order->doubleField0)
                                   .f64(order->doubleField1)
                                   .i32(0x5a5a5a5a)
                                   .i32(order->tradeType)
                                   .i32(order->quotationType)
                                   .i32(order->accountType);
    EXPECT_EQ(requestsWith(s.backEnd().trade(), sim::kPlaceOrder)[0].bytes, wire(expected));

    // "FUT" followed by other bytes to the field's end is not "FUT"; "FUT"
    // itself is refused, by the trade and the market-data rights alike.
    std::memcpy(contract->secType, "FUTFUTFUTFUTFUTF", sizeof contract->secType);
    EXPECT_EQ(KVEXPlaceOrder(s.handle(), 89, contract.get(), order.get()), 1);
    EXPECT_EQ(KVEXSubscibeLevel1Data(s.handle(), 90, contract.get()), 1);
    std::memset(contract->secType, 0, sizeof contract->secType);
    std::memcpy(contract->secType, "FUT", 3);
    EXPECT_EQ(KVEXPlaceOrder(s.handle(), 91, contract.get(), order.get()), 0);
    EXPECT_EQ(KVEXSubscibeLevel1Data(s.handle(), 92, contract.get()), 0);
    const auto errors = s.recorder().eventsOf(kError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].ints, (std::vector<int64_t>{91, 10005}));
    EXPECT_EQ(errors[1].ints, (std::vector<int64_t>{92, 10004}));
}

// A request too long for the send queue returns 0 and leaves nothing
// behind: the next one goes out alone and whole.
TEST(TradingFaults, RequestsTooLongForTheQueueLeaveNothingBehind)
{
    TradingSession s;
    ASSERT_TRUE(s.loginAndTrade());
    const std::string huge(60000, 'x');
    EXPECT_EQ(KVEXLoginServer(s.handle(), huge.c_str(), "p", "m", 0, "n"), 0);
    EXPECT_EQ(KVEXCancelOrder(s.handle(), 1, 2, huge.c_str()), 0);
    EXPECT_EQ(KVEXUpdatePassword(s.handle(), "u", huge.c_str(), "n", 0), 0);

    ASSERT_EQ(KVEXUpdatePassword(s.handle(), "u", "old", "new", 1), 1);
    ASSERT_EQ(KVEXCancelOrder(s.handle(), 3, 4, "s"), 1);
    ASSERT_TRUE(waitForRequest(s.backEnd().login(), sim::kUpdatePassword));
    ASSERT_TRUE(waitForRequest(s.backEnd().trade(), sim::kCancelOrder));
    EXPECT_EQ(requestsWith(s.backEnd().login(), sim::kLoginRequest).size(), 1u);
    EXPECT_EQ(requestsWith(s.backEnd().login(), sim::kUpdatePassword)[0].bytes,
              wire(header(81).text("u").text("old").text("new").i32(1)));
    EXPECT_EQ(requestsWith(s.backEnd().trade(), sim::kCancelOrder)[0].bytes, wire(header(10).i32(3).i32(4).text("s")));
    EXPECT_FALSE(s.backEnd().login().peerClosed(0));
    EXPECT_FALSE(s.backEnd().trade().peerClosed(0));
}

// ---------------------------------------------------------------------------
// KVEXDestory from inside a callback, on the thread that runs it: it neither
// hangs nor crashes, the destruction finishes (every connection is closed)
// and nothing reaches the handle afterwards.
TEST(TradingFaults, KVEXDestoryFromInsideACallback)
{
    struct Case {
        const char* name;
        Entry entry;
        std::vector<int32_t> rights;
        // Brings the entry about; the session is logged in before unless
        // the entry comes with the login.
        std::function<void(TradingSession&, void* handle)> trigger;
        bool loggedIn;
        // The login server hung up itself: the library has no connection
        // of it left to close.
        bool serverHangsUp = false;
    };
    const Contract c = makeContract(1, "cu2406", "FUT", "SHFE");
    const Order o = makeOrder(1);
    const Case cases[] = {
        {"connected, login worker",
         kConnected,
         {0, 1},
         [](TradingSession& s, void* h) { KVEXConnect(h, "127.0.0.1", s.backEnd().login().port()); },
         false},
        {"loginResult, login worker",
         kLoginResult,
         {0, 1},
         [](TradingSession& s, void* h) {
             KVEXConnect(h, "127.0.0.1", s.backEnd().login().port());
             s.recorder().waitFor(kConnected, 1);
             KVEXLoginServer(h, "user", "secret", "mac", 0, "net");
         },
         false},
        {"orderState, trade worker",
         kOrderState,
         {0, 1},
         [&](TradingSession&, void* h) { KVEXPlaceOrder(h, 5, &c, &o); },
         true},
        {"error reply, trade worker",
         kError,
         {0, 1},
         [](TradingSession& s, void*) { s.backEnd().trade().sendError(1, 2, "bye"); },
         true},
        {"marketData amid a stream of ticks in one receive, market-data worker",
         kMarketData,
         {0, 1},
         [](TradingSession& s, void*) {
             std::string ticks;
             for (int i = 0; i < 200; ++i)
                 ticks += sim::marketDataReply(i, sim::sampleContract(i % 7), sim::sampleTick(i));
             s.backEnd().domesticMarketData().send(ticks);
         },
         true},
        {"error of a refusal, caller's thread",
         kError,
         {},
         [&](TradingSession&, void* h) { EXPECT_EQ(KVEXPlaceOrder(h, 5, &c, &o), 0); },
         true},
        {"disconnected, login worker",
         kDisconnected,
         {0, 1},
         [](TradingSession& s, void*) { s.backEnd().login().closeConnection(0); },
         true,
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TradingSession s;
        s.backEnd().login().setAuthorities(k.rights);
        if (k.loggedIn) {
            ASSERT_TRUE(s.loginAndTrade());
            ASSERT_TRUE(s.backEnd().javaNews().waitForConnections(1));
        }
        void* const h = s.release();
        std::atomic<bool> destroyed{false};
        std::atomic<int> calledAfter{0}; // by events behind it, in the same step or later
        s.recorder().onEntry(k.entry, [&](void* handle) {
            if (destroyed.exchange(true))
                ++calledAfter;
            else
                KVEXDestory(handle);
        });
        k.trigger(s, h);
        ASSERT_TRUE(waitFor([&] { return destroyed.load(); }));
        std::vector<sim::SimServer*> servers = passServers(s.backEnd());
        servers.push_back(&s.backEnd().javaNews());
        if (k.serverHangsUp)
            servers.erase(servers.begin());
        EXPECT_TRUE(allClosed(servers));
        const size_t events = s.recorder().events().size();
        pause(300);
        EXPECT_EQ(s.recorder().events().size(), events) << "an event reached the destroyed handle";
        EXPECT_EQ(calledAfter.load(), 0) << "the entry was called again once its handle was destroyed";
    }
}

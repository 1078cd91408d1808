// The trade connection through the exports, against the simulated trade
// server: the bytes of every request, the greeting in pieces and what comes
// behind it, the rights that refuse an order, the throttled reconnect, and
// the order-id pool that KVEXGetOrderId drains.
#include "sim/TradingReplies.h"
#include "sim/TradingSamples.h"
#include "tests/kvex/TradingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace kvextest;

namespace {

using Clock = std::chrono::steady_clock;

// A Contract and an Order field by field in wire order, from the records'
// own fields (texts up to their NUL).
WireBytes contractWire(const Contract& c)
{
    return WireBytes()
        .i32(1)
        .i32(c.contractId)
        .text(fieldText(c.symbol))
        .text(fieldText(c.secType))
        .text(fieldText(c.exchange))
        .text(fieldText(c.currency))
        .text(fieldText(c.localSymbol));
}

WireBytes orderWire(const Order& o)
{
    return WireBytes()
        .i32(1)
        .i32(o.longField0)
        .i32(o.longField1)
        .text(fieldText(o.textField0))
        .i32(o.longField2)
        .text(fieldText(o.textField1))
        .f64(o.doubleField0)
        .f64(o.doubleField1)
        .i32(o.intField0)
        .i32(o.tradeType)
        .i32(o.quotationType)
        .i32(o.accountType);
}

// The trade server answers nothing to requests for ids: the pool holds only
// what a test sends.
void swallowIdRequests(sim::TradeServer& trade)
{
    trade.setRequestHandler([](const sim::ClientMessage& m, int) { return m.code == sim::kReqOrderId; });
}

// Everything queued before it has gone out once the server has this marker.
bool flushTrade(TradingSession& s, int marker)
{
    const size_t before = requestsWith(s.backEnd().trade(), sim::kCancelOrder).size();
    return KVEXCancelOrder(s.handle(), marker, 0, "flush") == 1 &&
           waitForRequest(s.backEnd().trade(), sim::kCancelOrder, before + 1);
}

std::vector<int32_t> placedIds(const sim::TradeServer& trade)
{
    std::vector<int32_t> ids;
    for (const sim::ClientMessage& m : requestsWith(trade, sim::kPlaceOrder))
        ids.push_back(m.ints.at(0));
    return ids;
}

} // namespace

// Every trade request as the server received it, against bytes written by
// hand: the three a new connection sends by itself, then those of the exports.
TEST(TradingTrade, RequestsCarryExactlyTheirFields)
{
    TradingSession s;
    sim::TradeServer& trade = s.backEnd().trade();
    s.backEnd().login().setLoginResult(4242, 0);
    ASSERT_TRUE(s.loginAndTrade());
    const auto first = trade.requests();
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[0].bytes, wire(header(1).i32(4242)));
    EXPECT_EQ(first[1].bytes, wire(header(4)));
    EXPECT_EQ(first[2].bytes, wire(header(21).i32(20)));

    // 铜 (copper), GBK, in a symbol.
    const Contract gbk = makeContract(-3,
                                      "\xcd\xad"
                                      "2406",
                                      "FUT", "SHFE", "CNY", "cu2406.SHFE");
    const Contract stock = makeContract(600000, "600000", "STK", "SSE", "", "");
    const Order order = makeOrder(10);
    Order negative = makeOrder(-100);
    negative.doubleField0 = -0.0;
    negative.doubleField1 = 1e300;
    struct Case {
        const char* name;
        int32_t code;
        std::function<int(void*)> send;
        WireBytes expected;
    };
    const Case cases[] = {
        {"order ids", sim::kReqOrderId, [](void* h) { return KVEXReqOrderId(h, 7); }, header(21).i32(7)},
        {"no order ids", sim::kReqOrderId, [](void* h) { return KVEXReqOrderId(h, 0); }, header(21).i32(0)},
        {"negative order ids", sim::kReqOrderId, [](void* h) { return KVEXReqOrderId(h, -5); }, header(21).i32(-5)},
        {"get order ids", sim::kReqOrderId,
         [](void* h) {
             std::vector<long> ids;
             KVEXGetOrderId(h, 2, &ids);
             return ids.size() == 2 ? 1 : 0;
         },
         header(21).i32(2)},
        {"place order", sim::kPlaceOrder, [&](void* h) { return KVEXPlaceOrder(h, 77, &gbk, &order); },
         header(15).i32(77).append(contractWire(gbk)).append(orderWire(order))},
        {"place order, negative values", sim::kPlaceOrder,
         [&](void* h) { return KVEXPlaceOrder(h, -1, &stock, &negative); },
         header(15).i32(-1).append(contractWire(stock)).append(orderWire(negative))},
        {"cancel order", sim::kCancelOrder, [](void* h) { return KVEXCancelOrder(h, 3, -4, "why"); },
         header(10).i32(3).i32(-4).text("why")},
        {"cancel order, null text", sim::kCancelOrder, [](void* h) { return KVEXCancelOrder(h, 0, 9, nullptr); },
         header(10).i32(0).i32(9).text("")},
        {"subscribe order state", sim::kSubscribeOrderState, [](void* h) { return KVEXSubscribeOrderState(h); },
         header(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = requestsWith(trade, c.code).size();
        ASSERT_EQ(c.send(s.handle()), 1);
        ASSERT_TRUE(waitForRequest(trade, c.code, before + 1));
        const auto received = requestsWith(trade, c.code);
        ASSERT_EQ(received.size(), before + 1);
        EXPECT_EQ(received.back().bytes, wire(c.expected));
    }
    // The contract and order as the orderState callback hands them back.
    ASSERT_TRUE(s.recorder().waitFor(kOrderState, 2));
    const TradeEvent e = s.recorder().eventsOf(kOrderState)[0];
    EXPECT_EQ(e.ints, (std::vector<int64_t>{77}));
    EXPECT_TRUE(fieldHolds(e.contract.symbol, "\xcd\xad"
                                              "2406"));
    EXPECT_TRUE(fieldHolds(e.contract.localSymbol, "cu2406.SHFE"));
    EXPECT_EQ(e.contract.contractId, -3);
    EXPECT_EQ(e.order.intField0, order.intField0);
}

// Every trade connection begins with its identify, though the server greets
// at once and the greeting makes the module queue two requests of its own.
TEST(TradingTrade, IdentifyGoesFirstOnEveryConnection)
{
    TradingSession s;
    sim::TradeServer& trade = s.backEnd().trade();
    s.backEnd().login().setLoginResult(4242, 0);
    s.backEnd().login().setAddresses({s.backEnd().address(sim::kTradeServer)});
    ASSERT_TRUE(s.connect());
    const std::string identify = wire(header(1).i32(4242));
    constexpr int kReplies = 30;
    for (int i = 0; i < kReplies; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(KVEXLoginServer(s.handle(), "user", "secret", "mac", 0, "net"), 1);
        ASSERT_TRUE(trade.waitForConnections(static_cast<size_t>(i + 1)));
        ASSERT_TRUE(trade.waitForReceived(identify.size(), i));
        EXPECT_EQ(trade.received(i).substr(0, identify.size()), identify)
            << "the connection did not begin with its identify";
    }
}

// The greeting cut in two: nothing follows the first piece; after the second
// the connection subscribes to order state and then asks for 20 ids.
TEST(TradingTrade, GreetingInTwoPiecesSubscribesAndAsksForIdsOnceComplete)
{
    TradingSession s;
    sim::TradeServer& trade = s.backEnd().trade();
    trade.setGreet(false);
    ASSERT_TRUE(s.login());
    ASSERT_TRUE(waitForRequest(trade, sim::kIdentify));
    const std::string greeting = sim::greeting();
    ASSERT_TRUE(trade.send(greeting.substr(0, 11)));
    pause(300);
    EXPECT_EQ(trade.requests().size(), 1u);

    ASSERT_TRUE(trade.send(greeting.substr(11)));
    ASSERT_TRUE(waitForRequest(trade, sim::kReqOrderId));
    const auto requests = trade.requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[1].code, sim::kSubscribeOrderState);
    EXPECT_EQ(requests[2].code, sim::kReqOrderId);
    EXPECT_EQ(requests[2].ints, (std::vector<int32_t>{20}));
}

// Order ids that come in the same write as the greeting reach the pool only
// when further bytes arrive on the trade connection.
TEST(TradingTrade, OrderIdsBehindTheGreetingWaitForTheNextArrival)
{
    TradingSession s;
    sim::TradeServer& trade = s.backEnd().trade();
    trade.setGreet(false);
    swallowIdRequests(trade);
    ASSERT_TRUE(s.login());
    ASSERT_TRUE(waitForRequest(trade, sim::kIdentify));
    ASSERT_TRUE(trade.send(sim::greeting() + sim::orderIdsReply({500, 501, 502})));
    // The greeting was read: its two requests went out.
    ASSERT_TRUE(waitForRequest(trade, sim::kReqOrderId));
    pause(200);

    std::vector<long> ids;
    std::atomic<bool> returned{false};
    std::thread taker([&] {
        KVEXGetOrderId(s.handle(), 3, &ids);
        returned = true;
    });
    pause(500);
    EXPECT_FALSE(returned.load()) << "the ids behind the greeting were read without further bytes";

    ASSERT_TRUE(trade.sendError(1, 2, "further bytes"));
    EXPECT_TRUE(waitFor([&] { return returned.load(); }, 5000));
    taker.join();
    EXPECT_EQ(ids, (std::vector<long>{500, 501, 502}));
    EXPECT_TRUE(s.recorder().waitFor(kError, 1));
}

// A split reply is dispatched once, when its last byte came; a code without
// a handler closes the connection, and what came before and behind it in the
// same read is dispatched still.
TEST(TradingTrade, RepliesInPiecesAndAnUnknownCode)
{
    TradingSession s;
    sim::TradeServer& trade = s.backEnd().trade();
    swallowIdRequests(trade);
    ASSERT_TRUE(s.loginAndTrade());

    const std::string status =
        sim::orderStatusReply(31, sim::sampleOrder(2), sim::sampleOrderState(3), sim::sampleContract(4));
    ASSERT_TRUE(trade.sendPieces(status, {3, 9, 40, status.size() - 1}, 100));
    ASSERT_TRUE(s.recorder().waitFor(kOrderState, 1));
    pause(200);
    ASSERT_EQ(s.recorder().count(kOrderState), 1u);
    const TradeEvent e = s.recorder().eventsOf(kOrderState)[0];
    EXPECT_EQ(e.ints, (std::vector<int64_t>{31}));
    EXPECT_EQ(e.order.longField0, sim::sampleOrder(2).longField0);
    EXPECT_EQ(e.state.intField2, sim::sampleOrderState(3).intField2);
    EXPECT_EQ(e.contract.contractId, sim::sampleContract(4).contractId);

    const size_t disconnects = countOf(readLog(), "disconnect!");
    ASSERT_TRUE(
        trade.send(sim::orderIdsReply({41}) + sim::orderIdsReply({}) + sim::headerOnly(52) + sim::orderIdsReply({42})));
    EXPECT_TRUE(waitClosed(trade, 0));
    EXPECT_TRUE(waitFor([&] { return countOf(readLog(), "disconnect!") > disconnects; }));
    std::vector<long> ids;
    KVEXGetOrderId(s.handle(), 2, &ids);
    EXPECT_EQ(ids, (std::vector<long>{41, 42}));
}

// The rights of the login reply against the contract's security type, on a
// greeted connection: a refusal raises error(orderId, 10005, "") on the
// calling thread before the export returns 0, and sends nothing.
TEST(TradingTrade, RightsRefuseOrdersOfTheWrongKind)
{
    struct Case {
        const char* name;
        std::vector<int32_t> rights;
        std::vector<std::string> refused;
    };
    const Case cases[] = {
        {"no rights", {}, {"FUT", "STK", "fut"}},
        {"stocks", {0}, {"FUT"}},
        {"futures", {1}, {"STK"}},
        {"both", {0, 1}, {}},
        {"both, other order", {1, 0}, {}},
        {"stocks twice", {0, 0}, {}},
        {"another right", {2}, {}},
    };
    const std::vector<std::string> secTypes = {"FUT", "STK", "fut"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradingSession s;
        s.backEnd().login().setAuthorities(c.rights);
        ASSERT_TRUE(s.loginAndTrade());
        std::vector<int32_t> allowed;
        std::vector<int64_t> refusedIds;
        for (size_t i = 0; i < secTypes.size(); ++i) {
            SCOPED_TRACE(secTypes[i]);
            const int orderId = 100 + static_cast<int>(i);
            const Contract contract = makeContract(1, "X", secTypes[i], "SHFE");
            const Order order = makeOrder(1);
            const bool refuse = std::find(c.refused.begin(), c.refused.end(), secTypes[i]) != c.refused.end();
            const size_t errors = s.recorder().count(kError);
            EXPECT_EQ(KVEXPlaceOrder(s.handle(), orderId, &contract, &order), refuse ? 0 : 1);
            const auto raised = s.recorder().eventsOf(kError);
            if (refuse) {
                ASSERT_EQ(raised.size(), errors + 1) << "no error before the export returned";
                EXPECT_EQ(raised.back().ints, (std::vector<int64_t>{orderId, 10005}));
                EXPECT_EQ(raised.back().texts, (std::vector<std::string>{""}));
                EXPECT_EQ(raised.back().thread, std::this_thread::get_id());
                refusedIds.push_back(orderId);
            } else {
                EXPECT_EQ(raised.size(), errors);
                allowed.push_back(orderId);
            }
        }
        ASSERT_TRUE(flushTrade(s, 1));
        EXPECT_EQ(placedIds(s.backEnd().trade()), allowed);
    }
}

// While the trade connection is down every guarded request returns 0 and
// raises nothing; two requests within 5 ms post one reconnect, and once it
// was greeted a request goes out on the new connection.
TEST(TradingTrade, RequestsWhileDownReturnZeroAndPostOneReconnect)
{
    {
        // The process-wide engine that runs reconnects is built by the first
        // one; built here, it does not slow the requests timed below.
        TradingSession other;
        EXPECT_EQ(KVEXReqPortfolio(other.handle()), 0);
    }
    TradingSession s;
    sim::TradeServer& trade = s.backEnd().trade();
    ASSERT_TRUE(s.loginAndTrade());
    const size_t disconnects = countOf(readLog(), "disconnect!");
    trade.closeConnection(0);
    ASSERT_TRUE(waitFor([&] { return countOf(readLog(), "disconnect!") > disconnects; }));

    const Contract contract = makeContract(1, "X", "FUT", "SHFE");
    const Order order = makeOrder(1);
    const auto start = Clock::now();
    const int placed = KVEXPlaceOrder(s.handle(), 5, &contract, &order);
    const int cancelled = KVEXCancelOrder(s.handle(), 1, 2, "x");
    const auto spent = Clock::now() - start;
    EXPECT_EQ(placed, 0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(s.recorder().count(kError), 0u);

    ASSERT_TRUE(trade.waitForConnections(2));
    // The new connection is greeted: it subscribed and asked for its 20 ids.
    ASSERT_TRUE(waitForRequest(trade, sim::kReqOrderId, 2));
    pause(300);
    if (spent < std::chrono::milliseconds(5)) {
        EXPECT_EQ(trade.connectionCount(), 2u) << "more than one reconnect within 5 ms";
    }

    ASSERT_EQ(KVEXReqOrderId(s.handle(), 6), 1);
    ASSERT_TRUE(waitForRequest(trade, sim::kReqOrderId, 3));
    EXPECT_EQ(requestsWith(trade, sim::kReqOrderId).back().ints, (std::vector<int32_t>{6}));
    // On a new connection (there is more than one when the requests above
    // were slower than the throttle).
    const std::string expected = wire(header(21).i32(6));
    int current = -1;
    for (size_t i = 1; i < trade.connectionCount(); ++i)
        if (trade.received(static_cast<int>(i)).find(expected) != std::string::npos)
            current = static_cast<int>(i);
    ASSERT_NE(current, -1) << "not sent on a new connection";

    // Down again: the request for ids is refused the same way.
    const size_t again = countOf(readLog(), "disconnect!");
    trade.closeConnection(current);
    ASSERT_TRUE(waitFor([&] { return countOf(readLog(), "disconnect!") > again; }));
    EXPECT_EQ(KVEXReqOrderId(s.handle(), 7), 0);
    EXPECT_EQ(s.recorder().count(kError), 0u);
}

// A trade server that greets 30 ms after the accept, as one some way off,
// and a caller that retries an order every 10 ms from the login reply on.
// The early orders return 0 and post reconnects, but a connection still
// within its greeting wait is left alone: it is greeted and used, long
// before the wait is over, and no connection after it is opened.
TEST(TradingTrade, ASlowGreetingIsWaitedForWhileTheCallerRetries)
{
    TradingSession s;
    sim::TradeServer& trade = s.backEnd().trade();
    trade.setGreetDelay(30);
    ASSERT_TRUE(s.login());
    const Contract contract = makeContract(1, "cu2406", "FUT", "SHFE");
    const Order order = makeOrder(1);
    constexpr int kOrders = 20;
    const auto start = Clock::now();
    auto firstAccepted = std::chrono::milliseconds::max();
    int accepted = 0;
    int refused = 0;
    while (accepted < kOrders && Clock::now() - start < std::chrono::seconds(3)) {
        if (KVEXPlaceOrder(s.handle(), 100 + accepted, &contract, &order) == 1) {
            if (accepted++ == 0)
                firstAccepted = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        } else {
            ++refused;
        }
        pause(10);
    }
    EXPECT_EQ(accepted, kOrders) << refused << " refused over " << trade.connectionCount() << " connections";
    // Some 40 ms on an idle machine; the bound leaves room for a loaded one
    // and stays inside the 2 s after which the connection would be given up.
    EXPECT_LT(firstAccepted.count(), 1500);
    EXPECT_LE(trade.connectionCount(), 2u);
    EXPECT_TRUE(s.recorder().waitFor(kOrderState, kOrders));
    EXPECT_EQ(s.recorder().count(kError), 0u);
}

// The pool in arrival order: two replies of 3 and 2 ids, then n = 4 yields
// the 3 and the first of the 2, behind what the caller's vector held.
TEST(TradingTrade, GetOrderIdTakesTheOldestIdsInArrivalOrder)
{
    TradingSession s;
    sim::TradeServer& trade = s.backEnd().trade();
    swallowIdRequests(trade);
    ASSERT_TRUE(s.loginAndTrade());
    ASSERT_TRUE(trade.send(sim::orderIdsReply({11, 12, 13})));
    ASSERT_TRUE(trade.send(sim::orderIdsReply({})));
    ASSERT_TRUE(trade.send(sim::orderIdsReply({21, 22})));
    std::vector<long> ids = {-7};
    KVEXGetOrderId(s.handle(), 4, &ids);
    EXPECT_EQ(ids, (std::vector<long>{-7, 11, 12, 13, 21}));
    std::vector<long> rest;
    KVEXGetOrderId(s.handle(), 1, &rest);
    EXPECT_EQ(rest, (std::vector<long>{22}));
}

// Short of ids the call gives up after about 10 s and moves nothing, as does
// a negative n; n = 0 returns at once. The pool keeps its ids throughout.
TEST(TradingTrade, GetOrderIdWaitsABoundedTimeAndMovesNothingWhenShort)
{
    TradingSession s;
    sim::TradeServer& trade = s.backEnd().trade();
    swallowIdRequests(trade);
    ASSERT_TRUE(s.loginAndTrade());
    ASSERT_TRUE(trade.send(sim::orderIdsReply({31})));

    struct Wait {
        int n;
        std::vector<long> ids{-1};
        std::chrono::milliseconds spent{0};
    };
    Wait waits[] = {{5}, {-1}, {0}};
    std::vector<std::thread> threads;
    for (Wait& w : waits) {
        threads.emplace_back([&s, &w] {
            const auto start = Clock::now();
            KVEXGetOrderId(s.handle(), w.n, &w.ids);
            w.spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (const Wait& w : waits) {
        SCOPED_TRACE(w.n);
        EXPECT_EQ(w.ids, std::vector<long>{-1});
        if (w.n == 0) {
            EXPECT_LT(w.spent.count(), 2000);
        } else {
            EXPECT_GE(w.spent.count(), 9000);
            EXPECT_LT(w.spent.count(), 30000);
        }
    }
    std::vector<long> ids;
    KVEXGetOrderId(s.handle(), 1, &ids);
    EXPECT_EQ(ids, std::vector<long>{31});
}

// The query exports against the simulated back-end: which of the two query
// connections carries each request and with what bytes, every reply reaching
// its own entry (the day and history lists above all), lists in pieces and
// together, and the requests that queue while their connection is down.
#include "tests/kvex/TradingChecks.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <thread>

using namespace kvextest;

namespace {

constexpr int kOrderQuery = 1;   // server id 1, the order-query module
constexpr int kAccountQuery = 2; // server id 2, the account-query module

sim::QueryServer& serverOf(TradingSession& s, int which)
{
    // Any value other than kOrderQuery selects the account server. The reference points into the
    // session's back-end and is valid only as long as the session.
    return which == kOrderQuery ? s.backEnd().orderQuery() : s.backEnd().accountQuery();
}

// 委托查询 (order query), GBK.
const char* const kOrderQueryText = "\xce\xaf\xcd\xd0\xb2\xe9\xd1\xaf";

// What one request export sends, with its arguments.
struct Request {
    // The call takes the handle as an argument, so the table can be built before there is a
    // session. The server field holds one of the two ids above, and expected is the full message
    // with its header.
    const char* name;
    std::function<int(void*)> call;
    int server;
    WireBytes expected;
};

// Each message is a 1, the code and then the arguments in the order of the call. Three requests go
// to the account server and the others to the order server. Negative numbers, INT_MIN and INT_MAX
// are sent as they are, so the exports do not check ranges, and a null text is sent as an empty
// one.
std::vector<Request> everyRequest()
{
    return {
        {"portfolio", [](void* h) { return KVEXReqPortfolio(h); }, kAccountQuery, WireBytes().i32(1).i32(33)},
        {"account state", [](void* h) { return KVEXReqAccountState(h, 7); }, kAccountQuery,
         WireBytes().i32(1).i32(9).i32(7)},
        {"profit list", [](void* h) { return KVEXReqProfitList(h, -8); }, kAccountQuery,
         WireBytes().i32(1).i32(87).i32(-8)},
        {"history placed", [](void* h) { return KVEXReqHistoryPlacedOrder(h, 1, 20240101, 20240131); }, kOrderQuery,
         WireBytes().i32(1).i32(69).i32(1).i32(20240101).i32(20240131)},
        {"history filled", [](void* h) { return KVEXReqHistoryFilledOrder(h, 2, INT_MIN, INT_MAX); }, kOrderQuery,
         WireBytes().i32(1).i32(70).i32(2).i32(INT_MIN).i32(INT_MAX)},
        {"day placed", [](void* h) { return KVEXReqDayPlacedOrder(h, 3); }, kOrderQuery,
         WireBytes().i32(1).i32(35).i32(3)},
        {"day filled", [](void* h) { return KVEXReqDayFilledOrder(h, 4); }, kOrderQuery,
         WireBytes().i32(1).i32(37).i32(4)},
        {"delivery", [](void* h) { return KVEXReqDeliveryOrder(h, 5, 6, 7); }, kOrderQuery,
         WireBytes().i32(1).i32(39).i32(5).i32(6).i32(7)},
        {"RQ positions", [](void* h) { return KVEXReqRQPos(h, 9); }, kOrderQuery, WireBytes().i32(1).i32(41).i32(9)},
        {"submit order", [](void* h) { return KVEXReqSumbitOrder(h, 10); }, kOrderQuery,
         WireBytes().i32(1).i32(97).i32(10)},
        {"message", [](void* h) { return KVEXRecvMessage(h, "a", "bc", kOrderQueryText, "d e"); }, kOrderQuery,
         WireBytes().i32(1).i32(86).text("a").text("bc").text(kOrderQueryText).text("d e")},
        {"message of empty texts", [](void* h) { return KVEXRecvMessage(h, "", "", "", ""); }, kOrderQuery,
         WireBytes().i32(1).i32(86).i32(0).i32(0).i32(0).i32(0)},
        {"message of null texts", [](void* h) { return KVEXRecvMessage(h, nullptr, "x", nullptr, nullptr); },
         kOrderQuery, WireBytes().i32(1).i32(86).text("").text("x").text("").text("")},
    };
}

} // namespace

TEST(TradingQuery, EveryRequestGoesToItsServerWithItsExactBytes)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    for (int which : {kOrderQuery, kAccountQuery}) {
        // Both query connections introduce themselves with the same identify message, and it has
        // to be the first thing each server hears.
        const std::vector<sim::ClientMessage> first = serverOf(s, which).requests();
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(bytesOf(first[0].bytes), WireBytes().i32(1).i32(1).i32(1001).bytes()) << "server " << which;
    }
    for (const Request& r : everyRequest()) {
        SCOPED_TRACE(r.name);
        sim::QueryServer& server = serverOf(s, r.server);
        // The other connection is watched as well, since a request sent on both would pass a check
        // of the right server alone.
        sim::QueryServer& other = serverOf(s, r.server == kOrderQuery ? kAccountQuery : kOrderQuery);
        const size_t before = server.requests().size();
        const size_t otherBefore = other.requests().size();
        ASSERT_EQ(r.call(s.handle()), 1);
        // Sending is asynchronous: the export returns 1 once the message is queued, so the test
        // must wait for its arrival before reading the last request.
        ASSERT_TRUE(server.waitForRequests(before + 1));
        EXPECT_EQ(bytesOf(server.requests().back().bytes), r.expected.bytes());
        EXPECT_EQ(other.requests().size(), otherBefore);
    }
    EXPECT_EQ(KVEXRecvMessage(s.handle(), "", "", "", ""), 1);
    // The table above holds three message requests, so this one is the fourth. Waiting for fewer
    // would be satisfied by the earlier ones.
    ASSERT_TRUE(waitForCode(s.backEnd().orderQuery(), sim::kRecvMessage, 4));
    // With four empty texts the message is 8 bytes of header and four lengths of 4 bytes: 8 + 4 *
    // 4 = 24.
    EXPECT_EQ(requestsOf(s.backEnd().orderQuery(), sim::kRecvMessage).back().bytes.size(), 24u);
}

TEST(TradingQuery, EveryReplyReachesItsOwnEntryOnEitherConnection)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    sim::AccountInfo info;
    info.doubleField0 = -1.5;
    info.doubleField1 = 2.25;
    info.doubleField2 = 1e10;
    info.doubleField3 = 0;
    const auto orders = samplesOf(2, sim::sampleOrderList);

    struct Case {
        const char* name;
        std::string bytes;
        int entry;
        std::function<void(const TradeEvent&)> check;
    };
    // The list replies carry their ticker id and send flag around the list.
    const auto listCheck = [](int64_t tickId, int64_t sendFlag, size_t count) {
        return [=](const TradeEvent& e) {
            EXPECT_EQ(e.ints, (std::vector<int64_t>{tickId, sendFlag}));
            EXPECT_EQ(e.count, count);
        };
    };
    const auto ordersCheck = [&](int64_t tickId, int64_t sendFlag) {
        return [=](const TradeEvent& e) {
            EXPECT_EQ(e.ints, (std::vector<int64_t>{tickId, sendFlag}));
            expectSamples(e.orders, 2, sim::sampleOrderList);
        };
    };
    const Case cases[] = {
        {"account info 9", sim::accountInfoReply(21, info), kAccountInfo,
         [](const TradeEvent& e) {
             EXPECT_EQ(e.ints, (std::vector<int64_t>{21}));
             EXPECT_EQ(e.info.doubleField0, -1.5);
             EXPECT_EQ(e.info.doubleField1, 2.25);
             EXPECT_EQ(e.info.doubleField2, 1e10);
             EXPECT_EQ(e.info.doubleField3, 0);
         }},
        {"portfolio 34", sim::portfolioReply(samplesOf(3, sim::samplePosition)), kPortfolio,
         [](const TradeEvent& e) { expectSamples(e.positions, 3, sim::samplePosition); }},
        {"empty portfolio", sim::portfolioReply({}), kPortfolio, [](const TradeEvent& e) { EXPECT_EQ(e.count, 0u); }},
        {"day placed 36", sim::dayPlacedOrdersReply(22, orders, 1), kDayPlacedOrders, ordersCheck(22, 1)},
        {"day filled 38", sim::dayFilledOrdersReply(23, orders, 0), kDayFilledOrders, ordersCheck(23, 0)},
        {"history placed 71", sim::historyPlacedOrdersReply(24, orders, 2), kHistoryPlacedOrders, ordersCheck(24, 2)},
        {"history filled 72", sim::historyFilledOrdersReply(25, orders, -1), kHistoryFilledOrders, ordersCheck(25, -1)},
        {"empty day placed", sim::dayPlacedOrdersReply(26, {}, 1), kDayPlacedOrders, listCheck(26, 1, 0)},
        {"empty day filled", sim::dayFilledOrdersReply(27, {}, 1), kDayFilledOrders, listCheck(27, 1, 0)},
        {"empty history placed", sim::historyPlacedOrdersReply(28, {}, 0), kHistoryPlacedOrders, listCheck(28, 0, 0)},
        {"empty history filled", sim::historyFilledOrdersReply(29, {}, 0), kHistoryFilledOrders, listCheck(29, 0, 0)},
        {"delivery 40", sim::deliveryOrdersReply(30, samplesOf(2, sim::sampleDeliveryOrder), 1), kDeliveryOrders,
         [](const TradeEvent& e) {
             EXPECT_EQ(e.ints, (std::vector<int64_t>{30, 1}));
             expectSamples(e.deliveries, 2, sim::sampleDeliveryOrder);
         }},
        {"empty delivery", sim::deliveryOrdersReply(31, {}, 0), kDeliveryOrders, listCheck(31, 0, 0)},
        {"RQ positions 42", sim::rqPosReply(32, samplesOf(3, sim::sampleRQPosition), 1), kRqPos,
         [](const TradeEvent& e) {
             EXPECT_EQ(e.ints, (std::vector<int64_t>{32, 1}));
             expectSamples(e.rqPositions, 3, sim::sampleRQPosition);
         }},
        {"empty RQ positions", sim::rqPosReply(33, {}, 7), kRqPos, listCheck(33, 7, 0)},
        {"order list 52", sim::orderListReply(orders), kOrderList,
         [](const TradeEvent& e) { expectSamples(e.orders, 2, sim::sampleOrderList); }},
        {"empty order list", sim::orderListReply({}), kOrderList, [](const TradeEvent& e) { EXPECT_EQ(e.count, 0u); }},
        {"error 65", sim::queryErrorReply(34, 4001, kOrderQueryText), kError,
         [](const TradeEvent& e) {
             EXPECT_EQ(e.ints, (std::vector<int64_t>{34, 4001}));
             EXPECT_EQ(e.texts[0], kOrderQueryText);
         }},
        {"profit list 88", sim::profitListReply(35, samplesOf(2, sim::sampleProfit), 1), kProfitList,
         [](const TradeEvent& e) {
             EXPECT_EQ(e.ints, (std::vector<int64_t>{35, 1}));
             expectSamples(e.profits, 2, sim::sampleProfit);
         }},
        {"empty profit list", sim::profitListReply(36, {}, 0), kProfitList, listCheck(36, 0, 0)},
    };
    // Each connection delivers on its own worker.
    std::set<std::thread::id> workers[3];
    for (const Case& c : cases) {
        for (int which : {kOrderQuery, kAccountQuery}) {
            SCOPED_TRACE(std::string(c.name) + " from server " + std::to_string(which));
            const size_t mark = s.recorder().events().size();
            ASSERT_TRUE(serverOf(s, which).send(c.bytes));
            const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 1);
            ASSERT_EQ(raised.size(), 1u);
            EXPECT_EQ(raised[0].entry, c.entry);
            c.check(raised[0]);
            workers[which].insert(raised[0].thread);
        }
    }
    ASSERT_EQ(workers[kOrderQuery].size(), 1u);
    ASSERT_EQ(workers[kAccountQuery].size(), 1u);
    EXPECT_NE(*workers[kOrderQuery].begin(), *workers[kAccountQuery].begin());
}

TEST(TradingQuery, EachDayAndHistoryListReachesItsEntryWhenOnlyThatEntryIsSet)
{
    struct Case {
        Entry entry;
        int32_t code;
    };
    const Case cases[] = {{kDayPlacedOrders, sim::kDayPlacedOrders},
                          {kDayFilledOrders, sim::kDayFilledOrders},
                          {kHistoryPlacedOrders, sim::kHistoryPlacedOrders},
                          {kHistoryFilledOrders, sim::kHistoryFilledOrders}};
    const auto orders = samplesOf(1, sim::sampleOrderList);
    const std::string replies = sim::dayPlacedOrdersReply(1, orders, 0) + sim::dayFilledOrdersReply(2, orders, 0) +
                                sim::historyPlacedOrdersReply(3, orders, 0) +
                                sim::historyFilledOrdersReply(4, orders, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE("entry " + std::to_string(c.entry));
        TradingSession s;
        // The table is replaced before anything can raise an event.
        const KVEXCallbacks only = TradingRecorder::tableWith({c.entry, kConnected, kLoginResult});
        KVEXSetCallback(s.handle(), &only);
        ASSERT_TRUE(loginEverywhere(s));
        const size_t mark = s.recorder().events().size();
        ASSERT_TRUE(s.backEnd().orderQuery().send(replies));
        // The four replies carry the ticker ids 1 to 4 in the order placed,
        // filled, history placed, history filled.
        const std::vector<TradeEvent> all = settleSince(s.recorder(), mark, 1, 100);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].entry, c.entry);
        EXPECT_EQ(all[0].ints[0], c.code == sim::kDayPlacedOrders       ? 1
                                  : c.code == sim::kDayFilledOrders     ? 2
                                  : c.code == sim::kHistoryPlacedOrders ? 3
                                                                        : 4);
    }
}

TEST(TradingQuery, ListRepliesInPiecesCallOnceWithEveryElement)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    struct Case {
        const char* name;
        std::string bytes;
        int entry;
        std::function<void(const TradeEvent&)> check;
    };
    // One case for each kind of element, plus the account info, which has a fixed size and no
    // list. The lists have two or three elements, so cuts also fall between elements and not only
    // inside them.
    const Case cases[] = {
        {"portfolio", sim::portfolioReply(samplesOf(3, sim::samplePosition)), kPortfolio,
         [](const TradeEvent& e) { expectSamples(e.positions, 3, sim::samplePosition); }},
        {"day filled", sim::dayFilledOrdersReply(41, samplesOf(3, sim::sampleOrderList), 1), kDayFilledOrders,
         [](const TradeEvent& e) {
             EXPECT_EQ(e.ints, (std::vector<int64_t>{41, 1}));
             expectSamples(e.orders, 3, sim::sampleOrderList);
         }},
        {"history placed", sim::historyPlacedOrdersReply(42, samplesOf(2, sim::sampleOrderList), 0),
         kHistoryPlacedOrders, [](const TradeEvent& e) { expectSamples(e.orders, 2, sim::sampleOrderList); }},
        {"delivery", sim::deliveryOrdersReply(43, samplesOf(3, sim::sampleDeliveryOrder), 1), kDeliveryOrders,
         [](const TradeEvent& e) { expectSamples(e.deliveries, 3, sim::sampleDeliveryOrder); }},
        {"RQ positions", sim::rqPosReply(44, samplesOf(3, sim::sampleRQPosition), 1), kRqPos,
         [](const TradeEvent& e) { expectSamples(e.rqPositions, 3, sim::sampleRQPosition); }},
        {"profit list", sim::profitListReply(45, samplesOf(3, sim::sampleProfit), 1), kProfitList,
         [](const TradeEvent& e) { expectSamples(e.profits, 3, sim::sampleProfit); }},
        {"order list", sim::orderListReply(samplesOf(2, sim::sampleOrderList)), kOrderList,
         [](const TradeEvent& e) { expectSamples(e.orders, 2, sim::sampleOrderList); }},
        {"account info", sim::accountInfoReply(46, sim::sampleAccountInfo()), kAccountInfo,
         [](const TradeEvent& e) { EXPECT_EQ(e.info.doubleField3, 4000.5); }},
    };
    // Pieces of 1, 5 and 13 bytes cut every field and element boundary somewhere.
    for (const size_t every : {size_t{13}, size_t{5}, size_t{1}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(every));
            const size_t mark = s.recorder().events().size();
            // All the rounds share one connection. Bytes left over from one reply, or taken too
            // many, would spoil the next case as well.
            ASSERT_TRUE(s.backEnd().accountQuery().sendPieces(c.bytes, cutsEvery(c.bytes.size(), every), 1));
            const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 1);
            // An incomplete list must raise nothing, neither an event for the elements received so
            // far nor one for each element. A decode that starts again must not add the first
            // elements twice either, which the check of the elements would show.
            ASSERT_EQ(raised.size(), 1u);
            EXPECT_EQ(raised[0].entry, c.entry);
            c.check(raised[0]);
        }
    }
}

TEST(TradingQuery, RepliesInOneReadAreAllDelivered)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    const auto orders = samplesOf(2, sim::sampleOrderList);
    // The empty list in fourth place is deliberate: a decoder that takes too few or too many bytes
    // for count 0 would lose the account info behind it.
    const std::string together = sim::accountInfoReply(51, sim::sampleAccountInfo()) +
                                 sim::portfolioReply(samplesOf(1, sim::samplePosition)) +
                                 sim::dayPlacedOrdersReply(52, orders, 1) + sim::dayFilledOrdersReply(53, {}, 0) +
                                 sim::accountInfoReply(54, sim::sampleAccountInfo());
    const size_t mark = s.recorder().events().size();
    ASSERT_TRUE(s.backEnd().orderQuery().send(together));
    const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 5);
    // All five must come from this one write. If the client stopped after the first reply and
    // waited for more data, the others would stay in its buffer.
    ASSERT_EQ(raised.size(), 5u);
    EXPECT_EQ(raised[0].entry, kAccountInfo);
    // Two account infos are in the write, the first and the last; the ids 51 and 54 tell them
    // apart.
    EXPECT_EQ(raised[0].ints[0], 51);
    EXPECT_EQ(raised[1].entry, kPortfolio);
    EXPECT_EQ(raised[1].count, 1u);
    EXPECT_EQ(raised[2].entry, kDayPlacedOrders);
    expectSamples(raised[2].orders, 2, sim::sampleOrderList);
    EXPECT_EQ(raised[3].entry, kDayFilledOrders);
    EXPECT_EQ(raised[3].ints, (std::vector<int64_t>{53, 0}));
    EXPECT_EQ(raised[4].entry, kAccountInfo);
    EXPECT_EQ(raised[4].ints[0], 54);
}

TEST(TradingQuery, ServerAnswersToEveryQueryComeBackToTheirEntries)
{
    // The round trip: each request answered by the server's default reply.
    TradingSession s;
    // The flag is a value the client did not send, so finding 3 in the events shows that it was
    // taken from the server's reply.
    s.backEnd().orderQuery().setSendFlag(3);
    ASSERT_TRUE(loginEverywhere(s));
    struct Case {
        const char* name;
        std::function<int(void*)> call;
        int entry;
        int64_t tickId;
    };
    // Each request has a ticker id of its own, which the server puts in its answer. The events can
    // so be matched to their requests, as an application would do it.
    const Case cases[] = {
        {"day placed", [](void* h) { return KVEXReqDayPlacedOrder(h, 61); }, kDayPlacedOrders, 61},
        {"day filled", [](void* h) { return KVEXReqDayFilledOrder(h, 62); }, kDayFilledOrders, 62},
        {"history placed", [](void* h) { return KVEXReqHistoryPlacedOrder(h, 63, 0, 0); }, kHistoryPlacedOrders, 63},
        {"history filled", [](void* h) { return KVEXReqHistoryFilledOrder(h, 64, 0, 0); }, kHistoryFilledOrders, 64},
        {"delivery", [](void* h) { return KVEXReqDeliveryOrder(h, 65, 0, 0); }, kDeliveryOrders, 65},
        {"RQ positions", [](void* h) { return KVEXReqRQPos(h, 66); }, kRqPos, 66},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = s.recorder().events().size();
        ASSERT_EQ(c.call(s.handle()), 1);
        const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 1);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].entry, c.entry);
        EXPECT_EQ(raised[0].ints, (std::vector<int64_t>{c.tickId, 3}));
        // The server's default answers hold two elements each.
        EXPECT_EQ(raised[0].count, 2u);
    }
}

TEST(TradingQuery, UnguardedRequestsQueueWhileDownAndAreNeverSent)
{
    TradingSession s;
    // No connection yet: 41, 97 and 86 do not look at it and are queued.
    EXPECT_EQ(KVEXReqRQPos(s.handle(), 71), 1);
    EXPECT_EQ(KVEXReqSumbitOrder(s.handle(), 72), 1);
    EXPECT_EQ(KVEXRecvMessage(s.handle(), "before", "", "", ""), 1);
    ASSERT_TRUE(loginEverywhere(s));
    // The connect emptied the queue: the server hears the identify first.
    EXPECT_EQ(KVEXReqRQPos(s.handle(), 73), 1);
    // The request with 73 was queued after the three early ones, so once it has arrived any
    // survivor of those would have arrived before it.
    ASSERT_TRUE(waitForCode(s.backEnd().orderQuery(), sim::kReqRQPos, 1));
    pause(50);
    const std::vector<sim::ClientMessage> got = s.backEnd().orderQuery().requests();
    // The identify and the request with 73. If the connect had kept the queue, the three early
    // messages would make it five.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, sim::kIdentify);
    EXPECT_EQ(got[1].ints, (std::vector<int32_t>{73}));
    // Compares the raw stream too, as stray bytes need not show up as a message of their own.
    EXPECT_EQ(s.backEnd().orderQuery().received(), got[0].bytes + got[1].bytes);
}

TEST(TradingQuery, GuardedRequestsFailWhileDown)
{
    // Logged in, but the login reply names no query server: nothing connects
    // them, and a reconnect has no address to go to.
    TradingSession s;
    // The address list is copied without the two query servers. It must be set before the login,
    // because the client gets its addresses from the login reply.
    std::vector<sim::AddressInfo> list;
    for (const sim::AddressInfo& a : s.backEnd().addresses())
        if (a.id != sim::kOrderQueryServer && a.id != sim::kAccountQueryServer)
            list.push_back(a);
    s.backEnd().login().setAddresses(list);
    // Only the login itself is made here, since the query connections cannot come up with this
    // list.
    ASSERT_TRUE(s.login());
    const std::function<int(void*)> guarded[] = {
        [](void* h) { return KVEXReqPortfolio(h); },
        [](void* h) { return KVEXReqAccountState(h, 1); },
        [](void* h) { return KVEXReqProfitList(h, 1); },
        [](void* h) { return KVEXReqHistoryPlacedOrder(h, 1, 2, 3); },
        [](void* h) { return KVEXReqHistoryFilledOrder(h, 1, 2, 3); },
        [](void* h) { return KVEXReqDayPlacedOrder(h, 1); },
        [](void* h) { return KVEXReqDayFilledOrder(h, 1); },
        [](void* h) { return KVEXReqDeliveryOrder(h, 1, 2, 3); },
    };
    for (size_t i = 0; i < std::size(guarded); ++i) {
        SCOPED_TRACE("guarded request " + std::to_string(i));
        // These exports look at their connection first and return 0 when it is down, so the caller
        // knows at once that no answer will come.
        EXPECT_EQ(guarded[i](s.handle()), 0);
    }
    const std::function<int(void*)> unguarded[] = {
        [](void* h) { return KVEXReqRQPos(h, 1); },
        [](void* h) { return KVEXReqSumbitOrder(h, 1); },
        [](void* h) { return KVEXRecvMessage(h, "", "", "", ""); },
    };
    for (size_t i = 0; i < std::size(unguarded); ++i) {
        SCOPED_TRACE("unguarded request " + std::to_string(i));
        // These three do not look at the connection. Their result 1 says nothing about it, and the
        // message just stays in the queue.
        EXPECT_EQ(unguarded[i](s.handle()), 1);
    }
    pause(100);
    // The failed requests must not have opened a connection by some other way, for example with an
    // address left from the back-end's defaults.
    EXPECT_EQ(s.backEnd().orderQuery().connectionCount(), 0u);
    EXPECT_EQ(s.backEnd().accountQuery().connectionCount(), 0u);
    // The refusal is told by the return value alone; the error entry is not called for it.
    EXPECT_TRUE(s.recorder().eventsOf(kError).empty());
}

TEST(TradingQuery, TextsTooLongForOneMessageAreRefusedWhole)
{
    TradingSession s;
    // Down, nothing drains the queue: a message of exactly the queue's
    // 49,151 bytes fits, after it not even the smallest.
    const std::string fits(49151 - 8 - 4 * 4, 'm');
    // The text has 49151 - 8 - 16 = 49,127 characters: the header takes 8 bytes and the lengths of
    // the four texts 4 each, those of the empty ones included.
    EXPECT_EQ(KVEXRecvMessage(s.handle(), fits.c_str(), "", "", ""), 1);
    // A request for RQ positions is only 12 bytes, but the queue is full to the last byte.
    EXPECT_EQ(KVEXReqRQPos(s.handle(), 1), 0);
    ASSERT_TRUE(loginEverywhere(s));

    // Connected: a message one byte longer than the queue is refused and
    // leaves nothing behind, whichever of the four texts makes it too long.
    const std::string tooLong(49151 - 8 - 4 * 4 + 1, 'x');
    const std::string quarter(tooLong.size() / 4 + 1, 'y');
    // 49,128 characters make a message of 49,152 bytes. The size must be known before the first
    // byte is queued, or the header and some of the texts would be left there.
    EXPECT_EQ(KVEXRecvMessage(s.handle(), tooLong.c_str(), "", "", ""), 0);
    EXPECT_EQ(KVEXRecvMessage(s.handle(), "", "", "", tooLong.c_str()), 0);
    // Each text fits on its own, and only the sum is too long: 49,128 / 4 + 1 = 12,283 characters,
    // four times 49,132, and with the 24 other bytes 49,156, five over the limit.
    EXPECT_EQ(KVEXRecvMessage(s.handle(), quarter.c_str(), quarter.c_str(), quarter.c_str(), quarter.c_str()), 0);
    // Accepted right after the refusals, so they have not used up any room in the queue.
    EXPECT_EQ(KVEXReqSumbitOrder(s.handle(), 81), 1);
    ASSERT_TRUE(waitForCode(s.backEnd().orderQuery(), sim::kReqSumbitOrder, 1));
    pause(50);
    const std::vector<sim::ClientMessage> got = s.backEnd().orderQuery().requests();
    ASSERT_EQ(got.size(), 2u);
    // The stream must be the identify and the 12 bytes of this request, with nothing of the
    // refused messages between them.
    EXPECT_EQ(s.backEnd().orderQuery().received(), got[0].bytes + stringOf(WireBytes().i32(1).i32(97).i32(81)));
}

TEST(TradingQuery, EveryExportRefusesANullHandle)
{
    // The arguments besides the handle are ordinary ones, so that the null handle is the only
    // reason for the 0. This also covers the exports that return 1 without a connection: they do
    // look at the handle.
    EXPECT_EQ(KVEXReqPortfolio(nullptr), 0);
    EXPECT_EQ(KVEXReqAccountState(nullptr, 1), 0);
    EXPECT_EQ(KVEXReqProfitList(nullptr, 1), 0);
    EXPECT_EQ(KVEXReqHistoryPlacedOrder(nullptr, 1, 2, 3), 0);
    EXPECT_EQ(KVEXReqHistoryFilledOrder(nullptr, 1, 2, 3), 0);
    EXPECT_EQ(KVEXReqDayPlacedOrder(nullptr, 1), 0);
    EXPECT_EQ(KVEXReqDayFilledOrder(nullptr, 1), 0);
    EXPECT_EQ(KVEXReqDeliveryOrder(nullptr, 1, 2, 3), 0);
    EXPECT_EQ(KVEXReqRQPos(nullptr, 1), 0);
    EXPECT_EQ(KVEXReqSumbitOrder(nullptr, 1), 0);
    EXPECT_EQ(KVEXRecvMessage(nullptr, "", "", "", ""), 0);
}

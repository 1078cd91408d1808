// The market-data exports against the simulated back-end: the bytes of every
// request, which of the two connections carries it, the rights and
// connection refusals, and every reply reaching its own entry.
#include "tests/kvex/TradingChecks.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <thread>
#include <utility>

using namespace kvextest;

namespace {

// 用户没有该品种的交易权限 (the user has no trading right for this kind of instrument), GBK.
const char* const kNoRight = "\xd3\xc3\xbb\xa7\xc3\xbb\xd3\xd0\xb8\xc3\xc6\xb7\xd6\xd6\xb5\xc4\xbd\xbb\xd2\xd7"
                             "\xc8\xa8\xcf\xde";
// 行情服务器错误 (market-data server error), GBK.
const char* const kServerError = "\xd0\xd0\xc7\xe9\xb7\xfe\xce\xf1\xc6\xf7\xb4\xed\xce\xf3";

constexpr int kForeign = 0;  // the first market-data connection, server id 3
constexpr int kDomestic = 1; // the second, server id 5

// Any kind other than kDomestic yields the first server. The reference points into the session's
// own back-end, so it must not be used after the session is gone.
sim::MarketDataServer& serverOf(TradingSession& s, int kind)
{
    return kind == kDomestic ? s.backEnd().domesticMarketData() : s.backEnd().marketData();
}

// The market-data requests, by what they carry.
enum Op { kDepth, kLevel1, kTicks, kCancelTicks, kCancelLevel1, kCancelDepth };

const int32_t kCodeOf[] = {sim::kSubscribeMarketDepth, sim::kSubscribeLevel1Data, sim::kSubscribeMarketData,
                           sim::kCancelMarketData,     sim::kCancelLevel1Data,    sim::kCancelMarketDepth};

int call(void* h, Op op, int tickerId, const Contract& c)
{
    switch (op) {
    case kDepth: return KVEXSubscribeMarketDepth(h, tickerId, &c, 1);
    case kLevel1: return KVEXSubscibeLevel1Data(h, tickerId, &c);
    case kTicks: return KVEXSubscribeMarketData(h, tickerId, &c);
    case kCancelTicks: return KVEXCancelMarketData(h, tickerId, c.exchange);
    case kCancelLevel1: return KVEXCancelLevel1Data(h, tickerId, c.exchange);
    case kCancelDepth: return KVEXCancelMarketDepth(h, tickerId, c.exchange);
    }
    return -2;
}

// (code, ticker id) of every request a market-data server received after its identify.
std::set<std::pair<int32_t, int32_t>> subscriptionsOf(const sim::MarketDataServer& server)
{
    // The set drops both arrival order and repeats, so a request sent twice looks like one.
    // Callers therefore give every request a ticker id of its own. The identify is left out
    // because its first number is a user id, not a ticker id.
    std::set<std::pair<int32_t, int32_t>> out;
    for (const sim::ClientMessage& m : server.requests())
        if (m.code != sim::kMarketDataIdentify)
            out.insert({m.code, m.ints.at(0)});
    return out;
}

// The login reply without the two market-data servers: the rights arrive,
// the connections never come.
std::vector<sim::AddressInfo> withoutMarketData(const sim::TradingBackEnd& b)
{
    // Builds a filtered copy in the original order and leaves the back-end's own list alone. The
    // caller has to hand the result to setAddresses before logging in, since the list travels in
    // the login reply.
    std::vector<sim::AddressInfo> list;
    for (const sim::AddressInfo& a : b.addresses())
        if (a.id != sim::kMarketDataServer && a.id != sim::kDomesticMarketDataServer)
            list.push_back(a);
    return list;
}

} // namespace

TEST(TradingMarketData, EveryRequestCarriesItsExactBytes)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    // Each connection identifies itself first with the user id of the login reply.
    for (int kind : {kForeign, kDomestic}) {
        const std::vector<sim::ClientMessage> first = serverOf(s, kind).requests();
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(bytesOf(first[0].bytes), WireBytes().i32(1).i32(57).i32(1001).bytes()) << "kind " << kind;
    }

    const Contract nasdaq = makeContract(7, "AAPL", "STK", "NASDAQ", "USD", "AAPL.O");
    const Contract shfe = makeContract(8, "cu2406", "FUT", "SHFE", "CNY", "cu2406.SHFE");
    // Every text fills its field without a terminator.
    const Contract wide = makeContract(-9, "ABCDEFGHIJKLMNOP", "FUTFUTFUTFUTFUTF", "XEXCHANGEXEXCHAN",
                                       "CNYCNYCNYCNYCNYC", "0123456789abcdefghijklmnopqrstuv");
    const WireBytes wideWire = contractBytes(1, -9, "ABCDEFGHIJKLMNOP", "FUTFUTFUTFUTFUTF", "XEXCHANGEXEXCHAN",
                                             "CNYCNYCNYCNYCNYC", "0123456789abcdefghijklmnopqrstuv");
    struct Case {
        const char* name;
        std::function<int(void*)> request;
        int kind;
        WireBytes expected;
    };
    const Case cases[] = {
        {"depth", [&](void* h) { return KVEXSubscribeMarketDepth(h, 11, &nasdaq, 7); }, kForeign,
         WireBytes().i32(1).i32(5).i32(11).append(contractWire(nasdaq)).i32(7)},
        {"depth of a domestic contract, n passed as it is",
         [&](void* h) { return KVEXSubscribeMarketDepth(h, 12, &shfe, -3); }, kForeign,
         WireBytes().i32(1).i32(5).i32(12).append(contractWire(shfe)).i32(-3)},
        {"depth of full-width texts", [&](void* h) { return KVEXSubscribeMarketDepth(h, -1, &wide, 0); }, kForeign,
         WireBytes().i32(1).i32(5).i32(-1).append(wideWire).i32(0)},
        {"level 1", [&](void* h) { return KVEXSubscibeLevel1Data(h, 13, &shfe); }, kDomestic,
         WireBytes().i32(1).i32(84).i32(13).append(contractWire(shfe))},
        {"level 1 abroad", [&](void* h) { return KVEXSubscibeLevel1Data(h, 14, &nasdaq); }, kForeign,
         WireBytes().i32(1).i32(84).i32(14).append(contractWire(nasdaq))},
        {"ticks", [&](void* h) { return KVEXSubscribeMarketData(h, 15, &shfe); }, kDomestic,
         WireBytes().i32(1).i32(6).i32(15).append(contractWire(shfe))},
        {"ticks of full-width texts", [&](void* h) { return KVEXSubscribeMarketData(h, 16, &wide); }, kForeign,
         WireBytes().i32(1).i32(6).i32(16).append(wideWire)},
        {"cancel ticks", [](void* h) { return KVEXCancelMarketData(h, 17, "DCE"); }, kDomestic,
         WireBytes().i32(1).i32(24).i32(17)},
        {"cancel level 1", [](void* h) { return KVEXCancelLevel1Data(h, INT_MIN, "CFFEX"); }, kDomestic,
         WireBytes().i32(1).i32(85).i32(INT_MIN)},
        {"cancel depth", [](void* h) { return KVEXCancelMarketDepth(h, 18, "NASDAQ"); }, kForeign,
         WireBytes().i32(1).i32(23).i32(18)},
        {"cancel depth at home", [](void* h) { return KVEXCancelMarketDepth(h, INT_MAX, "CZCE"); }, kForeign,
         WireBytes().i32(1).i32(23).i32(INT_MAX)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::MarketDataServer& server = serverOf(s, c.kind);
        const size_t before = server.requests().size();
        ASSERT_EQ(c.request(s.handle()), 1);
        ASSERT_TRUE(server.waitForRequests(before + 1));
        EXPECT_EQ(bytesOf(server.requests().back().bytes), c.expected.bytes());
    }
}

TEST(TradingMarketData, FourExchangesGoToTheSecondConnectionAndDepthNever)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    struct Route {
        std::string exchange;
        int kind;
    };
    const Route routes[] = {
        {"SHFE", kDomestic},
        {"CZCE", kDomestic},
        {"DCE", kDomestic},
        {"CFFEX", kDomestic},
        {std::string("SHFE\0XY", 7), kDomestic}, // the text ends at its NUL
        {"shfe", kForeign},
        {"Dce", kForeign},
        {"DCE ", kForeign},
        {" DCE", kForeign},
        {"CFFE", kForeign},
        {"CFFEXX", kForeign},
        {"SHFEX", kForeign},
        {"", kForeign},
        {"NYSE", kForeign},
        {"SHFESHFESHFESHFE", kForeign},     // fills the field
        {"SHFESHFESHFESHFESHFE", kForeign}, // longer than the field
    };
    std::set<std::pair<int32_t, int32_t>> expected[2];
    int32_t tickerId = 1000;
    for (const Route& r : routes) {
        SCOPED_TRACE("exchange \"" + r.exchange + "\"");
        Contract c = makeContract(3, "sym", "FUT", r.exchange);
        for (Op op : {kLevel1, kTicks, kCancelTicks, kCancelLevel1, kCancelDepth, kDepth}) {
            ++tickerId;
            const char* const text = r.exchange.c_str();
            int result = 0;
            switch (op) {
            case kCancelTicks: result = KVEXCancelMarketData(s.handle(), tickerId, text); break;
            case kCancelLevel1: result = KVEXCancelLevel1Data(s.handle(), tickerId, text); break;
            case kCancelDepth: result = KVEXCancelMarketDepth(s.handle(), tickerId, text); break;
            default: result = call(s.handle(), op, tickerId, c); break;
            }
            EXPECT_EQ(result, 1);
            // Depth, and so its cancel, only ever on the first connection.
            expected[op == kDepth || op == kCancelDepth ? kForeign : r.kind].insert({kCodeOf[op], tickerId});
        }
    }
    // A cancel without an exchange text is routed as the empty text.
    for (Op op : {kCancelTicks, kCancelLevel1, kCancelDepth}) {
        ++tickerId;
        const int result = op == kCancelTicks    ? KVEXCancelMarketData(s.handle(), tickerId, nullptr)
                           : op == kCancelLevel1 ? KVEXCancelLevel1Data(s.handle(), tickerId, nullptr)
                                                 : KVEXCancelMarketDepth(s.handle(), tickerId, nullptr);
        EXPECT_EQ(result, 1);
        expected[kForeign].insert({kCodeOf[op], tickerId});
    }
    for (int kind : {kForeign, kDomestic}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        sim::MarketDataServer& server = serverOf(s, kind);
        EXPECT_TRUE(server.waitForRequests(expected[kind].size() + 1));
        pause(50);
        EXPECT_EQ(subscriptionsOf(server), expected[kind]);
    }
}

// Depth for a contract of each of the four exchanges is subscribed on the
// first connection; its cancel, named with that exchange, goes there too,
// and the second connection, which holds no depth, hears of neither.
TEST(TradingMarketData, DepthCancelGoesToTheConnectionThatHoldsTheSubscription)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    sim::MarketDataServer& first = s.backEnd().marketData();
    sim::MarketDataServer& second = s.backEnd().domesticMarketData();
    const char* const exchanges[] = {"SHFE", "CZCE", "DCE", "CFFEX"};
    int32_t tickerId = 700;
    for (const char* exchange : exchanges) {
        SCOPED_TRACE(exchange);
        ++tickerId;
        const Contract c = makeContract(9, "sym", "FUT", exchange);
        ASSERT_EQ(KVEXSubscribeMarketDepth(s.handle(), tickerId, &c, 1), 1);
        ASSERT_TRUE(s.recorder().waitFor(kMarketDepth, static_cast<size_t>(tickerId - 700)));
        EXPECT_EQ(s.recorder().eventsOf(kMarketDepth).back().ints[0], tickerId);
        const size_t before = first.requests().size();
        EXPECT_EQ(KVEXCancelMarketDepth(s.handle(), tickerId, exchange), 1);
        ASSERT_TRUE(first.waitForRequests(before + 1)) << "the cancel never reached the subscribing connection";
        EXPECT_EQ(first.requests().back().code, sim::kCancelMarketDepth);
        EXPECT_EQ(first.requests().back().ints.at(0), tickerId);
    }
    pause(100);
    EXPECT_TRUE(subscriptionsOf(second).empty()) << "the second connection was sent depth requests";
}

TEST(TradingMarketData, RightsAreCheckedBeforeTheConnectionAndOnlyDepthReports10009)
{
    constexpr int kNone = 0;
    struct Row {
        Op op;
        const char* secType;
        int result;
        int errorCode; // kNone: no error at all
    };
    struct Setup {
        const char* name;
        bool login;
        std::vector<int32_t> rights;
        bool marketDataNamed;
        std::vector<Row> rows;
    };
    const Setup setups[] = {
        {"before any login: no rights, no connection",
         false,
         {},
         true,
         {{kDepth, "FUT", 0, 10004},
          {kDepth, "STK", 0, 10004},
          {kLevel1, "FUT", 0, 10004},
          {kTicks, "FUT", 0, kNone},
          {kCancelTicks, "FUT", 0, kNone},
          {kCancelLevel1, "FUT", 0, kNone},
          {kCancelDepth, "FUT", 0, kNone}}},
        {"stocks only",
         true,
         {sim::kAuthStock},
         true,
         {{kDepth, "FUT", 0, 10004},
          {kLevel1, "FUT", 0, 10004},
          {kDepth, "STK", 1, kNone},
          {kLevel1, "STK", 1, kNone},
          {kDepth, "OPT", 1, kNone},
          {kTicks, "FUT", 1, kNone}}},
        {"futures only",
         true,
         {sim::kAuthFutures},
         true,
         {{kDepth, "STK", 0, 10004},
          {kLevel1, "STK", 0, 10004},
          {kDepth, "FUT", 1, kNone},
          {kLevel1, "FUT", 1, kNone},
          {kTicks, "STK", 1, kNone}}},
        {"stocks and futures",
         true,
         {sim::kAuthStock, sim::kAuthFutures},
         true,
         {{kDepth, "FUT", 1, kNone},
          {kDepth, "STK", 1, kNone},
          {kLevel1, "FUT", 1, kNone},
          {kLevel1, "STK", 1, kNone}}},
        {"an empty rights list",
         true,
         {},
         true,
         {{kDepth, "STK", 0, 10004}, {kLevel1, "FUT", 0, 10004}, {kTicks, "FUT", 1, kNone}}},
        {"rights allow, no market-data connection",
         true,
         {sim::kAuthStock, sim::kAuthFutures},
         false,
         {{kDepth, "FUT", 0, 10009},
          {kLevel1, "FUT", 0, kNone},
          {kTicks, "FUT", 0, kNone},
          {kCancelTicks, "FUT", 0, kNone},
          {kCancelLevel1, "FUT", 0, kNone},
          {kCancelDepth, "FUT", 0, kNone}}},
        {"rights refuse, no market-data connection",
         true,
         {sim::kAuthStock},
         false,
         {{kDepth, "FUT", 0, 10004}, {kLevel1, "FUT", 0, 10004}, {kDepth, "STK", 0, 10009}}},
    };
    for (const Setup& setup : setups) {
        SCOPED_TRACE(setup.name);
        TradingSession s;
        s.backEnd().login().setAuthorities(setup.rights);
        if (!setup.marketDataNamed)
            s.backEnd().login().setAddresses(withoutMarketData(s.backEnd()));
        if (setup.login) {
            ASSERT_TRUE(s.login());
        }
        if (setup.login && setup.marketDataNamed) {
            ASSERT_TRUE(s.backEnd().marketData().waitForRequests(1) &&
                        s.backEnd().domesticMarketData().waitForRequests(1));
        }
        std::set<int32_t> sent;
        std::set<int32_t> refused;
        int32_t tickerId = 500;
        for (const Row& row : setup.rows) {
            ++tickerId;
            SCOPED_TRACE("op " + std::to_string(row.op) + " " + row.secType);
            const Contract c = makeContract(4, "x", row.secType, "SHFE");
            const size_t mark = s.recorder().events().size();
            EXPECT_EQ(call(s.handle(), row.op, tickerId, c), row.result);
            // A refusal reaches the error entry on this thread, before the request returns.
            std::vector<TradeEvent> raised;
            for (TradeEvent& e : eventsSince(s.recorder(), mark))
                if (e.entry == kError)
                    raised.push_back(std::move(e));
            if (row.errorCode == kNone) {
                EXPECT_TRUE(raised.empty());
            } else {
                ASSERT_EQ(raised.size(), 1u);
                EXPECT_EQ(raised[0].entry, kError);
                EXPECT_EQ(raised[0].ints, (std::vector<int64_t>{tickerId, row.errorCode}));
                EXPECT_EQ(raised[0].texts[0], row.errorCode == 10004 ? kNoRight : "checkConnections failed");
                EXPECT_EQ(raised[0].thread, std::this_thread::get_id());
            }
            (row.result == 1 ? sent : refused).insert(tickerId);
        }
        std::set<int32_t> arrived;
        waitFor([&] {
            arrived.clear();
            for (int kind : {kForeign, kDomestic})
                for (const auto& request : subscriptionsOf(serverOf(s, kind)))
                    arrived.insert(request.second);
            return arrived.size() >= sent.size();
        });
        pause(50);
        EXPECT_EQ(arrived, sent);
    }
}

TEST(TradingMarketData, NullArgumentsAreRefusedAndDepthPrintsItsMarks)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    const Contract c = makeContract(4, "cu", "FUT", "SHFE");
    // Only the depth calls are captured, so output of the other exports cannot enter the counts.
    // The marks are counted over all five calls together, of which three are refused with -1 and
    // two go out with 1.
    testing::internal::CaptureStdout();
    EXPECT_EQ(KVEXSubscribeMarketDepth(nullptr, 1, &c, 1), -1);
    EXPECT_EQ(KVEXSubscribeMarketDepth(s.handle(), 2, nullptr, 1), -1);
    EXPECT_EQ(KVEXSubscribeMarketDepth(nullptr, 3, nullptr, 1), -1);
    EXPECT_EQ(KVEXSubscribeMarketDepth(s.handle(), 4, &c, 1), 1);
    EXPECT_EQ(KVEXSubscribeMarketDepth(s.handle(), 5, &c, 1), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOf(out, "AAAA\n"), 3u);
    EXPECT_EQ(countOf(out, "lianjiecg111\n"), 2u);

    // A missing handle or contract gives 0 here, where the depth subscription gives -1. Callers
    // that tell a bad argument from an ordinary refusal can do so for depth only.
    EXPECT_EQ(KVEXSubscibeLevel1Data(s.handle(), 6, nullptr), 0);
    EXPECT_EQ(KVEXSubscribeMarketData(s.handle(), 7, nullptr), 0);
    EXPECT_EQ(KVEXSubscibeLevel1Data(nullptr, 8, &c), 0);
    EXPECT_EQ(KVEXSubscribeMarketData(nullptr, 9, &c), 0);
    EXPECT_EQ(KVEXCancelMarketData(nullptr, 10, "SHFE"), 0);
    EXPECT_EQ(KVEXCancelLevel1Data(nullptr, 11, "SHFE"), 0);
    EXPECT_EQ(KVEXCancelMarketDepth(nullptr, 12, "SHFE"), 0);

    // Only the two depth subscriptions with a handle and a contract went out.
    ASSERT_TRUE(s.backEnd().marketData().waitForRequests(3));
    // The three messages waited for are the identify and depth requests 4 and 5. The pause gives
    // any further request time to arrive. The contract names SHFE, so a level 1 or tick request
    // let through by mistake would appear on the second connection, which must stay empty.
    pause(50);
    const auto foreign = subscriptionsOf(s.backEnd().marketData());
    const auto domestic = subscriptionsOf(s.backEnd().domesticMarketData());
    EXPECT_EQ(foreign, (std::set<std::pair<int32_t, int32_t>>{{sim::kSubscribeMarketDepth, 4},
                                                              {sim::kSubscribeMarketDepth, 5}}));
    EXPECT_TRUE(domestic.empty());
}

TEST(TradingMarketData, TheRightsCountIsPrintedOnceByEachConnection)
{
    struct Case {
        std::vector<int32_t> rights;
        const char* line;
    };
    // The number printed is the length of the list as received: {0, 1, 1, 7} gives 4, so repeated
    // and unfamiliar entries count too, and an empty list still prints its line.
    const Case cases[] = {{{sim::kAuthStock, sim::kAuthFutures}, "auth=2\n"},
                          {{}, "auth=0\n"},
                          {{sim::kAuthFutures}, "auth=1\n"},
                          {{0, 1, 1, 7}, "auth=4\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TradingSession s;
        s.backEnd().login().setAuthorities(c.rights);
        // Capturing starts before the login because the lines are printed while it runs. The
        // login's result is checked only after the capture has ended; stopping the test earlier
        // would leave standard output redirected for the tests that follow.
        testing::internal::CaptureStdout();
        const bool loggedIn = s.login();
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loggedIn);
        // Two lines, one from each market-data connection. The second count, without the number,
        // rules out additional lines that carry a different count.
        EXPECT_EQ(countOf(out, c.line), 2u);
        EXPECT_EQ(countOf(out, "auth="), 2u);
    }
}

TEST(TradingMarketData, EveryReplyReachesItsOwnEntryOnEitherConnection)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    const sim::Contract contract = sim::sampleContract(4);
    sim::DepthRow row;
    row.marketMaker = "MM9";
    row.side = 1;
    row.price = 12.5;
    row.size = 300;
    row.checksum = -4;
    // A copy that differs only in the market maker, so the empty text is the one thing the second
    // depth case changes.
    sim::DepthRow noMaker = row;
    noMaker.marketMaker = "";
    const auto tick = [](double price, int32_t time, int32_t volume) {
        sim::Tick t;
        t.price = price;
        t.time = time;
        t.volume = volume;
        return t;
    };
    const std::vector<sim::Level1Value> values = samplesOf(2, sim::sampleLevel1Value);

    // The bytes to send, the one entry they must reach and a check of what that entry was given.
    // Checks that capture do so by reference, so the samples above must stay alive while the table
    // is used.
    struct Case {
        const char* name;
        std::string bytes;
        int entry;
        std::function<void(const TradeEvent&)> check;
    };
    // Integers and prices are recorded in separate lists, each in argument order: depth reply 31
    // gives {31, 1, 300, -4} for id, side, size and checksum, with 12.5 among the doubles. The
    // times -1, INT_MAX and INT_MIN must come through unchanged, so none of them may be treated as
    // a special value. A level 1 reply without values still calls its entry, with a count of 0.
    const Case cases[] = {
        {"error 56", sim::marketDataErrorReply(77, 321, kServerError), kError,
         [](const TradeEvent& e) {
             EXPECT_EQ(e.ints, (std::vector<int64_t>{77, 321}));
             EXPECT_EQ(e.texts[0], kServerError);
         }},
        {"market depth 12", sim::marketDepthReply(31, contract, row), kMarketDepth,
         [&](const TradeEvent& e) {
             EXPECT_EQ(e.ints, (std::vector<int64_t>{31, 1, 300, -4}));
             EXPECT_EQ(e.doubles, (std::vector<double>{12.5}));
             EXPECT_EQ(e.texts[0], "MM9");
             expectSame(e.contract, contract);
         }},
        {"market depth without a market maker", sim::marketDepthReply(32, contract, noMaker), kMarketDepth,
         [](const TradeEvent& e) { EXPECT_EQ(e.texts[0], ""); }},
        {"market data 19", sim::marketDataReply(41, contract, tick(10.75, 93000, 12)), kMarketData,
         [&](const TradeEvent& e) {
             EXPECT_EQ(e.ints, (std::vector<int64_t>{41, 93000, 12}));
             EXPECT_EQ(e.doubles, (std::vector<double>{10.75}));
             expectSame(e.contract, contract);
         }},
        {"market data at time -1", sim::marketDataReply(42, contract, tick(1, -1, 0)), kMarketData,
         [](const TradeEvent& e) { EXPECT_EQ(e.ints[1], int64_t{-1}); }},
        {"market data at the largest time", sim::marketDataReply(43, contract, tick(1, INT_MAX, 0)), kMarketData,
         [](const TradeEvent& e) { EXPECT_EQ(e.ints[1], int64_t{INT_MAX}); }},
        {"market data at the smallest time", sim::marketDataReply(44, contract, tick(1, INT_MIN, 0)), kMarketData,
         [](const TradeEvent& e) { EXPECT_EQ(e.ints[1], int64_t{INT_MIN}); }},
        {"level 1 of two values", sim::level1DataReply(51, contract, values), kLevel1Data,
         [&](const TradeEvent& e) {
             EXPECT_EQ(e.ints, (std::vector<int64_t>{51}));
             expectSame(e.contract, contract);
             EXPECT_EQ(e.count, 2u);
             expectSamples(e.level1, 2, sim::sampleLevel1Value);
         }},
        {"level 1 of no values", sim::level1DataReply(52, contract, {}), kLevel1Data,
         [](const TradeEvent& e) {
             EXPECT_EQ(e.ints, (std::vector<int64_t>{52}));
             EXPECT_EQ(e.count, 0u);
         }},
    };
    // Every reply is sent over both connections, including those whose contract would be routed to
    // just one of them: routing governs requests, and either connection has to understand all
    // replies.
    for (const Case& c : cases) {
        for (int kind : {kForeign, kDomestic}) {
            SCOPED_TRACE(std::string(c.name) + " on kind " + std::to_string(kind));
            const size_t mark = s.recorder().events().size();
            ASSERT_TRUE(serverOf(s, kind).send(c.bytes));
            // Exactly one event is required, so a reply that reaches a second entry as well fails
            // here, before its contents are looked at.
            const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 1);
            ASSERT_EQ(raised.size(), 1u);
            EXPECT_EQ(raised[0].entry, c.entry);
            c.check(raised[0]);
        }
    }
}

TEST(TradingMarketData, RepliesInPiecesCallOnceAndRepliesTogetherAllCall)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    const sim::Contract contract = sim::sampleContract(1);
    const std::string level1 = sim::level1DataReply(61, contract, samplesOf(3, sim::sampleLevel1Value));
    const std::string depth = sim::marketDepthReply(62, contract, sim::sampleDepthRow(5));
    const std::string tick = sim::marketDataReply(63, contract, sim::sampleTick(2));

    // Byte by byte, then in pieces of three.
    size_t mark = s.recorder().events().size();
    // A reply that arrives in single bytes must be held until it is complete and then raise one
    // event. An event raised from a partial message would make the count exceed one or spoil the
    // three values compared below.
    ASSERT_TRUE(s.backEnd().domesticMarketData().sendPieces(level1, cutsEvery(level1.size(), 1), 1));
    std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].entry, kLevel1Data);
    expectSamples(raised[0].level1, 3, sim::sampleLevel1Value);

    // The mark is taken anew, so the level 1 event from the first part is not counted again.
    mark = s.recorder().events().size();
    ASSERT_TRUE(s.backEnd().marketData().sendPieces(depth, cutsEvery(depth.size(), 3), 2));
    raised = settleSince(s.recorder(), mark, 1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].entry, kMarketDepth);
    EXPECT_EQ(raised[0].texts[0], "MM5");
    EXPECT_EQ(raised[0].ints, (std::vector<int64_t>{62, 1, 15, 5}));

    // Three replies in one write, the last one cut short until more comes.
    mark = s.recorder().events().size();
    ASSERT_TRUE(s.backEnd().marketData().send(tick + level1 + depth.substr(0, depth.size() - 1)));
    // Only the two complete replies may raise events, in the order they were written; the depth
    // reply lacks its last byte. The mark stays where it is from here on, so the final byte brings
    // the total to three and the depth event is found at index 2.
    raised = settleSince(s.recorder(), mark, 2);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].entry, kMarketData);
    EXPECT_EQ(raised[0].ints, (std::vector<int64_t>{63, 1002, 102}));
    EXPECT_EQ(raised[1].entry, kLevel1Data);
    ASSERT_TRUE(s.backEnd().marketData().send(depth.substr(depth.size() - 1)));
    raised = settleSince(s.recorder(), mark, 3);
    ASSERT_EQ(raised.size(), 3u);
    EXPECT_EQ(raised[2].entry, kMarketDepth);
    EXPECT_EQ(raised[2].ints[0], 62);
}

// Ticks of contracts whose texts differ in length, many times the receive
// queue's size in one stream: the ring wraps inside every part of a tick in
// turn, and each still reaches the entry whole, once, in order.
TEST(TradingMarketData, ATickStreamManyQueuesLongReachesTheEntryWholeAndInOrder)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    constexpr int kTicks = 4000;
    std::string stream;
    for (int i = 0; i < kTicks; ++i)
        stream += sim::marketDataReply(i, sim::sampleContract(i % 37), sim::sampleTick(i));
    ASSERT_GT(stream.size(), 4u * 49152u);
    const size_t mark = s.recorder().events().size();
    ASSERT_TRUE(s.backEnd().domesticMarketData().send(stream));
    const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, kTicks);
    ASSERT_EQ(raised.size(), static_cast<size_t>(kTicks));
    for (int i = 0; i < kTicks; ++i) {
        SCOPED_TRACE(i);
        const TradeEvent& e = raised[static_cast<size_t>(i)];
        const sim::Contract c = sim::sampleContract(i % 37);
        const sim::Tick t = sim::sampleTick(i);
        ASSERT_EQ(e.entry, kMarketData);
        ASSERT_EQ(e.ints, (std::vector<int64_t>{i, t.time, t.volume}));
        ASSERT_EQ(e.doubles, std::vector<double>{t.price});
        ASSERT_EQ(e.contract.contractId, c.contractId);
        ASSERT_TRUE(fieldHolds(e.contract.symbol, c.symbol));
        ASSERT_TRUE(fieldHolds(e.contract.localSymbol, c.localSymbol));
        ASSERT_TRUE(fieldHolds(e.contract.exchange, c.exchange));
    }
}

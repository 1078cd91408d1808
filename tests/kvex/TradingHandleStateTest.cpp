// The exports again, built into the test beside the modules they call, so
// that the test can look at what no callback shows: the symbol module's send
// queue, each module's registrations, and what a destroyed handle leaves of
// threads, descriptors and connections.
#include "framework/base/ConnectionList.h"
#include "framework/base/RingQueue.h"
#include "kvex/KVEXHandle.h"
#include "kvex/modules/KVEXDataMarket.h"
#include "kvex/modules/KVEXQuery.h"
#include "kvex/modules/KVEXSymbol.h"
#include "kvex/modules/KVEXUpdate.h"
#include "tests/kvex/TradingChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

using namespace kvextest;

namespace {

KVEXHandle& inside(void* handle)
{
    return *static_cast<KVEXHandle*>(handle);
}

// Everything a queue holds, left in it.
std::vector<uint8_t> queued(RingQueue& queue)
{
    RingQueueTransaction look(queue); // rolled back: nothing is taken
    const RingQueue::Pieces p = queue.stored(queue.usedBytes());
    std::vector<uint8_t> out(p.first, p.first + p.firstLen);
    out.insert(out.end(), p.second, p.second + p.secondLen);
    return out;
}

template <class Module>
int registrations(Module& module)
{
    return module.engine().connections()->size();
}

// Entries of a /proc directory of this process; 0 where there is none. A
// system whose paths begin with a drive has no /proc of its own: one seen
// through a drive is the emulator's, with descriptors of its own making.
size_t entriesOf(const char* dir)
{
    std::error_code ec;
    const std::filesystem::path path(dir);
    if (std::filesystem::current_path(ec).has_root_name() || !std::filesystem::is_directory(path, ec))
        return 0;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(path, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

// A server for the symbol module, which no login reply names: any server
// that takes its connection will do, the module sends nothing.
using SymbolServer = sim::JavaNewsServer;

// A handle with every one of its eleven connections open.
bool connectAll(TradingSession& s, SymbolServer& symbols)
{
    return loginEverywhere(s) && KVEXConnectUpdate(s.handle(), "127.0.0.1", s.backEnd().update().port(), "all") == 1 &&
           s.backEnd().update().waitForRequests(1) &&
           inside(s.handle()).symbolModule->connect("127.0.0.1", symbols.port()) && symbols.waitForConnections(1);
}

} // namespace

TEST(TradingSymbolQueue, QueriesStayQueuedUntilTheQueueIsFullAndAreNeverSent)
{
    TradingSession s;
    RingQueue& queue = *inside(s.handle()).symbolModule->socket()->sendQueue();
    ASSERT_EQ(KVEXReqSymbolQuery(s.handle(), 77), 1);
    EXPECT_EQ(queued(queue), WireBytes().i32(1).i32(66).i32(77).bytes());

    WireBytes expected;
    expected.i32(1).i32(66).i32(77);
    for (int32_t n = 2; n <= 4095; ++n) {
        ASSERT_EQ(KVEXReqSymbolQuery(s.handle(), n), 1) << "query " << n;
        expected.i32(1).i32(66).i32(n);
    }
    EXPECT_EQ(KVEXReqSymbolQuery(s.handle(), 4096), 0);
    EXPECT_EQ(KVEXReqSymbolQuery(s.handle(), 4097), 0);
    EXPECT_EQ(queue.freeBytes(), 11);
    EXPECT_EQ(queued(queue), expected.bytes());

    // Logging in, out and in again connects everything but this module.
    ASSERT_TRUE(loginEverywhere(s));
    KVEXDisconnect(s.handle());
    ASSERT_TRUE(s.backEnd().login().waitForPeerClosed());
    ASSERT_TRUE(s.login());
    EXPECT_EQ(KVEXReqSymbolQuery(s.handle(), 4098), 0);
    EXPECT_EQ(registrations(*inside(s.handle()).symbolModule), 0);
    EXPECT_FALSE(inside(s.handle()).symbolModule->socket()->isValid());
    EXPECT_EQ(queued(queue), expected.bytes());
}

TEST(TradingSymbolQueue, OnceSomethingConnectsTheModuleItsRepliesReachTheirEntries)
{
    // 声明 (statement), GBK.
    const char* const kStatementText = "\xc9\xf9\xc3\xf7";
    TradingSession s;
    SymbolServer symbols;
    ASSERT_TRUE(symbols.start());
    ASSERT_TRUE(inside(s.handle()).symbolModule->connect("127.0.0.1", symbols.port()));
    ASSERT_TRUE(symbols.waitForConnections(1));
    struct Case {
        const char* name;
        std::string bytes;
        int entry;
        std::function<void(const TradeEvent&)> check;
    };
    const Case cases[] = {
        {"symbol list", sim::symbolListReply(samplesOf(3, sim::sampleSymbol), 1), kSymbolList,
         [](const TradeEvent& e) {
             EXPECT_EQ(e.ints, (std::vector<int64_t>{1}));
             expectSamples(e.symbols, 3, sim::sampleSymbol);
         }},
        {"empty symbol list", sim::symbolListReply({}, 0), kSymbolList,
         [](const TradeEvent& e) {
             EXPECT_EQ(e.ints, (std::vector<int64_t>{0}));
             EXPECT_EQ(e.count, 0u);
         }},
        {"last statement", sim::statementReply("en", kStatementText, "T", 1), kStatement,
         [&](const TradeEvent& e) {
             EXPECT_EQ(e.texts, (std::vector<std::string>{"en", kStatementText, "T"}));
             EXPECT_EQ(e.ints, (std::vector<int64_t>{1}));
         }},
        {"statement with last 2", sim::statementReply("", "", "", 2), kStatement,
         [](const TradeEvent& e) { EXPECT_EQ(e.ints, (std::vector<int64_t>{1})); }},
        {"statement with last -1", sim::statementReply("a", "b", "c", -1), kStatement,
         [](const TradeEvent& e) { EXPECT_EQ(e.ints, (std::vector<int64_t>{1})); }},
        {"statement not last", sim::statementReply("a", "b", "c", 0), kStatement,
         [](const TradeEvent& e) { EXPECT_EQ(e.ints, (std::vector<int64_t>{0})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = s.recorder().events().size();
        ASSERT_TRUE(symbols.send(c.bytes));
        const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 1);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].entry, c.entry);
        c.check(raised[0]);
    }
}

TEST(TradingRegistrations, AModuleConnectedAgainIsRegisteredOnceAndStaysConnected)
{
    TradingSession s;
    sim::UpdateServer& update = s.backEnd().update();
    update.setRequestHandler([&](const sim::ClientMessage&, int connection) {
        update.send(sim::updateVersionReply("v" + std::to_string(connection)), connection);
        return true;
    });
    KVEXUpdate& updateModule = *inside(s.handle()).updateModule;
    // Again at once, and again right after a disconnect, before the poll loop
    // can have seen the close.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(KVEXConnectUpdate(s.handle(), "127.0.0.1", update.port(), "u"), 1);
    for (int i = 0; i < 5; ++i) {
        KVEXDisconnect(s.handle());
        ASSERT_EQ(KVEXConnectUpdate(s.handle(), "127.0.0.1", update.port(), "u"), 1);
    }
    ASSERT_TRUE(update.waitForConnections(8));
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(update.waitForPeerClosed(i)) << "connection " << i;
    pause(200);
    EXPECT_EQ(registrations(updateModule), 1);
    EXPECT_FALSE(update.peerClosed(7));
    const size_t mark = s.recorder().events().size();
    ASSERT_TRUE(update.send(sim::updateVersionReply("newest"), 7));
    const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].texts, (std::vector<std::string>{"newest"}));

    // A second login reply connects every named module again while its old
    // connection is still registered.
    ASSERT_TRUE(loginEverywhere(s));
    ASSERT_EQ(KVEXLoginServer(s.handle(), "user", "secret", "mac", 7, "net"), 1);
    ASSERT_TRUE(s.recorder().waitFor(kLoginResult, 2));
    ASSERT_TRUE(s.backEnd().orderQuery().waitForConnections(2));
    ASSERT_TRUE(s.backEnd().orderQuery().waitForPeerClosed(0));
    ASSERT_TRUE(s.backEnd().marketData().waitForPeerClosed(0));
    pause(200);
    KVEXHandle& h = inside(s.handle());
    EXPECT_EQ(registrations(*h.orderQueryModule), 1);
    EXPECT_EQ(registrations(*h.accountQueryModule), 1);
    EXPECT_EQ(registrations(*h.dataMarketModule), 1);
    EXPECT_EQ(registrations(*h.domesticDataMarketModule), 1);
    // The old connection's end did not take the new one's connected state.
    EXPECT_TRUE(h.orderQueryModule->isConnected());
    EXPECT_TRUE(h.dataMarketModule->isConnected());
    ASSERT_EQ(KVEXReqDayPlacedOrder(s.handle(), 91), 1);
    ASSERT_TRUE(s.recorder().waitFor(kDayPlacedOrders, 1));
    EXPECT_EQ(requestsOf(s.backEnd().orderQuery(), sim::kReqDayPlacedOrder).size(), 1u);
    EXPECT_EQ(s.recorder().count(kDisconnected), 0u);
}

TEST(TradingTeardown, DestroyClosesAllElevenConnectionsAndNothingIsCalledAfterIt)
{
    TradingSession s;
    SymbolServer symbols;
    ASSERT_TRUE(symbols.start());
    ASSERT_TRUE(connectAll(s, symbols));
    sim::TradingBackEnd& b = s.backEnd();
    sim::SimServer* const servers[] = {&b.login(),      &b.trade(),        &b.marketData(), &b.domesticMarketData(),
                                       &b.orderQuery(), &b.accountQuery(), &b.risk(),       &b.news(),
                                       &b.javaNews(),   &b.update(),       &symbols};

    // Replies keep coming on several connections while the handle goes.
    std::atomic<bool> pushing{true};
    std::thread pusher([&] {
        const std::string tick = sim::marketDataReply(1, sim::sampleContract(0), sim::sampleTick(0));
        const std::string news = sim::newsReply(sim::sampleNews(0));
        while (pushing) {
            b.marketData().send(tick);
            b.domesticMarketData().send(tick);
            b.news().send(news);
            b.javaNews().send(sim::newsFromJavaReply("j"));
            b.risk().send(sim::riskParamReply(1, 1));
            pause(1);
        }
    });
    ASSERT_TRUE(s.recorder().waitFor(kMarketData, 10));
    KVEXDestory(s.release());
    const size_t atReturn = s.recorder().events().size();
    for (sim::SimServer* server : servers)
        EXPECT_TRUE(server->waitForPeerClosed()) << server->name();
    pause(200);
    pushing = false;
    pusher.join();
    EXPECT_EQ(s.recorder().events().size(), atReturn);
    EXPECT_EQ(s.recorder().count(kDisconnected), 0u);
}

TEST(TradingTeardown, CreatingAndDestroyingOverAndOverLeaksNoThreadAndNoDescriptor)
{
    const auto round = [](int i) {
        TradingSession s;
        SymbolServer symbols;
        ASSERT_TRUE(symbols.start());
        ASSERT_TRUE(connectAll(s, symbols));
        const Contract c = makeContract(1, "cu", "FUT", "SHFE");
        EXPECT_EQ(KVEXSubscribeMarketData(s.handle(), i, &c), 1);
        EXPECT_EQ(KVEXReqPortfolio(s.handle()), 1);
        EXPECT_EQ(KVEXReqNewsFromJava(s.handle(), "n"), 1);
        // Every other round the handle goes while replies are on their way.
        if (i % 2 == 0) {
            ASSERT_TRUE(s.recorder().waitFor(kNewsFromJava, 1));
        }
        s.destroy();
    };
    round(0); // the process-wide engine and the log are made by the first handle
    const size_t threads = entriesOf("/proc/self/task");
    const size_t descriptors = entriesOf("/proc/self/fd");
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        round(i);
    }
    if (threads != 0) {
        EXPECT_TRUE(waitFor([&] { return entriesOf("/proc/self/task") <= threads; }))
            << entriesOf("/proc/self/task") << " threads, " << threads << " before";
    }
    if (descriptors != 0) {
        EXPECT_TRUE(waitFor([&] { return entriesOf("/proc/self/fd") <= descriptors; }))
            << entriesOf("/proc/self/fd") << " descriptors, " << descriptors << " before";
    }
}

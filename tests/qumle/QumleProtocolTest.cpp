// The eleven exports against the simulated historical-data server over
// loopback: what the caller sees through the callbacks, what goes on the wire.
#include "qumle/qumle.h"

#include "tests/qumle/Recorder.h"
#include "tests/qumle/TestSupport.h"
#include "sim/HistoricalServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace qumletest;
using sim::ByteWriter;
using sim::HistoricalServer;

namespace {

const Contract kContract = makeContract(7, "IF2406", "FUT", "CFFEX", "CNY");

// A fresh handle and recorder for each test. The recorder is bound as the handle's user data, so
// it has to outlive the handle; TearDown destroys the handle while the recorder member still
// exists.
class QumleProtocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_handle = QUMLECreate();
        ASSERT_NE(m_handle, nullptr);
        QUMLEBindUserData(m_handle, &m_recorder);
        QUMLESetCallback(m_handle, &Recorder::table());
    }
    // A null m_handle means the test has destroyed the handle itself or left that to a callback.
    // The handle goes before the servers, so their closing connections are not reported to it.
    void TearDown() override
    {
        if (m_handle != nullptr)
            QUMLEDestory(m_handle);
        m_servers.clear();
    }

    // With greet false the test sends the greeting itself. Each server sits behind a unique_ptr,
    // so a returned reference stays valid when a later call makes the vector grow.
    HistoricalServer& startServer(bool greet = true)
    {
        HistoricalServer::Options options;
        options.greet = greet;
        m_servers.push_back(std::make_unique<HistoricalServer>(options));
        EXPECT_TRUE(m_servers.back()->start());
        return *m_servers.back();
    }
    HistoricalServer& server(size_t i = 0) { return *m_servers.at(i); }

    // Connects to a greeting server and waits for the connected callback.
    void connectAndGreet(HistoricalServer& s)
    {
        // Counted before connecting, so a greeting that arrives before the wait begins is not
        // missed and the helper works for a second or later connection. A failed ASSERT leaves
        // only this helper, not the test that called it.
        const size_t before = m_recorder.count(Event::kConnected);
        ASSERT_EQ(QUMLEConnect(m_handle, "127.0.0.1", s.port()), 1);
        ASSERT_TRUE(m_recorder.waitFor(Event::kConnected, before + 1));
    }
    // The count travels as the first parameter and steers the simulated server: -1 asks for an
    // error reply, -2 and -3 for the misbehaviour that ConnectionEndsAreReportedAsDisconnected
    // needs, 0 or more for that many bars. sendFlag is the second parameter and comes back with
    // the bars.
    int requestBars(int32_t tickerId, int32_t count, int32_t sendFlag = 0)
    {
        return QUMLEReqHistoricalData(m_handle, tickerId, &kContract, count, sendFlag, 0, 0, 0);
    }

    void* m_handle = nullptr;
    Recorder m_recorder;
    std::vector<std::unique_ptr<HistoricalServer>> m_servers;
};

// Checks the bars the simulated server makes up from the index, e.g. bar 2 opens at 12.5 with
// dateTime 3 and volume 1002. The contract is compared with kContract, so this suits only replies
// made for that contract.
void expectDefaultBars(const Event& e, int32_t tickerId, int32_t count, int32_t sendFlag)
{
    EXPECT_EQ(e.id, tickerId);
    EXPECT_EQ(e.sendFlag, sendFlag);
    ASSERT_EQ(e.bars.size(), static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const BarData& b = e.bars[static_cast<size_t>(i)];
        EXPECT_EQ(b.contract.contractId, kContract.contractId);
        EXPECT_STREQ(b.contract.symbol, kContract.symbol);
        EXPECT_STREQ(b.contract.secType, kContract.secType);
        EXPECT_STREQ(b.contract.exchange, kContract.exchange);
        EXPECT_STREQ(b.contract.currency, kContract.currency);
        EXPECT_EQ(b.dateTime, i + 1);
        EXPECT_EQ(b.open, 10.5 + i);
        EXPECT_EQ(b.high, 11.5 + i);
        EXPECT_EQ(b.low, 9.5 + i);
        EXPECT_EQ(b.close, 10.0 + i);
        EXPECT_EQ(b.ystClose, 9.0 + i);
        EXPECT_EQ(b.volume, 1000 + i);
        EXPECT_EQ(b.iTurover, 50000 + i);
        EXPECT_EQ(b.matchItems, i);
    }
}

std::string contractWire(const Contract& c)
{
    ByteWriter w;
    sim::writeContract(w, simContract(c));
    return w.bytes();
}

} // namespace

TEST(QumleExports, VersionNeedsNoHandle)
{
    EXPECT_STREQ(QUMLEVersion(), "10.10.51");
}

TEST_F(QumleProtocol, ConnectReturnsOneAndTheGreetingRaisesConnectedOnTheNetworkThread)
{
    HistoricalServer& s = startServer();
    connectAndGreet(s);
    const std::vector<Event> events = m_recorder.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Event::kConnected);
    // Callbacks run on a thread of the library, not on the caller's, so whatever they share with
    // the test has to stand concurrent use.
    EXPECT_NE(events[0].thread, std::this_thread::get_id());
    EXPECT_EQ(QUMLEUserData(m_handle), &m_recorder);
}

TEST_F(QumleProtocol, BarsTicksErrorsAndListsArriveAsTheServerSentThem)
{
    HistoricalServer& s = startServer();
    connectAndGreet(s);
    ASSERT_EQ(requestBars(41, 3, 1), 1);
    ASSERT_EQ(QUMLEReqHistoricalTickData(m_handle, 42, &kContract, 2, 0, 0), 1);
    ASSERT_EQ(requestBars(43, -1), 1); // the server answers with error 404
    ASSERT_EQ(requestBars(44, 0), 1);  // an empty list
    std::vector<HistoricalDataRequest> list(2);
    list[0].tickerId = 45;
    list[0].contract = kContract;
    list[0].param1 = 1;
    list[1].tickerId = 46;
    list[1].contract = kContract;
    list[1].param1 = 2;
    list[1].param2 = 1;
    ASSERT_EQ(QUMLEReqHistoricalDataVec(m_handle, &list), 1);

    // Four bar replies are due: one each for 41 and 44 and, because each element of the list is
    // answered on its own, one each for 45 and 46. In a list element param1 is the count and
    // param2 the sendFlag.
    ASSERT_TRUE(m_recorder.waitFor(Event::kBars, 4));
    ASSERT_TRUE(m_recorder.waitFor(Event::kTicks, 1));
    ASSERT_TRUE(m_recorder.waitFor(Event::kError, 1));
    const std::vector<Event> bars = m_recorder.eventsOf(Event::kBars);
    ASSERT_EQ(bars.size(), 4u);
    expectDefaultBars(bars[0], 41, 3, 1);
    expectDefaultBars(bars[1], 44, 0, 0);
    expectDefaultBars(bars[2], 45, 1, 0);
    expectDefaultBars(bars[3], 46, 2, 1);

    const Event ticks = m_recorder.eventsOf(Event::kTicks).at(0);
    EXPECT_EQ(ticks.id, 42);
    ASSERT_EQ(ticks.ticks.size(), 2u);
    for (int32_t i = 0; i < 2; ++i) {
        const TickData& t = ticks.ticks[static_cast<size_t>(i)];
        EXPECT_STREQ(t.contract.symbol, "IF2406");
        EXPECT_EQ(t.dateTime, i + 1);
        EXPECT_EQ(t.tickPrice, 20.25 + i);
        EXPECT_EQ(t.volume, 100 + i);
        EXPECT_EQ(t.turover, 2000.5 + i);
        EXPECT_EQ(t.matchItems, i);
    }

    const Event error = m_recorder.eventsOf(Event::kError).at(0);
    EXPECT_EQ(error.id, 43);
    EXPECT_EQ(error.code, 404);
    EXPECT_EQ(error.message, sim::kNoSuchContract);
}

TEST_F(QumleProtocol, EachRequestGoesOnTheWireByteForByte)
{
    HistoricalServer& s = startServer();
    connectAndGreet(s);
    const Contract other = makeContract(-3, "rb2410", "", "SHFE", std::string(15, 'C'));
    ASSERT_EQ(QUMLEReqHistoricalData(m_handle, 5, &kContract, -7, 1, 2, 3, 2147483647), 1);
    ASSERT_EQ(QUMLEReqHistoricalTickData(m_handle, 6, &other, 8, 9, 10), 1);
    const std::vector<HistoricalDataRequest> empty;
    ASSERT_EQ(QUMLEReqHistoricalDataVec(m_handle, &empty), 1);
    std::vector<HistoricalDataRequest> two(2);
    two[0].tickerId = 100;
    two[0].contract = kContract;
    two[0].param1 = 1;
    two[0].param2 = 2;
    two[0].param3 = 3;
    two[0].param4 = 4;
    two[0].param5 = 5;
    two[1].tickerId = 101;
    two[1].contract = other;
    two[1].param1 = -9; // the server leaves unknown parameters unanswered
    ASSERT_EQ(QUMLEReqHistoricalDataVec(m_handle, &two), 1);

    ByteWriter expected;
    // Each message starts with version 1 and a code, here 4 for bars, 5 for ticks and 8 for a
    // list; then a single request has its tickerId, a list its own version 0 and the count.
    expected.i32(1).i32(4).i32(5).raw(contractWire(kContract)).i32(-7).i32(1).i32(2).i32(3).i32(2147483647);
    expected.i32(1).i32(5).i32(6).raw(contractWire(other)).i32(8).i32(9).i32(10);
    expected.i32(1).i32(8).i32(0).i32(0); // the empty list: 16 bytes
    expected.i32(1).i32(8).i32(0).i32(2);
    expected.i32(0).i32(100).raw(contractWire(kContract)).i32(1).i32(2).i32(3).i32(4).i32(5);
    expected.i32(0).i32(101).raw(contractWire(other)).i32(-9).i32(0).i32(0).i32(0).i32(0);
    // Sending goes on after the calls have returned, so the bytes are compared only once the
    // server has seen four requests.
    ASSERT_TRUE(s.waitForRequests(4));
    EXPECT_EQ(s.received(), expected.bytes());
}

TEST_F(QumleProtocol, RequestQueuedBeforeConnectIsDroppedByTheConnect)
{
    HistoricalServer& s = startServer();
    // Queuing succeeds without a connection, so the 1 returned does not promise that the request
    // is sent.
    ASSERT_EQ(requestBars(1, 1), 1);
    connectAndGreet(s);
    ASSERT_EQ(requestBars(2, 1), 1);
    ASSERT_TRUE(m_recorder.waitFor(Event::kBars, 1));
    ASSERT_TRUE(s.waitForRequests(1));
    // Leaves time for a second request or bar reply to show up, should the dropped request have
    // survived.
    pause(100);
    const std::vector<sim::Request> requests = s.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].items.at(0).tickerId, 2);
    EXPECT_EQ(m_recorder.count(Event::kBars), 1u);
}

TEST_F(QumleProtocol, GreetingSplitRaisesConnectedOnlyOnceItIsWhole)
{
    HistoricalServer& s = startServer(false);
    const std::string greeting = sim::greeting();
    const size_t cuts[] = {2, 6, greeting.size() - 1}; // in the version, a length, the last byte
    size_t connections = 0;
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        // The same handle connects again without disconnecting, so each round must begin by
        // expecting a greeting rather than a message header.
        ASSERT_EQ(QUMLEConnect(m_handle, "127.0.0.1", s.port()), 1);
        ASSERT_TRUE(s.waitForConnections(++connections));
        ASSERT_TRUE(s.send(greeting.substr(0, cut)));
        // Nothing announces a greeting that is still short, so the test can only leave time for a
        // callback that came too early.
        pause(100);
        EXPECT_EQ(m_recorder.count(Event::kConnected), connections - 1);
        ASSERT_TRUE(s.send(greeting.substr(cut)));
        EXPECT_TRUE(m_recorder.waitFor(Event::kConnected, connections));
    }
}

TEST_F(QumleProtocol, ReplyArrivingWithTheGreetingIsDeliveredWithoutFurtherBytes)
{
    HistoricalServer& s = startServer(false);
    ASSERT_EQ(QUMLEConnect(m_handle, "127.0.0.1", s.port()), 1);
    ASSERT_TRUE(s.waitForConnections(1));
    // One send carries the greeting and two replies. No more bytes come to wake the client, so
    // after each message it has to go on decoding what its queue already holds.
    ASSERT_TRUE(s.send(sim::greeting() + sim::errorReply(3, 500, "") + sim::barReply(4, simContract(kContract), 2, 0)));
    ASSERT_TRUE(m_recorder.waitFor(Event::kBars, 1));
    const std::vector<Event> events = m_recorder.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Event::kConnected);
    EXPECT_EQ(events[1].kind, Event::kError);
    EXPECT_EQ(events[1].code, 500);
    EXPECT_EQ(events[1].message, "") << "an empty text arrives as an empty text";
    expectDefaultBars(events[2], 4, 2, 0);
}

TEST_F(QumleProtocol, BarReplySplitAtEveryByteIsDeliveredOnceWithEveryBar)
{
    HistoricalServer& s = startServer();
    connectAndGreet(s);
    const std::string reply = sim::barReply(9, simContract(kContract), 3, 1);
    std::vector<size_t> everyByte;
    // Cuts from 1 to size - 1 leave pieces of one byte, so the reply can be found short at every
    // possible position.
    for (size_t cut = 1; cut < reply.size(); ++cut)
        everyByte.push_back(cut);
    ASSERT_TRUE(s.sendPieces(reply, everyByte, 1));
    // The error reply marks the end: messages are handled in order, so once it has arrived a
    // second delivery of the bars would have been recorded already.
    ASSERT_TRUE(s.send(sim::errorReply(10, 1, "end")));
    ASSERT_TRUE(m_recorder.waitFor(Event::kError, 1));
    const std::vector<Event> bars = m_recorder.eventsOf(Event::kBars);
    ASSERT_EQ(bars.size(), 1u);
    expectDefaultBars(bars[0], 9, 3, 1);
}

// One cut per case; the first piece must have been tried and found short
// before the rest is sent.
TEST_F(QumleProtocol, BarReplyCutAtAwkwardBoundariesLogsTheFailureThenDecodesOnce)
{
    HistoricalServer& s = startServer();
    connectAndGreet(s);
    const sim::SimContract c = simContract(kContract);
    const std::string reply = sim::barReply(9, c, 2, 1);
    const size_t end = reply.size();
    ByteWriter oneBar;
    sim::writeDefaultBar(oneBar, c, 0);
    const size_t firstBar = 20; // header 8, tickerId 4, list version 4, count 4
    struct Case {
        const char* name;
        size_t cut;
    };
    // Offsets count from the start of the reply. The first bar begins at 20 with its version, the
    // contract's version and the id, 4 bytes each, so the symbol's length takes bytes 32 to 35:
    // cut 34 falls inside it and cut 39 after three letters of the symbol. The sendFlag is the
    // last 4 bytes, which puts end - 6 in the middle of the last matchItems.
    const Case cases[] = {
        {"inside the tickerId", 10},
        {"inside the list count", 18},
        {"inside the first contract's symbol length", firstBar + 4 + 4 + 4 + 2},
        {"inside the first contract's symbol", firstBar + 4 + 4 + 4 + 4 + 3},
        {"between the bars", firstBar + oneBar.size()},
        {"inside the last matchItems", end - 4 - 2},
        {"before the sendFlag", end - 4},
        {"inside the sendFlag", end - 1},
    };
    size_t delivered = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The log keeps the lines of earlier cases, so a new failure is recognised by the count
        // going up, not by its being above zero.
        const size_t failuresBefore = countOf(readLog(), kBarDecodeFailed);
        ASSERT_TRUE(s.send(reply.substr(0, k.cut)));
        // Without this wait both pieces could reach the client together and the cut would go
        // untested.
        ASSERT_TRUE(waitFor([&] { return countOf(readLog(), kBarDecodeFailed) > failuresBefore; }));
        EXPECT_EQ(m_recorder.count(Event::kBars), delivered);
        ASSERT_TRUE(s.send(reply.substr(k.cut)));
        ASSERT_TRUE(m_recorder.waitFor(Event::kBars, ++delivered));
        expectDefaultBars(m_recorder.eventsOf(Event::kBars).back(), 9, 2, 1);
    }
    EXPECT_EQ(m_recorder.count(Event::kBars), delivered);
}

TEST_F(QumleProtocol, TickReplyCutShortWaitsSilentlyAndLogsNothing)
{
    HistoricalServer& s = startServer();
    connectAndGreet(s);
    const std::string reply = sim::tickReply(12, simContract(kContract), 2, 0);
    ASSERT_TRUE(s.send(reply.substr(0, reply.size() - 3)));
    // Short ticks leave no log line to wait for, unlike short bars, so a pause has to do.
    pause(150);
    EXPECT_EQ(m_recorder.count(Event::kTicks), 0u);
    ASSERT_TRUE(s.send(reply.substr(reply.size() - 3)));
    ASSERT_TRUE(m_recorder.waitFor(Event::kTicks, 1));
    EXPECT_EQ(m_recorder.eventsOf(Event::kTicks)[0].ticks.size(), 2u);
    EXPECT_EQ(countOf(readLog(), kBarDecodeFailed), 0u);
}

TEST_F(QumleProtocol, OddButValidListsDecode)
{
    HistoricalServer& s = startServer();
    connectAndGreet(s);
    // Version 0 contract (no contractId), a 40-byte symbol, then a negative count.
    ByteWriter bars;
    bars.i32(1).i32(6).i32(20).i32(1).i32(1);
    // The bar's version 1 is followed by contract version 0, so the symbol's length comes next. Of
    // its 40 bytes 15 are kept and 25 skipped.
    bars.i32(1).i32(0).text(std::string(40, 'S')).text("FUT").text("CFFEX").text("CNY");
    bars.i32(1).f64(2).f64(3).f64(1).f64(2.5).f64(2).i64(10).i64(20).i32(30);
    bars.i32(77);
    ByteWriter negative;
    // Code 7 is a tick list; behind the count of -4 the sendFlag 78 follows at once, as a negative
    // count has no elements.
    negative.i32(1).i32(7).i32(21).i32(1).i32(-4).i32(78);
    ASSERT_TRUE(s.send(bars.bytes() + negative.bytes()));
    ASSERT_TRUE(m_recorder.waitFor(Event::kTicks, 1));
    const Event bar = m_recorder.eventsOf(Event::kBars).at(0);
    ASSERT_EQ(bar.bars.size(), 1u);
    EXPECT_EQ(bar.bars[0].contract.contractId, 0);
    EXPECT_EQ(std::string(bar.bars[0].contract.symbol), std::string(15, 'S'));
    EXPECT_STREQ(bar.bars[0].contract.currency, "CNY");
    EXPECT_EQ(bar.bars[0].matchItems, 30);
    EXPECT_EQ(bar.sendFlag, 77);
    const Event tick = m_recorder.eventsOf(Event::kTicks).at(0);
    EXPECT_EQ(tick.id, 21);
    EXPECT_TRUE(tick.ticks.empty());
    EXPECT_EQ(tick.sendFlag, 78);
}

TEST_F(QumleProtocol, ConnectionEndsAreReportedAsDisconnected)
{
    struct Case {
        const char* name;
        int32_t param1; // what the simulated server does
        bool clientHangsUp;
    };
    // The second case asks for 1000 bars of about 109 bytes, some 109000 bytes. The reply can
    // never be whole in the receive queue, so waiting for the rest would not end and the client
    // hangs up.
    const Case cases[] = {
        {"unknown message code 9", -2, true},
        {"reply larger than the receive queue", 1000, true},
        {"the server hangs up", -3, false},
    };
    HistoricalServer& s = startServer();
    size_t n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Handle and server are reused, so each case also shows that a handle can connect again
        // after its connection ended. The expected number of disconnected reports is therefore n,
        // not 1.
        connectAndGreet(s);
        ++n;
        ASSERT_EQ(requestBars(1, k.param1), 1);
        ASSERT_TRUE(m_recorder.waitFor(Event::kDisconnected, n));
        if (k.clientHangsUp) {
            EXPECT_TRUE(s.waitForPeerClosed());
        }
        EXPECT_EQ(QUMLEDisconnect(m_handle), -1) << "already closed";
    }
    EXPECT_EQ(m_recorder.count(Event::kBars), 0u);
}

TEST_F(QumleProtocol, DisconnectTwiceGivesZeroThenMinusOneAndOneDisconnected)
{
    HistoricalServer& s = startServer();
    connectAndGreet(s);
    // 0 means that this call closed a connection, -1 that there was none left to close.
    EXPECT_EQ(QUMLEDisconnect(m_handle), 0);
    EXPECT_EQ(QUMLEDisconnect(m_handle), -1);
    ASSERT_TRUE(m_recorder.waitFor(Event::kDisconnected, 1));
    EXPECT_TRUE(s.waitForPeerClosed());
    pause(100);
    EXPECT_EQ(m_recorder.count(Event::kDisconnected), 1u);
    EXPECT_NE(m_recorder.eventsOf(Event::kDisconnected)[0].thread, std::this_thread::get_id());
}

TEST_F(QumleProtocol, ConnectWhileConnectedEndsTheOldConnectionAndReadsTheNewGreeting)
{
    HistoricalServer& first = startServer();
    HistoricalServer& second = startServer();
    connectAndGreet(first);
    connectAndGreet(second); // a greeting again, not a message header
    EXPECT_TRUE(first.waitForPeerClosed()) << "the old connection is let go";
    ASSERT_EQ(requestBars(3, 2), 1);
    ASSERT_TRUE(m_recorder.waitFor(Event::kBars, 1));
    expectDefaultBars(m_recorder.eventsOf(Event::kBars)[0], 3, 2, 0);
    EXPECT_EQ(second.requests().size(), 1u);
    EXPECT_TRUE(first.requests().empty());
    pause(100);
    // The replaced connection's end is reported once, before the new greeting.
    std::vector<Event::Kind> kinds;
    for (const Event& e : m_recorder.events())
        if (e.kind == Event::kConnected || e.kind == Event::kDisconnected)
            kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<Event::Kind>{Event::kConnected, Event::kDisconnected, Event::kConnected}));
}

TEST_F(QumleProtocol, DisconnectFollowedAtOnceByConnectKeepsTheNewConnection)
{
    HistoricalServer& s = startServer();
    connectAndGreet(s);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // No wait for the disconnected callback here: the new connection may be set up before the
        // network thread has dealt with the old one, and twenty rounds give that overlap a chance
        // to happen.
        EXPECT_EQ(QUMLEDisconnect(m_handle), 0);
        connectAndGreet(s); // the new greeting is read as a greeting
    }
    // Whatever clean-up of the old connections ran late, the last one stands.
    pause(200);
    ASSERT_EQ(requestBars(8, 1), 1);
    ASSERT_TRUE(m_recorder.waitFor(Event::kBars, 1));
    EXPECT_FALSE(s.peerClosed());
    EXPECT_EQ(QUMLEDisconnect(m_handle), 0);
}

TEST_F(QumleProtocol, NullOrEmptyHostNeverCrashes)
{
    HistoricalServer& s = startServer();
    for (const char* host : {static_cast<const char*>(nullptr), ""}) {
        // This computer's address: reachable or not, the call must return.
        const int connected = QUMLEConnect(m_handle, host, s.port());
        EXPECT_TRUE(connected == 0 || connected == 1);
        QUMLEDisconnect(m_handle);
    }
    connectAndGreet(s);
}

TEST_F(QumleProtocol, OutOfRangePortIsRefused)
{
    EXPECT_EQ(QUMLEConnect(m_handle, "127.0.0.1", -1), 0);
    // 65616 cut down to 16 bits would be 80, a valid port, so the range has to be checked before
    // the value is narrowed.
    EXPECT_EQ(QUMLEConnect(m_handle, "127.0.0.1", 65536 + 80), 0);
}

TEST_F(QumleProtocol, NullArgumentsAreRefusedNotFollowed)
{
    EXPECT_EQ(QUMLEReqHistoricalData(m_handle, 1, nullptr, 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(QUMLEReqHistoricalTickData(m_handle, 1, nullptr, 1, 0, 0), 0);
    EXPECT_EQ(QUMLEReqHistoricalDataVec(m_handle, nullptr), 0);
    QUMLESetCallback(m_handle, nullptr); // keeps the table it had
    HistoricalServer& s = startServer();
    // Passes only if the recorder's table is still in place, as it waits for the connected
    // callback.
    connectAndGreet(s);
}

TEST_F(QumleProtocol, OnlyTheEntriesSetAreCalled)
{
    HistoricalServer& s = startServer();
    QUMLECallbacks none = {};
    QUMLESetCallback(m_handle, &none);
    ASSERT_EQ(QUMLEConnect(m_handle, "127.0.0.1", s.port()), 1);
    ASSERT_EQ(requestBars(1, 1), 1);
    ASSERT_TRUE(s.waitForRequests(1));
    // Gives reply 1 time to come in under the empty table; if it came after the next
    // QUMLESetCallback, it would be recorded as a second event.
    pause(100);

    QUMLECallbacks barsOnly = {};
    barsOnly.historicalData = &Recorder::onBars;
    QUMLESetCallback(m_handle, &barsOnly);
    // This error reply, the ticks after it and the final disconnect meet null entries. Request 4
    // is answered last, so its bars show that the error and the ticks have been passed over.
    ASSERT_EQ(requestBars(2, -1), 1);
    ASSERT_EQ(QUMLEReqHistoricalTickData(m_handle, 3, &kContract, 1, 0, 0), 1);
    ASSERT_EQ(requestBars(4, 1), 1);
    ASSERT_TRUE(m_recorder.waitFor(Event::kBars, 1));
    EXPECT_EQ(QUMLEDisconnect(m_handle), 0);
    pause(100);
    const std::vector<Event> events = m_recorder.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 4);
}

TEST_F(QumleProtocol, EachCreateTruncatesTheLogFile)
{
    HistoricalServer& s = startServer();
    connectAndGreet(s);
    QUMLEDisconnect(m_handle);
    ASSERT_TRUE(m_recorder.waitFor(Event::kDisconnected, 1));
    ASSERT_FALSE(readLog().empty()) << "the connect wrote lines";
    // The first handle still exists; the log is emptied all the same, as the handles share one
    // file.
    void* second = QUMLECreate();
    EXPECT_EQ(readLog(), "");
    QUMLEDestory(second);
}

// Callbacks that never touch the handle, so one that ran after its handle was
// destroyed is counted rather than a use of freed memory.
namespace late {
// Set by the test once QUMLEDestory has returned, and read in the callbacks to sort calls into
// permitted and late ones. These flags and counters are not reset, so they serve a single test.
std::atomic<bool> destroyed{false};
std::atomic<int> calls{0};
std::atomic<int> lateCalls{0};
void count()
{
    (destroyed ? lateCalls : calls)++;
}
void onError(void*, int32_t, int32_t, const char*)
{
    count();
}
void onEvent(void*)
{
    count();
}
void onBars(void*, int32_t, const std::vector<BarData>*, int32_t)
{
    count();
    pause(1); // widen the window in which QUMLEDestory has to wait
}
void onTicks(void*, int32_t, const std::vector<TickData>*, int32_t)
{
    count();
}
} // namespace late

TEST_F(QumleProtocol, DestroyOnAConnectedHandleLeavesNoCallbackBehind)
{
    HistoricalServer& s = startServer();
    // Filled by position, so the order must match the members of QUMLECallbacks; connected and
    // disconnected share one function.
    const QUMLECallbacks table = {&late::onError, &late::onEvent, &late::onEvent, &late::onBars, &late::onTicks};
    QUMLESetCallback(m_handle, &table);
    ASSERT_EQ(QUMLEConnect(m_handle, "127.0.0.1", s.port()), 1);
    ASSERT_TRUE(s.waitForConnections(1));
    std::atomic<bool> streaming{true};
    // Keeps replies coming so that the destroy can meet a callback in progress. The loop ends with
    // the flag or when a send fails.
    std::thread streamer([&] {
        const std::string reply = sim::barReply(1, simContract(kContract), 2, 0);
        while (streaming && s.send(reply))
            pause(1);
    });
    const bool streamed = waitFor([] { return late::calls >= 20; });
    if (streamed) {
        QUMLEDestory(m_handle);
        // Set after the return, not before: calls made while QUMLEDestory is still at work are
        // allowed.
        late::destroyed = true;
        m_handle = nullptr;
        pause(200);
    }
    streaming = false;
    streamer.join();
    // Checked only after the join: returning from the test with a joinable thread would end the
    // program through std::terminate.
    ASSERT_TRUE(streamed);
    // Ending the connection from the server's side would raise disconnected if anything of the
    // handle were still registered.
    s.closeConnection();
    pause(100);
    EXPECT_EQ(late::lateCalls, 0) << "not even disconnected follows";
}

namespace self {
std::atomic<int> bars{0};
std::atomic<int> afterDestroy{0};
std::atomic<bool> destroyed{false};
std::atomic<bool> callerDone{false};
void onBars(void* handle, int32_t, const std::vector<BarData>*, int32_t)
{
    // A late call is counted and returns before it uses the handle, which no longer exists.
    if (destroyed) {
        ++afterDestroy;
        return;
    }
    ++bars;
    // The first reply may come while the caller still queues requests on the
    // handle: it is destroyed only once the caller is done with it.
    while (!callerDone)
        std::this_thread::yield();
    // This runs inside a callback on the network thread, so here the destroy cannot wait for the
    // running callback to end.
    QUMLEDestory(handle); // a callback may destroy its own handle
    destroyed = true;
}
void onEvent(void*)
{
    if (destroyed)
        ++afterDestroy;
}
} // namespace self

TEST_F(QumleProtocol, CallbackMayDestroyItsOwnHandle)
{
    HistoricalServer& s = startServer();
    QUMLECallbacks table = {};
    table.historicalData = &self::onBars;
    table.disconnected = &self::onEvent;
    QUMLESetCallback(m_handle, &table);
    ASSERT_EQ(QUMLEConnect(m_handle, "127.0.0.1", s.port()), 1);
    void* handle = m_handle;
    m_handle = nullptr; // the callback destroys it
    // Five requests but one expected callback: the first reply destroys the handle, and nothing
    // may be delivered for the other four.
    for (int32_t id = 0; id < 5; ++id) {
        EXPECT_EQ(QUMLEReqHistoricalData(handle, id, &kContract, 1, 0, 0, 0, 0), 1);
    }
    self::callerDone = true;
    ASSERT_TRUE(waitFor([] { return self::destroyed.load(); }));
    EXPECT_TRUE(s.waitForPeerClosed());
    pause(100);
    EXPECT_EQ(self::bars, 1);
    EXPECT_EQ(self::afterDestroy, 0);
}

namespace shared {
// Number of callbacks running at this moment; above 1, the callbacks of two handles overlap.
std::atomic<int> inside{0};
std::atomic<int> overlaps{0};
std::mutex threadsMutex;
std::vector<std::thread::id> threads;
std::atomic<int> calls{0};
void onBars(void*, int32_t, const std::vector<BarData>*, int32_t)
{
    if (++inside > 1)
        ++overlaps;
    {
        std::lock_guard<std::mutex> lock(threadsMutex);
        threads.push_back(std::this_thread::get_id());
    }
    pause(1);
    --inside;
    // Raised last, so a test that sees 40, twenty requests on each of two handles, knows that
    // every thread id is stored and no callback is still inside.
    ++calls;
}
} // namespace shared

TEST_F(QumleProtocol, TwoHandlesShareOneNetworkThreadAndNeverOverlap)
{
    HistoricalServer& s = startServer();
    void* other = QUMLECreate();
    QUMLECallbacks table = {};
    table.historicalData = &shared::onBars;
    QUMLESetCallback(m_handle, &table);
    QUMLESetCallback(other, &table);
    ASSERT_EQ(QUMLEConnect(m_handle, "127.0.0.1", s.port()), 1);
    ASSERT_EQ(QUMLEConnect(other, "127.0.0.1", s.port()), 1);
    for (int32_t id = 0; id < 20; ++id) {
        ASSERT_EQ(QUMLEReqHistoricalData(m_handle, id, &kContract, 1, 0, 0, 0, 0), 1);
        ASSERT_EQ(QUMLEReqHistoricalData(other, id, &kContract, 1, 0, 0, 0, 0), 1);
    }
    ASSERT_TRUE(waitFor([] { return shared::calls == 40; }));
    QUMLEDestory(other);
    EXPECT_EQ(shared::overlaps, 0);
    std::lock_guard<std::mutex> lock(shared::threadsMutex);
    for (const std::thread::id& id : shared::threads)
        EXPECT_EQ(id, shared::threads.front());
}

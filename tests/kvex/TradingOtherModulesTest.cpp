// The risk, update, news and Java-news connections through the exports
// against the simulated back-end: the bytes each sends, every reply at its
// entry, unknown codes, requests made while down, texts too long for one
// message, and connections made again while the old one is still ending.
#include "tests/kvex/TradingChecks.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <thread>

using namespace kvextest;

namespace {

// 风险提示 (risk notice), GBK.
const char* const kRiskTitle = "\xb7\xe7\xcf\xd5\xcc\xe1\xca\xbe";
// 新闻 (news), GBK.
const char* const kNewsText = "\xd0\xc2\xce\xc5";

// The whole bytes a send queue of the connections' size can hold.
constexpr size_t kQueueBytes = 49151;

// Picks the events of one entry by its number, as copies in the order they were raised. An empty
// result means that entry was not called, which is how the callers read it.
std::vector<TradeEvent> only(const std::vector<TradeEvent>& events, int entry)
{
    std::vector<TradeEvent> out;
    for (const TradeEvent& e : events)
        if (e.entry == entry)
            out.push_back(e);
    return out;
}

// A loopback port where nothing listens any more.
uint16_t closedPort()
{
    // The server is started only to learn a port number. The port has to be read before stop(),
    // and once the server is gone a connect to that number finds no listener.
    sim::UpdateServer gone;
    EXPECT_TRUE(gone.start());
    const uint16_t port = gone.port();
    gone.stop();
    return port;
}

} // namespace

// --- risk --------------------------------------------------------------------

TEST(TradingRisk, IdentifyAndRiskParamCarryTheirBytes)
{
    // The session is built but not logged in, so the risk connection does not exist yet when the
    // first request below is made.
    TradingSession s;
    // Made while down: queued, never sent (the connect empties the queue).
    EXPECT_EQ(KVEXReqRiskParam(s.handle()), 1);
    ASSERT_TRUE(loginEverywhere(s));
    sim::RiskServer& risk = s.backEnd().risk();
    // The values are set before the request that asks for them. -2.5 has an exact binary form, so
    // the comparison at the end can be plain equality.
    risk.setRiskParam(6, -2.5);
    EXPECT_EQ(KVEXReqRiskParam(s.handle()), 1);
    ASSERT_TRUE(s.recorder().waitFor(kRiskParam, 1));
    const std::vector<sim::ClientMessage> got = risk.requests();
    // Two messages are the identify and the one request made while connected. Had the request from
    // before the login survived the connect, there would be three.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(bytesOf(got[0].bytes), WireBytes().i32(1).i32(1).i32(1001).bytes());
    EXPECT_EQ(bytesOf(got[1].bytes), WireBytes().i32(1).i32(46).bytes());
    // The per-message checks would miss bytes between or after the messages, so the whole stream
    // is compared with the two joined: 12 bytes of identify and 8 of request.
    EXPECT_EQ(risk.received(), got[0].bytes + got[1].bytes);
    const TradeEvent e = s.recorder().eventsOf(kRiskParam)[0];
    EXPECT_EQ(e.ints, (std::vector<int64_t>{6}));
    EXPECT_EQ(e.doubles, (std::vector<double>{-2.5}));
}

TEST(TradingRisk, EveryReplyReachesItsEntryWithTheSecurityTypeAsText)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    struct Case {
        const char* name;
        std::string bytes;
        int entry;
        std::vector<int64_t> ints;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"notice on futures",
         sim::riskNoticeReply(930, kRiskTitle, "margin", 1),
         kRiskNotice,
         {930},
         {kRiskTitle, "margin", "FUT"}},
        {"notice on stocks", sim::riskNoticeReply(931, "t", "x", 0), kRiskNotice, {931}, {"t", "x", "STOCK"}},
        {"notice on type 2", sim::riskNoticeReply(-1, "t", "x", 2), kRiskNotice, {-1}, {"t", "x", "STOCK"}},
        {"notice on type -1", sim::riskNoticeReply(INT_MAX, "t", "x", -1), kRiskNotice, {INT_MAX}, {"t", "x", "STOCK"}},
        {"notice of empty texts", sim::riskNoticeReply(0, "", "", 1), kRiskNotice, {0}, {"", "", "FUT"}},
        {"account state on futures", sim::userAccountStateReply(5, 1), kUserAccountState, {5}, {"FUT"}},
        {"account state on stocks", sim::userAccountStateReply(6, 0), kUserAccountState, {6}, {"STOCK"}},
        {"account state on type 2", sim::userAccountStateReply(7, 2), kUserAccountState, {7}, {"STOCK"}},
        {"account state on type -1", sim::userAccountStateReply(-8, -1), kUserAccountState, {-8}, {"STOCK"}},
        {"risk parameter", sim::riskParamReply(3, 0.125), kRiskParam, {3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = s.recorder().events().size();
        ASSERT_TRUE(s.backEnd().risk().send(c.bytes));
        const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 1);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].entry, c.entry);
        EXPECT_EQ(raised[0].ints, c.ints);
        EXPECT_EQ(raised[0].texts, c.texts);
    }
}

// Covers how replies are framed in the stream: two replies in one write must become two events,
// and one reply spread over several receives must become a single event, raised only when its last
// byte is there.
TEST(TradingRisk, RepliesTogetherKeepTheirOrderAndRepliesInPiecesCallOnce)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    sim::RiskServer& risk = s.backEnd().risk();

    size_t mark = s.recorder().events().size();
    // Both replies go out in a single write, so the client can find the second one behind the
    // first in the same receive and must go on decoding without waiting for more data.
    ASSERT_TRUE(risk.send(sim::riskParamReply(1, 2.5) + sim::userAccountStateReply(9, 1)));
    std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 2);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].entry, kRiskParam);
    EXPECT_EQ(raised[1].entry, kUserAccountState);
    // Both events must come from the same thread, which is what keeps the order of the replies and
    // the order of the callbacks the same.
    EXPECT_EQ(raised[0].thread, raised[1].thread);

    // The account state's header whole, its body in two receives: the
    // handler starts twice, the event comes once.
    const std::string state = sim::userAccountStateReply(42, 0);
    mark = s.recorder().events().size();
    // The handler's name is already in the log from the earlier account state with 9, so the count
    // is taken first and only the increase is checked.
    const size_t before = countOf(readLog(), "decodeUserAccountState");
    // The cut at 10 puts the 8 header bytes and 2 bytes of the body in the first piece. The gap
    // between the pieces must be long enough for the client to try the first one alone, or the
    // handler would start only once.
    ASSERT_TRUE(risk.sendPieces(state, {10}, 300));
    raised = settleSince(s.recorder(), mark, 1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].ints, (std::vector<int64_t>{42}));
    const std::string log = readLog();
    // Two more starts show that the handler ran on the incomplete body, gave up and ran again from
    // the beginning. The value 42 appears in the log once, because only the second run gets far
    // enough to have it.
    EXPECT_EQ(countOf(log, "decodeUserAccountState"), before + 2);
    EXPECT_EQ(countOf(log, "stateType=42"), 1u);

    // A notice whose title is longer than what has come so far.
    const std::string notice = sim::riskNoticeReply(7, "a long title of the notice", "body", 1);
    mark = s.recorder().events().size();
    // 20 bytes are the 8-byte header and 12 more, too few for the 26 characters of the title. The
    // decoder must see that the text runs past the received data and wait, not read beyond it.
    ASSERT_TRUE(risk.send(notice.substr(0, 20)));
    pause(100);
    // Looked at before the rest is sent, as an event raised from the partial notice could not be
    // told from the real one later.
    EXPECT_TRUE(eventsSince(s.recorder(), mark).empty());
    ASSERT_TRUE(risk.send(notice.substr(20)));
    raised = settleSince(s.recorder(), mark, 1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].texts, (std::vector<std::string>{"a long title of the notice", "body", "FUT"}));
}

// --- update ------------------------------------------------------------------

TEST(TradingUpdate, TheRequestIsTheTextBetweenTwoOnesAndTheVersionComesBack)
{
    // The text goes out as a 4-byte length and its bytes, with a 1 on each side: "abc" makes 4 + 4
    // + 3 + 4 = 15 bytes. A null text is sent just like an empty one, 12 bytes with length 0, and
    // GBK bytes go through unconverted.
    const std::pair<const char*, WireBytes> requests[] = {
        {"abc", WireBytes().i32(1).text("abc").i32(1)},
        {"", WireBytes().i32(1).i32(0).i32(1)},
        {nullptr, WireBytes().i32(1).i32(0).i32(1)},
        {kNewsText, WireBytes().i32(1).text(kNewsText).i32(1)},
    };
    // There is no login in the update tests: the update connection takes its address from the call
    // itself and works on a fresh handle.
    TradingSession s;
    sim::UpdateServer& update = s.backEnd().update();
    update.setVersionText("1.2.91");
    for (const auto& r : requests) {
        SCOPED_TRACE(r.first != nullptr ? r.first : "(null)");
        const size_t mark = s.recorder().events().size();
        // Each round opens another connection on the same handle, so the wait below is for one
        // more than there were before the call, not for a fixed number.
        const size_t connections = update.connectionCount();
        ASSERT_EQ(KVEXConnectUpdate(s.handle(), "127.0.0.1", update.port(), r.first), 1);
        ASSERT_TRUE(update.waitForConnections(connections + 1));
        // The request can arrive in parts. Waiting for its full length first keeps the byte
        // comparison below from looking at half a message.
        ASSERT_TRUE(update.waitForReceived(r.second.size()));
        const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 1);
        EXPECT_EQ(bytesOf(update.received()), r.second.bytes());
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].entry, kUpdateVersion);
        EXPECT_EQ(raised[0].texts, (std::vector<std::string>{"1.2.91"}));
    }
}

TEST(TradingUpdate, TheVersionTextReachesTheCallerUpToItsFirstNul)
{
    const std::pair<std::string, std::string> versions[] = {
        {"2.3.4", "2.3.4"},          {"", ""}, {kNewsText, kNewsText}, {std::string("1.2\0junk", 8), "1.2"},
        {std::string("\0x", 2), ""},
    };
    TradingSession s;
    sim::UpdateServer& update = s.backEnd().update();
    for (const auto& v : versions) {
        SCOPED_TRACE(v.second);
        update.setVersionText(v.first);
        const size_t mark = s.recorder().events().size();
        ASSERT_EQ(KVEXConnectUpdate(s.handle(), "127.0.0.1", update.port(), "v"), 1);
        const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 1);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].entry, kUpdateVersion);
        EXPECT_EQ(raised[0].texts, (std::vector<std::string>{v.second}));
    }
}

TEST(TradingUpdate, AVersionInPiecesCallsOnce)
{
    TradingSession s;
    sim::UpdateServer& update = s.backEnd().update();
    const std::string reply = sim::updateVersionReply("10.2.3-pieces");
    // The handler writes the reply itself, one byte at a time on the connection that asked. A
    // further default reply from the server would show up as a second event and fail the count
    // below.
    update.setRequestHandler([&](const sim::ClientMessage&, int connection) {
        update.sendPieces(reply, cutsEvery(reply.size(), 1), 2, connection);
        return true;
    });
    ASSERT_EQ(KVEXConnectUpdate(s.handle(), "127.0.0.1", update.port(), "p"), 1);
    // The mark is 0 because nothing was recorded before the connect, so this also shows that
    // connecting to the update server raises no event of its own.
    const std::vector<TradeEvent> raised = settleSince(s.recorder(), 0, 1, 100);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].texts, (std::vector<std::string>{"10.2.3-pieces"}));
}

// Two ways for the connection to end, one from each side. Neither may reach the caller as an
// event, so an application cannot learn from the callbacks that the update connection is gone.
TEST(TradingUpdate, AnUnknownReplyClosesTheConnectionAndAClosedServerIsNotReported)
{
    TradingSession s;
    sim::UpdateServer& update = s.backEnd().update();
    // An error reply (55), which the update connection does not know.
    update.setRequestHandler([&](const sim::ClientMessage&, int connection) {
        update.send(sim::loginErrorReply(-1, 1234, "no"), connection);
        return true;
    });
    ASSERT_EQ(KVEXConnectUpdate(s.handle(), "127.0.0.1", update.port(), "x"), 1);
    ASSERT_TRUE(update.waitForConnections(1));
    // The server sees the client's side close, which shows that the client gave up the connection
    // on the unknown code and did not skip the message and stay.
    ASSERT_TRUE(update.waitForPeerClosed(0));
    pause(100);
    // The reply was an error reply, yet the error entry is not called either: on this connection
    // the code is simply unknown.
    EXPECT_TRUE(s.recorder().events().empty());

    // A server that answers and hangs up: one version, nothing else.
    update.setRequestHandler([&](const sim::ClientMessage&, int connection) {
        update.send(sim::updateVersionReply("3"), connection);
        // The close follows the reply at once, so the client can find the version and the end of
        // the stream together. It must deliver the version before it acts on the end.
        update.closeConnection(connection);
        return true;
    });
    ASSERT_EQ(KVEXConnectUpdate(s.handle(), "127.0.0.1", update.port(), "y"), 1);
    ASSERT_TRUE(s.recorder().waitFor(kUpdateVersion, 1));
    pause(200);
    // All events since the session began are counted, so this covers the first half of the test
    // too: one version and nothing from either closing.
    const std::vector<TradeEvent> all = s.recorder().events();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].texts, (std::vector<std::string>{"3"}));
}

TEST(TradingUpdate, ANameWhereNothingListensFailsWithinTheConnectWait)
{
    TradingSession s;
    // The result 0 means the connect itself is waited for inside the call, as a connect left to
    // the background could not report its failure here. The time limit keeps that wait bounded for
    // the caller.
    const uint16_t port = closedPort();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(KVEXConnectUpdate(s.handle(), "127.0.0.1", port, "abc"), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3000));
    // The port is that of a running server, so the 0 can only come from the null handle. The count
    // below confirms that no connection was opened on the way to the refusal.
    EXPECT_EQ(KVEXConnectUpdate(nullptr, "127.0.0.1", s.backEnd().update().port(), "abc"), 0);
    pause(100);
    EXPECT_EQ(s.backEnd().update().connectionCount(), 0u);
}

// Finds the exact limit from both sides. A text of 49,139 characters makes a request of 49,151
// bytes, all the send queue can hold; one character more is refused.
TEST(TradingUpdate, ATextTooLongForOneMessageIsRefusedAndNothingIsSent)
{
    TradingSession s;
    sim::UpdateServer& update = s.backEnd().update();
    // The request is the text and 12 bytes around it.
    const std::string fits(kQueueBytes - 12, 'u');
    ASSERT_EQ(KVEXConnectUpdate(s.handle(), "127.0.0.1", update.port(), fits.c_str()), 1);
    ASSERT_TRUE(update.waitForConnections(1));
    // The whole request must arrive, not only be accepted, which shows that a full queue is
    // drained completely and in order.
    ASSERT_TRUE(update.waitForReceived(kQueueBytes, 0));
    ASSERT_TRUE(s.recorder().waitFor(kUpdateVersion, 1));

    // 49,140 characters and the 12 bytes around them make 49,152, one byte more than the queue
    // holds.
    const std::string tooLong(kQueueBytes - 11, 'u');
    EXPECT_EQ(KVEXConnectUpdate(s.handle(), "127.0.0.1", update.port(), tooLong.c_str()), 0);
    // The connection is opened before the request is built, so the server sees a second connection
    // although the call returns 0. A result of 0 therefore does not mean that nothing was opened.
    ASSERT_TRUE(update.waitForConnections(2));
    pause(200);
    // Not even the leading 1 or the length may arrive. A request started and then dropped would
    // leave the server waiting for the rest of it.
    EXPECT_TRUE(update.received(1).empty());
    EXPECT_EQ(s.recorder().count(kUpdateVersion), 1u);
}

TEST(TradingUpdate, ConnectingAgainAtOnceKeepsTheNewestConnectionServed)
{
    TradingSession s;
    sim::UpdateServer& update = s.backEnd().update();
    // Each connection's answer names it.
    update.setRequestHandler([&](const sim::ClientMessage&, int connection) {
        update.send(sim::updateVersionReply("v" + std::to_string(connection)), connection);
        return true;
    });
    // There is no wait between the connects, so each one finds the connection before it possibly
    // still connecting, answering or ending.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(KVEXConnectUpdate(s.handle(), "127.0.0.1", update.port(), "again"), 1);
    ASSERT_TRUE(update.waitForConnections(3));
    // The first two were closed by the connects after them; the third stays.
    EXPECT_TRUE(update.waitForPeerClosed(0));
    EXPECT_TRUE(update.waitForPeerClosed(1));
    // Only "v2" is waited for. Whether "v0" and "v1" still get through depends on how fast their
    // connections were closed, so the test demands neither.
    ASSERT_TRUE(waitFor([&] {
        for (const TradeEvent& e : s.recorder().eventsOf(kUpdateVersion))
            if (e.texts[0] == "v2")
                return true;
        return false;
    }));
    // The end of the old connections was reported meanwhile; the newest one is
    // still polled: a later version on it arrives.
    pause(200);
    // If the late report of an old connection's end were applied to the current one, connection 2
    // would be closed or no longer read by now.
    EXPECT_FALSE(update.peerClosed(2));
    const size_t mark = s.recorder().events().size();
    // Sent without a request, so it can arrive only if the client still reads the newest
    // connection.
    ASSERT_TRUE(update.send(sim::updateVersionReply("later"), 2));
    const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].texts, (std::vector<std::string>{"later"}));
    // Replacing a connection is not an error for the caller: closing the first two must not have
    // raised the error entry.
    EXPECT_TRUE(only(s.recorder().events(), kError).empty());
}

// --- news --------------------------------------------------------------------

TEST(TradingNews, TheSubscriptionIsSentOnConnectAndItemsReachTheNewsEntry)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    sim::NewsServer& news = s.backEnd().news();
    // The subscription is a bare 8-byte header with code 83. It is the whole stream so far, so
    // this connection sends no identify message, unlike the risk and query connections.
    EXPECT_EQ(bytesOf(news.received()), WireBytes().i32(1).i32(83).bytes());

    sim::NewsItem empty;
    sim::NewsItem gbk = sim::sampleNews(3);
    gbk.title = kNewsText;
    // The middle item has its default values and must still raise an event. The last one has a GBK
    // title, whose bytes must come out as they went in.
    const sim::NewsItem items[] = {sim::sampleNews(0), empty, gbk};
    for (const sim::NewsItem& item : items) {
        SCOPED_TRACE(item.title);
        const size_t mark = s.recorder().events().size();
        ASSERT_TRUE(news.pushNews(item));
        const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 1);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].entry, kNews);
        // The order of the texts is part of what is checked: type, title, link and time, each in
        // its own place.
        EXPECT_EQ(raised[0].texts, (std::vector<std::string>{item.type, item.title, item.href, item.time}));
    }

    // Two in one write, in order; then one cut after its second text.
    size_t mark = s.recorder().events().size();
    ASSERT_TRUE(news.send(sim::newsReply(sim::sampleNews(4)) + sim::newsReply(sim::sampleNews(5))));
    std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 2);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].texts[0], "type4");
    EXPECT_EQ(raised[1].texts[0], "type5");

    const sim::NewsItem cut = sim::sampleNews(6);
    const std::string bytes = sim::newsReply(cut);
    // The 8-byte header, then two texts with a 4-byte length before each. For "type6" and "title6"
    // that is 8 + 4 + 5 + 4 + 6 = 27, so the cut falls exactly between two fields, where a decoder
    // could mistake the message for complete.
    const size_t afterTwo = 8 + 4 + cut.type.size() + 4 + cut.title.size();
    mark = s.recorder().events().size();
    ASSERT_TRUE(news.send(bytes.substr(0, afterTwo)));
    pause(100);
    // Two of the four texts are there and complete, but nothing may be raised until the last one
    // has come.
    EXPECT_TRUE(eventsSince(s.recorder(), mark).empty());
    ASSERT_TRUE(news.send(bytes.substr(afterTwo)));
    raised = settleSince(s.recorder(), mark, 1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].texts[1], "title6");
}

TEST(TradingNews, UnknownCodesCloseTheConnectionAndClosingIsNotReported)
{
    struct Case {
        const char* name;
        std::function<void(sim::NewsServer&)> serverDoes;
        bool clientCloses;
    };
    const Case cases[] = {
        {"an unknown code", [](sim::NewsServer& news) { news.send(sim::headerOnly(99)); }, true},
        // A code another module binds, and one no module could: neither is this one's.
        {"another module's code", [](sim::NewsServer& news) { news.send(sim::headerOnly(19)); }, true},
        {"a negative code", [](sim::NewsServer& news) { news.send(sim::headerOnly(-1)); }, true},
        {"an error reply", [](sim::NewsServer& news) { news.send(sim::loginErrorReply(1, 2, "e")); }, true},
        {"the server hangs up", [](sim::NewsServer& news) { news.closeConnection(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradingSession s;
        ASSERT_TRUE(loginEverywhere(s));
        sim::NewsServer& news = s.backEnd().news();
        const size_t mark = s.recorder().events().size();
        c.serverDoes(news);
        if (c.clientCloses) {
            EXPECT_TRUE(news.waitForPeerClosed());
        }
        pause(200);
        EXPECT_TRUE(eventsSince(s.recorder(), mark).empty());
        // Nothing reconnects it.
        EXPECT_EQ(news.connectionCount(), 1u);
    }
}

// --- Java news ---------------------------------------------------------------

TEST(TradingJavaNews, EachRequestCarriesItsCodeAndTextAndItsAnswerReachesItsEntry)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    sim::JavaNewsServer& javaNews = s.backEnd().javaNews();
    struct Case {
        const char* name;
        std::function<int(void*)> request;
        WireBytes expected;
        int entry;
        std::string answer;
    };
    const Case cases[] = {
        {"news, empty", [](void* h) { return KVEXReqNewsFromJava(h, ""); }, WireBytes().i32(1).i32(769).i32(0),
         kNewsFromJava, ""},
        {"news", [](void* h) { return KVEXReqNewsFromJava(h, "n1"); }, WireBytes().i32(1).i32(769).text("n1"),
         kNewsFromJava, "n1"},
        {"MT news", [](void* h) { return KVEXReqMTNewsFromJava(h, "{\"a\":1}"); },
         WireBytes().i32(1).i32(770).text("{\"a\":1}"), kMTNewsFromJava, "{\"a\":1}"},
        {"YJ news", [](void* h) { return KVEXReqYJNewsFromJava(h, kNewsText); },
         WireBytes().i32(1).i32(771).text(kNewsText), kYJNewsFromJava, kNewsText},
        {"news, null", [](void* h) { return KVEXReqNewsFromJava(h, nullptr); }, WireBytes().i32(1).i32(769).i32(0),
         kNewsFromJava, ""},
        {"MT news, null", [](void* h) { return KVEXReqMTNewsFromJava(h, nullptr); }, WireBytes().i32(1).i32(770).i32(0),
         kMTNewsFromJava, ""},
        {"YJ news, null", [](void* h) { return KVEXReqYJNewsFromJava(h, nullptr); }, WireBytes().i32(1).i32(771).i32(0),
         kYJNewsFromJava, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = javaNews.requests().size();
        const size_t mark = s.recorder().events().size();
        ASSERT_EQ(c.request(s.handle()), 1);
        ASSERT_TRUE(javaNews.waitForRequests(before + 1));
        EXPECT_EQ(bytesOf(javaNews.requests().back().bytes), c.expected.bytes());
        const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 1);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].entry, c.entry);
        EXPECT_EQ(raised[0].texts, (std::vector<std::string>{c.answer}));
    }
}

TEST(TradingJavaNews, AnswersArriveInTheirOwnOrder)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    const size_t mark = s.recorder().events().size();
    // The three answers come in one write, unasked and not in the order of their codes. The client
    // must deliver them as they come, and the empty text in the middle must neither be skipped nor
    // shift what follows.
    ASSERT_TRUE(s.backEnd().javaNews().send(sim::mtNewsFromJavaReply("mt") + sim::newsFromJavaReply("") +
                                            sim::yjNewsFromJavaReply("yj")));
    const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 3);
    ASSERT_EQ(raised.size(), 3u);
    EXPECT_EQ(raised[0].entry, kMTNewsFromJava);
    EXPECT_EQ(raised[0].texts[0], "mt");
    EXPECT_EQ(raised[1].entry, kNewsFromJava);
    EXPECT_EQ(raised[1].texts[0], "");
    EXPECT_EQ(raised[2].entry, kYJNewsFromJava);
    EXPECT_EQ(raised[2].texts[0], "yj");
}

TEST(TradingJavaNews, AnAnswerInPiecesCallsOnce)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    const std::string answer = sim::newsFromJavaReply(kNewsText);
    const size_t mark = s.recorder().events().size();
    // The pieces are single bytes, so a cut falls inside the length and inside the two-byte
    // characters as well. The text must be put together again without loss.
    ASSERT_TRUE(s.backEnd().javaNews().sendPieces(answer, cutsEvery(answer.size(), 1), 2));
    const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 1, 100);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].entry, kNewsFromJava);
    EXPECT_EQ(raised[0].texts, (std::vector<std::string>{kNewsText}));
}

TEST(TradingJavaNews, RequestsBeforeTheLoginAreQueuedButNeverSent)
{
    TradingSession s;
    // The result 1 says only that the message was put in the queue, not that it will reach a
    // server. The connect made by the login empties the queue and these three are lost.
    EXPECT_EQ(KVEXReqNewsFromJava(s.handle(), "early"), 1);
    EXPECT_EQ(KVEXReqMTNewsFromJava(s.handle(), "early"), 1);
    EXPECT_EQ(KVEXReqYJNewsFromJava(s.handle(), "early"), 1);
    ASSERT_TRUE(loginEverywhere(s));
    sim::JavaNewsServer& javaNews = s.backEnd().javaNews();
    ASSERT_EQ(KVEXReqYJNewsFromJava(s.handle(), "late"), 1);
    ASSERT_TRUE(javaNews.waitForRequests(1));
    pause(100);
    // The complete stream is the late request alone: 8 bytes of header, 4 of length and 4 of text.
    // Any of the early ones would stand in front of it.
    EXPECT_EQ(bytesOf(javaNews.received()), WireBytes().i32(1).i32(771).text("late").bytes());
}

TEST(TradingJavaNews, TheConnectionOutlivesKVEXDisconnect)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    KVEXDisconnect(s.handle());
    // Waiting until the login and news connections are closed makes sure the disconnect has taken
    // effect before the Java-news connection is looked at.
    ASSERT_TRUE(s.backEnd().login().waitForPeerClosed());
    ASSERT_TRUE(s.backEnd().news().waitForPeerClosed());
    EXPECT_FALSE(s.backEnd().javaNews().peerClosed());
    // An open socket alone would not prove much; a request and its answer show that the connection
    // is still served in both directions after the disconnect.
    ASSERT_EQ(KVEXReqMTNewsFromJava(s.handle(), "still here"), 1);
    ASSERT_TRUE(s.recorder().waitFor(kMTNewsFromJava, 1));
    EXPECT_EQ(s.recorder().eventsOf(kMTNewsFromJava)[0].texts[0], "still here");
    EXPECT_FALSE(s.backEnd().javaNews().peerClosed());
}

TEST(TradingJavaNews, TextsTooLongForOneMessageAreRefusedWhole)
{
    TradingSession s;
    // Down, nothing drains the queue: a message of exactly the queue's bytes
    // fits; then not even an empty one.
    const std::string fits(kQueueBytes - 12, 'j');
    // 49,139 characters with 8 bytes of header and 4 of length make exactly 49,151. With the queue
    // then full, even the 12 bytes of an empty request have no room.
    EXPECT_EQ(KVEXReqNewsFromJava(s.handle(), fits.c_str()), 1);
    EXPECT_EQ(KVEXReqNewsFromJava(s.handle(), ""), 0);
    // The connect throws the large message away, so the queue is empty again and the refusals
    // below are due to the size of the text alone.
    ASSERT_TRUE(loginEverywhere(s));

    const std::string tooLong(kQueueBytes - 11, 'j');
    EXPECT_EQ(KVEXReqNewsFromJava(s.handle(), tooLong.c_str()), 0);
    EXPECT_EQ(KVEXReqMTNewsFromJava(s.handle(), tooLong.c_str()), 0);
    EXPECT_EQ(KVEXReqYJNewsFromJava(s.handle(), tooLong.c_str()), 0);
    // A refused message must leave the queue as it was. If part of it had stayed, this small
    // request would arrive behind those bytes and the comparison below would fail.
    ASSERT_EQ(KVEXReqNewsFromJava(s.handle(), "small"), 1);
    ASSERT_TRUE(s.recorder().waitFor(kNewsFromJava, 1));
    pause(50);
    EXPECT_EQ(bytesOf(s.backEnd().javaNews().received()), WireBytes().i32(1).i32(769).text("small").bytes());
}

TEST(TradingJavaNews, UnknownCodesCloseTheConnectionWithoutACallback)
{
    TradingSession s;
    ASSERT_TRUE(loginEverywhere(s));
    const size_t mark = s.recorder().events().size();
    // A header with no body is enough: the client decides on the code alone and closes without
    // waiting for more.
    ASSERT_TRUE(s.backEnd().javaNews().send(sim::headerOnly(775)));
    ASSERT_TRUE(s.backEnd().javaNews().waitForPeerClosed());
    pause(100);
    EXPECT_TRUE(eventsSince(s.recorder(), mark).empty());
}

// --- connections made again while the old one ends -------------------------

TEST(TradingNewsConnections, ASecondLoginsConnectionIsNotClosedByTheEndOfTheFirst)
{
    struct Case {
        const char* name;
        std::function<sim::TradingServer&(sim::TradingBackEnd&)> server;
        std::function<std::string()> reply;
        int entry;
    };
    // The lambdas name their return type so that they return a reference to the server in the
    // back-end. Without it the type would be deduced as a value and they would try to return a
    // copy.
    const Case cases[] = {
        {"news", [](sim::TradingBackEnd& b) -> sim::TradingServer& { return b.news(); },
         [] { return sim::newsReply(sim::sampleNews(8)); }, kNews},
        {"Java news", [](sim::TradingBackEnd& b) -> sim::TradingServer& { return b.javaNews(); },
         [] { return sim::yjNewsFromJavaReply("second"); }, kYJNewsFromJava},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradingSession s;
        ASSERT_TRUE(loginEverywhere(s));
        sim::TradingServer& server = c.server(s.backEnd());
        // The second login reply connects the module again: the old connection
        // ends, and its end is reported while the new one is open.
        ASSERT_EQ(KVEXLoginServer(s.handle(), "user", "secret", "00-11-22-33-44-55", 7, "net"), 1);
        ASSERT_TRUE(s.recorder().waitFor(kLoginResult, 2));
        ASSERT_TRUE(server.waitForConnections(2));
        EXPECT_TRUE(server.waitForPeerClosed(0));
        // The end of connection 0 is handled at some later moment. The pause lets that happen
        // first, so that a wrong close of connection 1 would be seen.
        pause(300);
        EXPECT_FALSE(server.peerClosed(1));
        const size_t mark = s.recorder().events().size();
        // Connection 1 is the second login's. The reply is unasked, so it arrives only if the
        // client still reads that connection.
        ASSERT_TRUE(server.send(c.reply(), 1));
        const std::vector<TradeEvent> raised = settleSince(s.recorder(), mark, 1);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].entry, c.entry);
        EXPECT_FALSE(server.peerClosed(1));
    }
}

TEST(TradingOtherModules, EveryExportRefusesANullHandle)
{
    // No session exists here, so the refusal must come before anything in the handle is touched. 0
    // is the same result the exports give for other refused requests.
    EXPECT_EQ(KVEXReqRiskParam(nullptr), 0);
    EXPECT_EQ(KVEXReqSymbolQuery(nullptr, 1), 0);
    EXPECT_EQ(KVEXReqNewsFromJava(nullptr, "x"), 0);
    EXPECT_EQ(KVEXReqMTNewsFromJava(nullptr, "x"), 0);
    EXPECT_EQ(KVEXReqYJNewsFromJava(nullptr, "x"), 0);
    EXPECT_EQ(KVEXConnectUpdate(nullptr, "127.0.0.1", 1, "x"), 0);
}

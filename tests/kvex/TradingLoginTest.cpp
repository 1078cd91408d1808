// The login connection through the exports, against the simulated login
// server: the bytes of every request, the greeting in pieces and what comes
// behind it, the login reply that connects the servers it names, and what
// the log and the console must never show.
#include "sim/TradingReplies.h"
#include "tests/framework/TestServer.h"
#include "tests/kvex/RecordBytes.h"
#include "tests/kvex/TradingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

using namespace kvextest;

namespace {

std::vector<uint8_t> bytesOf(const WireBytes& w)
{
    return w.bytes();
}

// 交易员 (trader), GBK.
const char* const kGbkUser = "\xbd\xbb\xd2\xd7\xd4\xb1";

} // namespace

// Every login request as the server received it, against bytes written by
// hand; a null text goes out as an empty one.
TEST(TradingLogin, RequestsCarryExactlyTheirFields)
{
    TradingSession s;
    sim::LoginServer& login = s.backEnd().login();
    ASSERT_TRUE(s.connect());
    ASSERT_TRUE(waitForRequest(login, sim::kLoginHello));
    EXPECT_EQ(requestsWith(login, sim::kLoginHello)[0].bytes, wire(header(1)));

    struct Case {
        const char* name;
        int32_t code;
        std::function<int(void*)> send;
        WireBytes expected;
    };
    const Case cases[] = {
        {"login", sim::kLoginRequest,
         [](void* h) { return KVEXLoginServer(h, "trader", "pw", "00-11-22-33-44-55", 7, "net"); },
         header(3).text("trader").text("pw").text("00-11-22-33-44-55").i32(7).text("net")},
        {"login, GBK user and empty texts", sim::kLoginRequest,
         [](void* h) { return KVEXLoginServer(h, kGbkUser, "", "", -1, ""); },
         header(3).text(kGbkUser).text("").text("").i32(-1).text("")},
        {"login, null texts", sim::kLoginRequest,
         [](void* h) { return KVEXLoginServer(h, nullptr, nullptr, nullptr, 0, nullptr); },
         header(3).text("").text("").text("").i32(0).text("")},
        {"create user", sim::kCreateUser,
         [](void* h) { return KVEXCreateUser(h, "u", "p", "first", "second", "third", "mac", 9); },
         header(80).text("u").text("p").text("first").text("second").text("third").text("mac").i32(9)},
        {"create user, null texts", sim::kCreateUser,
         [](void* h) { return KVEXCreateUser(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -9); },
         header(80).text("").text("").text("").text("").text("").text("").i32(-9)},
        {"update password", sim::kUpdatePassword,
         [](void* h) { return KVEXUpdatePassword(h, "u", "old", "new", 0x7fffffff); },
         header(81).text("u").text("old").text("new").i32(0x7fffffff)},
        {"update password, null texts", sim::kUpdatePassword,
         [](void* h) { return KVEXUpdatePassword(h, nullptr, nullptr, nullptr, 3); },
         header(81).text("").text("").text("").i32(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = requestsWith(login, c.code).size();
        ASSERT_EQ(c.send(s.handle()), 1);
        ASSERT_TRUE(waitForRequest(login, c.code, before + 1));
        const auto received = requestsWith(login, c.code);
        ASSERT_EQ(received.size(), before + 1);
        EXPECT_EQ(received.back().bytes, wire(c.expected));
    }

    // The login replies started the heartbeat: its beat is a bare header.
    ASSERT_TRUE(waitForRequest(login, sim::kHeartbeat, 1, 5000));
    EXPECT_EQ(requestsWith(login, sim::kHeartbeat)[0].bytes, wire(header(89)));
}

// The greeting cut in two at every kind of place: connected is raised once,
// when the second piece has arrived. Every connect after the first replaces
// a connection that is still registered; its greeting is still read as one.
TEST(TradingLogin, GreetingInTwoPiecesRaisesConnectedOnceWhenComplete)
{
    TradingSession s;
    sim::LoginServer& login = s.backEnd().login();
    login.setGreet(false);
    const std::string greeting = sim::greeting();
    // Inside the version, after it, inside the time's length, inside the
    // time, in the random sequence's length, before the last byte.
    const size_t cuts[] = {2, 4, 6, 10, 4 + 4 + 17 + 2, greeting.size() - 1};
    for (const size_t cut : cuts) {
        SCOPED_TRACE(cut);
        const size_t connections = login.connectionCount();
        const size_t before = s.recorder().count(kConnected);
        ASSERT_EQ(KVEXConnect(s.handle(), "127.0.0.1", login.port()), 1);
        ASSERT_TRUE(login.waitForConnections(connections + 1));
        ASSERT_TRUE(login.send(greeting.substr(0, cut)));
        pause(300);
        EXPECT_EQ(s.recorder().count(kConnected), before);
        ASSERT_TRUE(login.send(greeting.substr(cut)));
        ASSERT_TRUE(s.recorder().waitFor(kConnected, before + 1));
        pause(100);
        EXPECT_EQ(s.recorder().count(kConnected), before + 1);
    }
    // The last connection serves a login.
    ASSERT_EQ(KVEXLoginServer(s.handle(), "user", "secret", "mac", 0, "net"), 1);
    EXPECT_TRUE(s.recorder().waitFor(kLoginResult, 1));
    EXPECT_EQ(countOf(readLog(), std::string(kClientCountLine) + "2"), 0u) << "a module was registered twice";
}

// A connection's first message is the hello, also when the greeting comes
// at once and the connected callback logs in straight away, on the worker,
// while KVEXConnect is still finishing.
TEST(TradingLogin, HelloGoesFirstEvenWhenConnectedLogsInAtOnce)
{
    TradingSession s;
    sim::LoginServer& login = s.backEnd().login();
    s.recorder().onEntry(kConnected, [](void* h) { KVEXLoginServer(h, "user", "secret", "mac", 0, "net"); });
    constexpr int kConnects = 30;
    for (int i = 0; i < kConnects; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(KVEXConnect(s.handle(), "127.0.0.1", login.port()), 1);
        ASSERT_TRUE(login.waitForConnections(static_cast<size_t>(i + 1)));
        ASSERT_TRUE(login.waitForReceived(wire(header(1)).size() + 4, i));
        const std::string received = login.received(i);
        EXPECT_EQ(received.substr(0, 8), wire(header(1))) << "the connection did not begin with its hello";
    }
}

// A message that arrives in the same read as the greeting stays in the queue
// until further bytes arrive.
TEST(TradingLogin, BytesBehindTheGreetingWaitForTheNextArrival)
{
    TradingSession s;
    sim::LoginServer& login = s.backEnd().login();
    login.setGreet(false);
    ASSERT_EQ(KVEXConnect(s.handle(), "127.0.0.1", login.port()), 1);
    ASSERT_TRUE(login.waitForConnections(1));
    ASSERT_TRUE(login.send(sim::greeting() + sim::loginErrorReply(7, 1234, "late")));
    ASSERT_TRUE(s.recorder().waitFor(kConnected, 1));
    pause(300);
    EXPECT_EQ(s.recorder().count(kError), 0u);

    ASSERT_TRUE(login.send(sim::heartbeatReply()));
    ASSERT_TRUE(s.recorder().waitFor(kError, 1));
    const TradeEvent e = s.recorder().eventsOf(kError)[0];
    EXPECT_EQ(e.ints, (std::vector<int64_t>{7, 1234}));
    EXPECT_EQ(e.texts, (std::vector<std::string>{"late"}));
}

// A port out of range on a live login: the connection ends as for any other
// connect (closed, disconnected once) before the port is refused with 0, so
// nothing the server sends later is read on a connection half reset. The
// next connect is greeted as a new one and its error reply reaches error.
TEST(TradingLogin, BadPortOnALiveLoginEndsTheConnectionBeforeItIsRefused)
{
    TradingSession s;
    sim::LoginServer& login = s.backEnd().login();
    ASSERT_TRUE(s.login());
    for (const int badPort : {70000, 65536, -1}) {
        SCOPED_TRACE(badPort);
        const int live = static_cast<int>(login.connectionCount()) - 1;
        const size_t connected = s.recorder().count(kConnected);
        const size_t disconnected = s.recorder().count(kDisconnected);
        EXPECT_EQ(KVEXConnect(s.handle(), "127.0.0.1", badPort), 0);
        ASSERT_TRUE(waitClosed(login, live, 3000)) << "the live connection stayed open";
        ASSERT_TRUE(s.recorder().waitFor(kDisconnected, disconnected + 1));
        pause(200);
        EXPECT_EQ(s.recorder().count(kDisconnected), disconnected + 1);
        EXPECT_EQ(s.recorder().count(kConnected), connected);
        EXPECT_EQ(login.connectionCount(), static_cast<size_t>(live + 1)) << "a bad port was connected";
        ASSERT_TRUE(s.connect());
    }
    ASSERT_TRUE(login.sendError(7, 1234, "after the bad port"));
    ASSERT_TRUE(s.recorder().waitFor(kError, 1));
    const TradeEvent e = s.recorder().eventsOf(kError)[0];
    EXPECT_EQ(e.ints, (std::vector<int64_t>{7, 1234}));
    EXPECT_EQ(e.texts, (std::vector<std::string>{"after the bad port"}));
}

// A login reply, or KVEXConnectUpdate, naming a port out of range for a
// module that is connected: that module's connection ends before the port
// is refused, as it would before any other connect.
TEST(TradingLogin, BadPortForAConnectedModuleEndsItsConnectionFirst)
{
    TradingSession s;
    sim::TradingBackEnd& b = s.backEnd();
    sim::UpdateServer& update = b.update();
    ASSERT_TRUE(s.loginAndTrade());
    ASSERT_EQ(KVEXConnectUpdate(s.handle(), "127.0.0.1", update.port(), "v"), 1);
    struct Row {
        const char* name;
        int32_t id;
        sim::SimServer* server;
    };
    const Row rows[] = {
        {"order query", sim::kOrderQueryServer, &b.orderQuery()},
        {"account query", sim::kAccountQueryServer, &b.accountQuery()},
        {"market data", sim::kMarketDataServer, &b.marketData()},
        {"trade", sim::kTradeServer, &b.trade()},
        {"domestic market data", sim::kDomesticMarketDataServer, &b.domesticMarketData()},
        {"risk", sim::kRiskServer, &b.risk()},
        {"news", sim::kNewsServer, &b.news()},
        {"java news", sim::kJavaNewsServer, &b.javaNews()},
    };
    std::vector<sim::AddressInfo> badPorts;
    for (const Row& r : rows) {
        ASSERT_TRUE(r.server->waitForConnections(1)) << r.name;
        sim::AddressInfo bad = serverAt(r.id, 0);
        bad.port = 70000;
        badPorts.push_back(bad);
    }
    ASSERT_TRUE(update.waitForConnections(1));
    b.login().setAddresses(badPorts);
    ASSERT_EQ(KVEXLoginServer(s.handle(), "user", "secret", "mac", 0, "net"), 1);
    ASSERT_TRUE(s.recorder().waitFor(kLoginResult, 2));
    EXPECT_EQ(KVEXConnectUpdate(s.handle(), "127.0.0.1", 70000, "v"), 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(waitClosed(*r.server, 0, 3000)) << "its connection stayed open";
        EXPECT_EQ(r.server->connectionCount(), 1u);
    }
    EXPECT_TRUE(waitClosed(update, 0, 3000)) << "the update connection stayed open";
    EXPECT_FALSE(b.login().peerClosed(0));
}

// One recording server stands for every role, so the order in which it
// accepts is the order of the connects. Ids 0, 6, 7 and unknown ones connect
// nothing. When loginResult runs, every module is connected and the rights
// are in place, which the requests made inside the callback show.
TEST(TradingLogin, LoginReplyConnectsTheNamedServersInListOrderBeforeLoginResult)
{
    qxtest::TestServer named;
    TradingSession s;
    sim::LoginServer& login = s.backEnd().login();
    const uint16_t port = named.port();
    login.setAddresses({serverAt(0, port), serverAt(8, port), serverAt(6, port), serverAt(2, port), serverAt(7, port),
                        serverAt(10, port), serverAt(99, port), serverAt(4, port), serverAt(-1, port),
                        serverAt(1, port), serverAt(9, port), serverAt(11, port), serverAt(5, port),
                        serverAt(3, port)});
    login.setLoginResult(4242, 3);

    const Contract shfe = makeContract(5, "cu2406", "FUT", "SHFE");
    const Contract nymex = makeContract(6, "CL", "FUT", "NYMEX");
    std::vector<int> results;
    std::atomic<bool> hookDone{false};
    s.recorder().onEntry(kLoginResult, [&](void* h) {
        results = {KVEXReqRiskParam(h),
                   KVEXReqPortfolio(h),
                   KVEXReqNewsFromJava(h, "j"),
                   KVEXSubscribeOrderState(h),
                   KVEXReqDayPlacedOrder(h, 35),
                   KVEXSubscibeLevel1Data(h, 8, &shfe),
                   KVEXSubscribeMarketData(h, 9, &nymex)};
        hookDone = true;
    });
    ASSERT_TRUE(s.login());
    ASSERT_TRUE(waitFor([&] { return hookDone.load(); }));
    EXPECT_EQ(results, std::vector<int>(results.size(), 1));
    EXPECT_EQ(s.recorder().count(kError), 0u) << "a request inside loginResult was refused";
    const TradeEvent result = s.recorder().eventsOf(kLoginResult)[0];
    EXPECT_EQ(result.ints, (std::vector<int64_t>{4242, 3}));
    EXPECT_EQ(result.texts, (std::vector<std::string>{""}));

    const WireBytes identify = header(1).i32(4242);
    const WireBytes marketIdentify = header(57).i32(4242);
    const std::vector<std::pair<const char*, WireBytes>> expected = {
        {"risk (8)", WireBytes(identify).append(header(46))},
        {"account query (2)", WireBytes(identify).append(header(33))},
        {"java2c (10)", header(769).text("j")},
        {"trade (4)", WireBytes(identify).append(header(4))},
        {"order query (1)", WireBytes(identify).append(header(35).i32(35))},
        {"news (9)", header(83)},
        {"domestic market data (5)", WireBytes(marketIdentify)
                                         .append(header(84).i32(8))
                                         .append(contractBytes(1, 5, "cu2406", "FUT", "SHFE", "CNY", ""))},
        {"market data (3)", WireBytes(marketIdentify)
                                .append(header(6).i32(9))
                                .append(contractBytes(1, 6, "CL", "FUT", "NYMEX", "CNY", ""))},
    };
    ASSERT_TRUE(named.waitForClients(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_TRUE(named.waitReceived(i, expected[i].second.size(), 5000));
        EXPECT_EQ(named.received(i), bytesOf(expected[i].second));
    }
    pause(300);
    EXPECT_EQ(named.clientCount(), expected.size()) << "an id that names no module was connected";
}

// Without a loginResult entry the reply connects no server and hands over no
// rights; the heartbeat starts all the same.
TEST(TradingLogin, WithoutALoginResultEntryTheReplyConnectsNothingAndHandsOverNoRights)
{
    qxtest::TestServer named;
    KVEXCallbacks table = TradingRecorder::table();
    table.loginResult = nullptr;
    TradingSession s(table);
    sim::LoginServer& login = s.backEnd().login();
    std::vector<sim::AddressInfo> everyRole;
    for (const int32_t id : {1, 2, 3, 4, 5, 8, 9, 10})
        everyRole.push_back(serverAt(id, named.port()));
    login.setAddresses(everyRole);

    ASSERT_TRUE(s.connect());
    ASSERT_EQ(KVEXLoginServer(s.handle(), "user", "secret", "mac", 0, "net"), 1);
    // The first beat comes 2 s after the reply was read.
    ASSERT_TRUE(waitForRequest(login, sim::kHeartbeat, 1, 5000));
    EXPECT_EQ(named.clientCount(), 0u);

    // The market-data module still has no rights: refused before it looks at
    // its connection.
    const Contract c = makeContract(5, "cu2406", "FUT", "SHFE");
    EXPECT_EQ(KVEXSubscibeLevel1Data(s.handle(), 3, &c), 0);
    ASSERT_EQ(s.recorder().count(kError), 1u);
    EXPECT_EQ(s.recorder().eventsOf(kError)[0].ints, (std::vector<int64_t>{3, 10004}));
}

// The passwords of a login, a password change and a new user reach the
// server, and neither the log file nor the console.
TEST(TradingLogin, PasswordsReachNeitherTheLogNorTheConsole)
{
    const std::vector<std::string> passwords = {"Pw-login-7731", "Pw-old-2291", "Pw-new-5517", "Pw-create-8812"};
    std::string log;
    testing::internal::CaptureStdout();
    {
        TradingSession s;
        sim::LoginServer& login = s.backEnd().login();
        EXPECT_TRUE(s.connect());
        EXPECT_EQ(KVEXLoginServer(s.handle(), "trader", passwords[0].c_str(), "mac", 0, "net"), 1);
        EXPECT_TRUE(s.recorder().waitFor(kLoginResult, 1));
        EXPECT_EQ(KVEXUpdatePassword(s.handle(), "trader", passwords[1].c_str(), passwords[2].c_str(), 0), 1);
        EXPECT_EQ(KVEXCreateUser(s.handle(), "newbie", passwords[3].c_str(), "a", "b", "c", "mac", 0), 1);
        EXPECT_TRUE(waitForRequest(login, sim::kUpdatePassword));
        EXPECT_TRUE(waitForRequest(login, sim::kCreateUser));
        s.destroy();
        log = readLog();
    }
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find(kClientCountLine), std::string::npos) << "the log file was not written";
    for (const std::string& password : passwords) {
        EXPECT_EQ(log.find(password), std::string::npos) << password << " in the log file";
        EXPECT_EQ(console.find(password), std::string::npos) << password << " on the console";
    }
}

// The simulated trading back-end over real loopback TCP, driven by a plain
// socket client: the login result names the servers that really listen, a
// request that trickles in byte by byte is taken once, and a code a server
// does not know ends the connection.
#include "sim/ByteReader.h"
#include "sim/ByteWriter.h"
#include "sim/SimSocket.h"
#include "sim/TradingBackEnd.h"
#include "sim/TradingCodec.h"
#include "sim/TradingReplies.h"
#include "sim/TradingSamples.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

using sim::ByteWriter;

namespace {

// A plain blocking client; receives with a generous timeout.
class Client {
public:
    explicit Client(uint16_t port) : m_fd(sim::connectLoopback(port)) {}
    ~Client() { sim::closeSocket(m_fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return m_fd != sim::kNoSocket; }
    bool send(const std::string& bytes) { return sim::sendAll(m_fd, bytes.data(), bytes.size()); }
    // Exactly n bytes, or fewer when the server stops sending or hangs up.
    std::string receive(size_t n)
    {
        std::string out;
        char buf[4096];
        while (out.size() < n) {
            const size_t want = std::min(sizeof buf, n - out.size());
            const int got = sim::recvSome(m_fd, buf, static_cast<int>(want), 5000);
            if (got <= 0)
                break;
            out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }
    bool closedByPeer()
    {
        char c;
        return sim::recvSome(m_fd, &c, 1, 5000) == sim::kRecvClosed;
    }

private:
    int m_fd;
};

std::string header(int32_t code)
{
    ByteWriter w;
    w.i32(1).i32(code);
    return w.bytes();
}

class TradingBackEndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_backEnd.start()); }

    sim::TradingBackEnd m_backEnd;
};

TEST_F(TradingBackEndTest, LoginResultNamesTheServersThatListen)
{
    const std::map<int32_t, uint16_t> listening = {
        {1, m_backEnd.orderQuery().port()},
        {2, m_backEnd.accountQuery().port()},
        {3, m_backEnd.marketData().port()},
        {4, m_backEnd.trade().port()},
        {5, m_backEnd.domesticMarketData().port()},
        {8, m_backEnd.risk().port()},
        {9, m_backEnd.news().port()},
        {10, m_backEnd.javaNews().port()},
    };
    Client client(m_backEnd.login().port());
    ASSERT_TRUE(client.connected());
    const std::string greeting = sim::greeting();
    ASSERT_EQ(client.receive(greeting.size()), greeting);

    ByteWriter login;
    login.i32(1).i32(3).text("user").text("pw").text("mac").i32(0).text("net");
    ASSERT_TRUE(client.send(login.bytes()));
    // The default reply is as long as one naming those servers (its numbers
    // aside), whatever ports they have.
    const size_t replySize = sim::loginResultReply(0, 0, m_backEnd.addresses(), {0, 1}).size();
    const std::string reply = client.receive(replySize);
    sim::ByteReader r(reply.data(), reply.size());
    EXPECT_EQ(r.i32(), 1);
    EXPECT_EQ(r.i32(), 18);
    EXPECT_EQ(r.i32(), 1001); // user id
    EXPECT_EQ(r.i32(), 0);    // login code
    r.i32();                  // list version
    const int32_t count = r.i32();
    std::map<int32_t, uint16_t> named;
    for (int32_t i = 0; i < count && r.ok(); ++i) {
        r.i32(); // record version
        const int32_t id = r.i32();
        EXPECT_EQ(r.text(), "127.0.0.1");
        named[id] = static_cast<uint16_t>(r.i32());
    }
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(named, listening);

    // The heartbeat is answered until the test switches that off.
    ASSERT_TRUE(client.send(header(89)));
    EXPECT_EQ(client.receive(8), sim::heartbeatReply());
    m_backEnd.login().setHeartbeatReplies(false);
    ASSERT_TRUE(client.send(header(89) + header(1)));
    ASSERT_TRUE(m_backEnd.login().waitForRequests(4));
    ASSERT_TRUE(client.send(login.bytes()));
    EXPECT_EQ(client.receive(8), header(18)) << "no heartbeat reply ahead of the login result";
}

TEST_F(TradingBackEndTest, AnOrderTricklingInByteByByteIsTakenOnce)
{
    sim::TradeServer& trade = m_backEnd.trade();
    Client client(trade.port());
    ASSERT_TRUE(client.connected());
    ASSERT_EQ(client.receive(sim::greeting().size()), sim::greeting());

    const sim::Contract contract = sim::sampleContract(3);
    const sim::Order order = sim::sampleOrder(3);
    ByteWriter place;
    place.i32(1).i32(15).i32(42);
    sim::writeContract(place, contract);
    sim::writeOrder(place, order);
    for (char byte : place.bytes()) {
        ASSERT_TRUE(client.send(std::string(1, byte)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string expected = sim::orderStatusReply(42, order, sim::sampleOrderState(0), contract);
    EXPECT_EQ(client.receive(expected.size()), expected);

    ASSERT_TRUE(trade.waitForRequests(1));
    const auto requests = trade.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bytes, place.bytes());
    EXPECT_EQ(trade.received(0), place.bytes());
}

TEST_F(TradingBackEndTest, AnUnknownCodeHangsUpAfterTheMessagesBeforeIt)
{
    Client client(m_backEnd.risk().port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(header(46) + header(999) + header(46)));
    EXPECT_EQ(client.receive(sim::riskParamReply(1, 0.5).size()), sim::riskParamReply(1, 0.5));
    EXPECT_TRUE(client.closedByPeer());
    EXPECT_EQ(m_backEnd.risk().requests().size(), 1u);
}

} // namespace

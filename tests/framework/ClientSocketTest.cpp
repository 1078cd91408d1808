// The client socket against real servers on 127.0.0.1.
#include "LogCapture.h"
#include "TestServer.h"
#include "WaitFor.h"
#include "framework/Platform/Socket.h"
#include "framework/Platform/Time.h"
#include "framework/base/ClientSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

using qxtest::ByteVector;
using qxtest::TestServer;
using qxtest::waitFor;

constexpr int kQueueBytes = 49152;
const std::string kConnectFailed = // 客户端异步初始化连接失败=
    "\xbf\xcd\xbb\xa7\xb6\xcb\xd2\xec\xb2\xbd\xb3\xf5\xca\xbc\xbb\xaf\xc1\xac\xbd\xd3\xca\xa7\xb0\xdc=";
const std::string kConnected = "\xbf\xcd\xbb\xa7\xb6\xcb\xc1\xac\xbd\xd3\xb3\xc9\xb9\xa6"; // 客户端连接成功
const std::string kSelectTimeout = // 客户端监select超时或者错误
    "\xbf\xcd\xbb\xa7\xb6\xcb\xbc\xe0"
    "select"
    "\xb3\xac\xca\xb1\xbb\xf2\xd5\xdf\xb4\xed\xce\xf3";

// All or nothing: when the bytes do not fit, the write is not committed and the caller gets false.
bool put(RingQueue& q, const ByteVector& bytes)
{
    RingQueueTransaction t(q);
    const bool ok = q.write(bytes.data(), static_cast<int>(bytes.size()));
    t.commitIf(ok);
    return ok;
}

// Returns n bytes in every case. A read that fails is not committed, so the queue keeps its bytes
// and the caller's comparison fails.
ByteVector take(RingQueue& q, int n)
{
    ByteVector out(static_cast<size_t>(n));
    RingQueueTransaction t(q);
    t.commitIf(q.read(out.data(), n));
    return out;
}

// Byte i of a stream in which no two nearby stretches look alike, so a lost,
// doubled or reordered piece shows.
uint8_t streamByte(size_t i)
{
    // Unsigned arithmetic wraps modulo 2^64, so an index gives the same byte on every run. The
    // shift folds high bits into the low ones before eight of them are picked.
    uint64_t x = i * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    return static_cast<uint8_t>(x >> 17);
}

// Pieces made separately join without a seam: stream(0, 10) followed by stream(10, 5) equals
// stream(0, 15). The partial-send test builds its input this way and checks it in one go.
ByteVector stream(size_t offset, size_t n)
{
    ByteVector v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = streamByte(offset + i);
    return v;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// m_log is declared before m_socket, so the log file is in place before the socket is built and
// outlives it. TearDown also runs after a failed ASSERT, so a connection never leaks into the next
// test.
class ClientSocketTest : public testing::Test {
protected:
    LogCapture m_log{"ClientSocketTest"};
    ClientSocket m_socket{kQueueBytes, -1};

    void TearDown() override { m_socket.close(); }
};

TEST_F(ClientSocketTest, ConnectsThenReceivesAndSendsThroughItsQueues)
{
    TestServer server;
    ASSERT_TRUE(m_socket.connect("127.0.0.1", server.port()));
    EXPECT_TRUE(m_socket.isValid());
    ASSERT_TRUE(server.waitForClients(1));

    const ByteVector hello = {'h', 'e', 'l', 'l', 'o'};
    server.send(0, hello);
    RingQueue& in = *m_socket.recvQueue();
    // recvToQueue also returns true when nothing has arrived yet, and TCP may deliver the five
    // bytes in pieces, so it is called until all are there.
    ASSERT_TRUE(waitFor([&] { return m_socket.recvToQueue() && in.usedBytes() == 5; }));
    EXPECT_EQ(take(in, 5), hello);

    const ByteVector request = stream(0, 300);
    ASSERT_TRUE(put(*m_socket.sendQueue(), request));
    EXPECT_TRUE(m_socket.sendFromQueue());
    EXPECT_EQ(m_socket.sendQueue()->usedBytes(), 0);
    // An empty send queue only means the system took the bytes; the server reads them later on its
    // own.
    ASSERT_TRUE(server.waitReceived(0, request.size()));
    EXPECT_EQ(server.received(0), request);
}

// A second connect without a close must behave like close plus connect: it logs the fact, drops
// the bytes of the old connection and lets the first peer see its end.
TEST_F(ClientSocketTest, ConnectOnAnOpenSocketClosesItAndEmptiesBothQueues)
{
    TestServer server;
    ASSERT_TRUE(m_socket.connect("127.0.0.1", server.port()));
    // Leftovers in both directions. If they survived, the new server would get the tail of an old
    // request and the decoders the tail of an old answer.
    ASSERT_TRUE(put(*m_socket.sendQueue(), stream(0, 10)));
    ASSERT_TRUE(put(*m_socket.recvQueue(), stream(0, 10)));

    ASSERT_TRUE(m_socket.connect("127.0.0.1", server.port()));
    EXPECT_TRUE(contains(m_log.contents(), " [ERROR] - dis before conn\n"));
    EXPECT_EQ(m_socket.sendQueue()->usedBytes(), 0);
    EXPECT_EQ(m_socket.recvQueue()->usedBytes(), 0);
    ASSERT_TRUE(server.waitForClients(2));
    EXPECT_TRUE(server.waitPeerClosed(0));
}

// A port out of range fails as a host that does not resolve does: only after
// the open connection has ended and both queues were emptied, and without
// an attempt to connect anywhere.
TEST_F(ClientSocketTest, PortOutOfRangeIsRefusedOnceTheOpenConnectionEnded)
{
    for (const int port : {70000, 65536, -1}) {
        SCOPED_TRACE(port);
        TestServer server;
        ASSERT_TRUE(m_socket.connect("127.0.0.1", server.port()));
        const uint64_t epoch = m_socket.epoch();
        ASSERT_TRUE(put(*m_socket.sendQueue(), stream(0, 10)));
        ASSERT_TRUE(put(*m_socket.recvQueue(), stream(0, 10)));
        const size_t logged = m_log.contents().size();

        EXPECT_FALSE(m_socket.connect("127.0.0.1", port));
        EXPECT_FALSE(m_socket.isValid());
        EXPECT_NE(m_socket.epoch(), epoch);
        EXPECT_EQ(m_socket.sendQueue()->usedBytes(), 0);
        EXPECT_EQ(m_socket.recvQueue()->usedBytes(), 0);
        const std::string log = m_log.contents().substr(logged);
        EXPECT_TRUE(contains(log, " [ERROR] - dis before conn\n")) << log;
        EXPECT_FALSE(contains(log, kConnectFailed)) << log;
        EXPECT_TRUE(server.waitPeerClosed(0));
        EXPECT_EQ(server.clientCount(), 1u);
    }
}

// A close (or a new connect) while the poll loop waits on the descriptor ends
// the connection at once but leaves the descriptor open until the wait is
// over; a descriptor outside the wait is closed at once as ever.
TEST_F(ClientSocketTest, ADescriptorInThePollWaitIsClosedOnlyWhenTheWaitEnds)
{
    // The two ways to end a connection under the wait take turns, each against a server of its
    // own, so client 0 is always the first connection of the round.
    for (const bool byConnect : {false, true}) {
        SCOPED_TRACE(byConnect ? "connect" : "close");
        TestServer server;
        ASSERT_TRUE(m_socket.connect("127.0.0.1", server.port()));
        ASSERT_TRUE(server.waitForClients(1));
        const uint64_t epoch = m_socket.epoch();
        // beginWait hands out the descriptor to poll and marks it as being waited on; from here to
        // endWait it must not be closed.
        ASSERT_EQ(m_socket.beginWait(), m_socket.fd());

        if (byConnect)
            ASSERT_TRUE(m_socket.connect("127.0.0.1", server.port()));
        else
            ASSERT_EQ(m_socket.close(), 0);
        // The epoch changes although the descriptor is still open, so it tells the old connection
        // from what follows without looking at descriptor numbers.
        EXPECT_NE(m_socket.epoch(), epoch) << "the connection did not end at once";
        EXPECT_FALSE(server.waitPeerClosed(0, 200)) << "closed under the wait";
        m_socket.endWait();
        // Ending the wait performs the close that was put off. In the connect round this must hit
        // the old descriptor, not the new connection's.
        EXPECT_TRUE(server.waitPeerClosed(0));
        // Ends the connection the connect round opened; after the close round there is nothing
        // left to close, and the result does not matter.
        m_socket.close();
    }
    TestServer server;
    ASSERT_TRUE(m_socket.connect("127.0.0.1", server.port()));
    ASSERT_TRUE(server.waitForClients(1));
    // A wait that began and ended with no close in between must leave no mark behind, or the close
    // below would be put off with nobody to finish it.
    m_socket.beginWait();
    m_socket.endWait();
    ASSERT_EQ(m_socket.close(), 0);
    EXPECT_TRUE(server.waitPeerClosed(0, 1000)) << "a descriptor out of the wait stayed open";
}

TEST_F(ClientSocketTest, RefusedConnectFailsWithoutWaitingForTheTimeout)
{
    // A port nobody listens on makes loopback answer with a refusal right away.
    ASSERT_FALSE(m_socket.connect("127.0.0.1", TestServer::closedPort()));
    EXPECT_FALSE(m_socket.isValid());
    EXPECT_EQ(m_socket.fd(), -1);
    const std::string log = m_log.contents();
    EXPECT_TRUE(contains(log, kConnectFailed)) << log;
    // Refused is an answer, not a time-out: the 2 s wait must not be what ended it.
    EXPECT_FALSE(contains(log, kSelectTimeout)) << log;
}

TEST_F(ClientSocketTest, ConnectThatFailsAtOnceIsNeverReportedAsASuccess)
{
    // The system refuses a TCP connect to the broadcast address before any
    // packet leaves: the failure comes from connect itself, not from the wait.
    EXPECT_FALSE(m_socket.connect("255.255.255.255", 9));
    EXPECT_FALSE(m_socket.isValid());
    const std::string log = m_log.contents();
    EXPECT_TRUE(contains(log, kConnectFailed)) << log;
    // A connect that fails at once must not fall through to the success line, and without the
    // select line in the log it is clear that no wait took place.
    EXPECT_FALSE(contains(log, kConnected)) << log;
    EXPECT_FALSE(contains(log, kSelectTimeout)) << log;
}

// PendingTarget supplies a port where a connect stays undecided, neither accepted nor refused, so
// only the time-out can end it. Systems that do not allow this skip the test.
TEST_F(ClientSocketTest, ServerThatNeverAcceptsTimesOutAfterTwoSeconds)
{
    qxtest::PendingTarget target;
    if (!target.ready())
        GTEST_SKIP() << "this system never left a loopback connect pending";
    const uint64_t start = QX::os::monotonicMs();
    EXPECT_FALSE(m_socket.connect("127.0.0.1", target.port()));
    // The bound sits below the 2 s of the wait to leave slack for coarse timers, yet far above the
    // time a refusal takes.
    EXPECT_GE(QX::os::monotonicMs() - start, 1500u);
    EXPECT_FALSE(m_socket.isValid());
    EXPECT_TRUE(contains(m_log.contents(), kSelectTimeout));
}

// A close from another thread cancels a connect that waits for its server:
// the connect returns false soon, and never touches a descriptor number the
// system may meanwhile have given to another socket (it would find that one
// connected and report a connection that never existed).
TEST_F(ClientSocketTest, CloseCancelsAPendingConnectWithoutTouchingAReusedDescriptor)
{
    qxtest::PendingTarget target;
    if (!target.ready())
        GTEST_SKIP() << "this system never left a loopback connect pending";
    TestServer server;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> result{-1};
        std::thread connecting([&] { result = m_socket.connect("127.0.0.1", target.port()) ? 1 : 0; });
        QX::os::sleepMs(100); // well inside its 2 s wait
        const uint64_t cancelledAt = QX::os::monotonicMs();
        EXPECT_EQ(m_socket.close(), 0) << "a pending connect counts as something to close";

        // New sockets, likely numbered like the one the connect waits on.
        std::vector<int> others;
        for (int i = 0; i < 4; ++i) {
            const int fd = QX::os::tcpSocket();
            ASSERT_GT(fd, 0);
            QX::os::setNonBlocking(fd);
            QX::os::connectIPv4(fd, "127.0.0.1", server.port());
            others.push_back(fd);
        }
        connecting.join();
        EXPECT_EQ(result, 0);
        EXPECT_LT(QX::os::monotonicMs() - cancelledAt, 1000u) << "the cancel ends the wait";
        EXPECT_FALSE(m_socket.isValid());
        for (int fd : others) {
            EXPECT_GT(QX::os::waitWritable(fd, 5000), 0);
            EXPECT_EQ(QX::os::pendingError(fd), 0) << "another socket was touched";
            EXPECT_EQ(QX::os::closeSocket(fd), 0);
        }
    }
}

// The .invalid domain is reserved and never resolves, so the failure comes from the name lookup
// and no descriptor may be left behind.
TEST_F(ClientSocketTest, UnresolvableHostFailsWithoutASocket)
{
    EXPECT_FALSE(m_socket.connect("no-such-host.invalid", 9));
    EXPECT_EQ(m_socket.fd(), -1);
    EXPECT_TRUE(contains(m_log.contents(), " [ERROR] - Host error\n"));
}

TEST_F(ClientSocketTest, NullOrEmptyHostMeansThisComputer)
{
    TestServer::Options options;
    options.anyInterface = true;
    TestServer server(options);
    const char* const hosts[] = {nullptr, ""};
    size_t accepted = 0;
    for (const char* host : hosts) {
        ClientSocket s(kQueueBytes, -1);
        EXPECT_TRUE(s.connect(host, server.port())) << (host ? "empty host" : "null host");
        // The server's count includes clients that have left, hence 1 for the null host and 2 for
        // the empty one.
        EXPECT_TRUE(server.waitForClients(++accepted));
        s.close();
    }
}

// Whether a send step carried a request whose reply may follow: any
// request but a keep-alive, sent since the last step that sent everything.
TEST_F(ClientSocketTest, SendStepAwaitsAReplyUnlessItCarriedOnlyKeepAlives)
{
    TestServer server;
    ASSERT_TRUE(m_socket.connect("127.0.0.1", server.port()));
    ASSERT_TRUE(server.waitForClients(1));
    RingQueue& out = *m_socket.sendQueue();
    const auto queue = [&](bool keepAlive) {
        RingQueueTransaction t(out);
        const ByteVector bytes = stream(0, 12);
        const bool written = out.write(bytes.data(), static_cast<int>(bytes.size()));
        if (written && keepAlive)
            m_socket.markKeepAlive();
        t.commitIf(written);
    };
    struct Case {
        const char* name;
        std::vector<bool> keepAlives; // the requests queued before one send step, in order
        bool awaits;
    };
    const Case cases[] = {
        {"a request", {false}, true},
        {"a keep-alive", {true}, false},
        {"two keep-alives", {true, true}, false},
        {"a keep-alive, then a request", {true, false}, true},
        {"a request, then a keep-alive", {false, true}, true},
        {"a keep-alive after a send that awaited", {true}, false},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool keepAlive : c.keepAlives)
            queue(keepAlive);
        ASSERT_TRUE(m_socket.sendFromQueue());
        ASSERT_EQ(out.usedBytes(), 0);
        EXPECT_EQ(m_socket.lastSendAwaitsReply(), c.awaits);
        sent += 12 * c.keepAlives.size();
    }
    // A step with nothing to send awaits nothing either.
    ASSERT_TRUE(m_socket.sendFromQueue());
    EXPECT_FALSE(m_socket.lastSendAwaitsReply());
    EXPECT_TRUE(server.waitReceived(0, sent));
}

TEST_F(ClientSocketTest, PartialSendsKeepTheStreamInOrder)
{
    TestServer::Options options;
    options.recvBuffer = 2048;
    TestServer server(options);
    server.setReading(false);
    ASSERT_TRUE(m_socket.connect("127.0.0.1", server.port()));
    QX::os::setSendBuffer(m_socket.fd(), 2048);
    ASSERT_TRUE(server.waitForClients(1));

    RingQueue& out = *m_socket.sendQueue();
    size_t queued = 0;
    bool sawPartial = false;
    bool backedUp = false;
    for (int round = 0; round < 400 && !backedUp; ++round) {
        const int room = out.freeBytes();
        ASSERT_TRUE(put(out, stream(queued, static_cast<size_t>(room))));
        queued += static_cast<size_t>(room);
        const int before = out.usedBytes();
        ASSERT_TRUE(m_socket.sendFromQueue());
        const int after = out.usedBytes();
        sawPartial = sawPartial || (after > 0 && after < before);
        backedUp = after == before; // would block: nothing taken, socket kept
        QX::os::sleepMs(1);
    }
    ASSERT_TRUE(backedUp);
    EXPECT_TRUE(sawPartial);
    EXPECT_TRUE(m_socket.isValid());

    server.setReading(true);
    ASSERT_TRUE(waitFor([&] {
        EXPECT_TRUE(m_socket.sendFromQueue());
        return out.usedBytes() == 0;
    }));
    ASSERT_TRUE(server.waitReceived(0, queued));
    const ByteVector got = server.received(0);
    ASSERT_EQ(got.size(), queued);
    EXPECT_TRUE(got == stream(0, queued)) << "the stream arrived out of order";
}

// The last bytes and the end of the stream may be seen in the same call. The socket closes, but
// unlike a new connect this leaves the receive queue filled, so the decoders can still read the
// final message.
TEST_F(ClientSocketTest, PeerCloseClosesTheSocketAndKeepsReceivedBytes)
{
    TestServer server;
    ASSERT_TRUE(m_socket.connect("127.0.0.1", server.port()));
    ASSERT_TRUE(server.waitForClients(1));
    const ByteVector last = {1, 2, 3, 4, 5};
    server.send(0, last);
    server.closeClient(0);

    ASSERT_TRUE(waitFor([&] { return !m_socket.recvToQueue(); }));
    EXPECT_FALSE(m_socket.isValid());
    EXPECT_EQ(m_socket.fd(), -1);
    ASSERT_EQ(m_socket.recvQueue()->usedBytes(), 5);
    EXPECT_EQ(take(*m_socket.recvQueue(), 5), last);
}

TEST_F(ClientSocketTest, SendingToAPeerThatClosedEndsTheSocketNotTheProcess)
{
    TestServer server;
    ASSERT_TRUE(m_socket.connect("127.0.0.1", server.port()));
    ASSERT_TRUE(server.waitForClients(1));
    server.closeClient(0);
    ASSERT_TRUE(waitFor([&] {
        RingQueue& out = *m_socket.sendQueue();
        put(out, stream(0, static_cast<size_t>(out.freeBytes())));
        return !m_socket.sendFromQueue(); // a broken pipe would have killed us here
    }));
    EXPECT_FALSE(m_socket.isValid());
}

TEST_F(ClientSocketTest, FullReceiveQueueIsNotReadUntilTheDecodersMakeRoom)
{
    TestServer server;
    ASSERT_TRUE(m_socket.connect("127.0.0.1", server.port()));
    ASSERT_TRUE(server.waitForClients(1));
    RingQueue& in = *m_socket.recvQueue();
    // Fills the queue to its last byte, so the tail sent below has to stay in the system's buffer.
    const ByteVector filler = stream(0, static_cast<size_t>(in.freeBytes()));
    ASSERT_TRUE(put(in, filler));

    const ByteVector tail = {7, 8, 9};
    server.send(0, tail);
    ASSERT_TRUE(server.waitAllSent(0));
    QX::os::sleepMs(20);
    // Must be true: a recv with room for zero bytes returns 0, the same as a peer's close, so a
    // full queue must not be taken for a lost connection.
    EXPECT_TRUE(m_socket.recvToQueue());
    EXPECT_EQ(in.freeBytes(), 0);

    EXPECT_EQ(take(in, 10), ByteVector(filler.begin(), filler.begin() + 10));
    // Ten bytes were taken and three arrive, which leaves 10 - 3 = 7 free.
    ASSERT_TRUE(waitFor([&] { return m_socket.recvToQueue() && in.freeBytes() == 7; }));
    ByteVector expected(filler.begin() + 10, filler.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(take(in, in.usedBytes()), expected);
}

TEST_F(ClientSocketTest, CloseFromTwoThreadsAtOnceClosesOnce)
{
    TestServer server;
    for (int i = 0; i < 50; ++i) {
        ClientSocket s(kQueueBytes, -1);
        ASSERT_TRUE(s.connect("127.0.0.1", server.port()));
        std::atomic<bool> go{false};
        int results[2] = {};
        std::thread a([&] {
            while (!go) {
            }
            results[0] = s.close();
        });
        std::thread b([&] {
            while (!go) {
            }
            results[1] = s.close();
        });
        go = true;
        a.join();
        b.join();
        EXPECT_EQ((results[0] == 0) + (results[1] == 0), 1) << results[0] << " " << results[1];
        EXPECT_EQ(results[0] + results[1], -1);
    }
}

TEST_F(ClientSocketTest, SecondCloseLeavesAReusedDescriptorAlone)
{
    TestServer server;
    ASSERT_TRUE(m_socket.connect("127.0.0.1", server.port()));
    EXPECT_EQ(m_socket.close(), 0);

    // Likely the same number the system just freed.
    const int other = QX::os::tcpSocket();
    ASSERT_GT(other, 0);
    // The socket must have forgotten its number by now; closing by the old number would hit the
    // descriptor just opened.
    EXPECT_EQ(m_socket.close(), -1);

    QX::os::setNonBlocking(other);
    QX::os::connectIPv4(other, "127.0.0.1", server.port());
    EXPECT_GT(QX::os::waitWritable(other, 5000), 0);
    EXPECT_EQ(QX::os::pendingError(other), 0) << "the other socket was closed under it";
    EXPECT_EQ(QX::os::closeSocket(other), 0);
}

// The readiness wait reports which of its descriptors are ready: only the
// socket with bytes to read is readable, a connected socket is writable, a
// descriptor below 1 is never ready and fails nothing, and a zero wait over
// sockets with nothing to read reports none.
TEST(SocketLayerTest, ReadinessWaitReportsWhichDescriptorsAreReady)
{
    TestServer server;
    int fds[3] = {-1, -1, -1};
    for (int i = 0; i < 2; ++i) {
        fds[i] = QX::os::tcpSocket();
        ASSERT_GT(fds[i], 0);
        QX::os::setNonBlocking(fds[i]);
        QX::os::connectIPv4(fds[i], "127.0.0.1", server.port());
        ASSERT_GT(QX::os::waitWritable(fds[i], 5000), 0);
        ASSERT_TRUE(server.waitForClients(static_cast<size_t>(i) + 1));
    }
    bool readable[3] = {true, true, true};
    bool writable[1] = {false};
    EXPECT_EQ(QX::os::waitReady(fds, 3, nullptr, 0, 0, readable, writable), 0);
    EXPECT_FALSE(readable[0] || readable[1] || readable[2]);

    server.send(1, ByteVector{1, 2, 3});
    EXPECT_EQ(QX::os::waitReady(fds, 3, nullptr, 0, 10 * 1000 * 1000, readable, nullptr), 1);
    EXPECT_FALSE(readable[0]);
    EXPECT_TRUE(readable[1]);
    EXPECT_FALSE(readable[2]);

    EXPECT_EQ(QX::os::waitReady(fds, 1, fds, 1, 0, readable, writable), 1);
    EXPECT_FALSE(readable[0]);
    EXPECT_TRUE(writable[0]);

    for (const int fd : {fds[0], fds[1]})
        QX::os::closeSocket(fd);
}

// Descriptor 0 reads as "no socket": a new socket never gets it, even when
// standard input was closed.
TEST(SocketLayerTest, NewSocketIsNeverDescriptorZero)
{
    // With 0 closed, it is the lowest free number and the one the system would hand out next. The
    // copy keeps the real input so it can be put back.
    const int savedInput = dup(0);
    close(0);
    const int fd = QX::os::tcpSocket();
    EXPECT_GT(fd, 0);
    if (fd > 0)
        QX::os::closeSocket(fd);
    // dup2 first closes whatever sits on 0, so standard input comes back even if the check above
    // failed.
    dup2(savedInput, 0);
    close(savedInput);
}

} // namespace

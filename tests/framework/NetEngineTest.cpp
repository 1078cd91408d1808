// The network engine and its poll loop against real servers on 127.0.0.1.
#include "LogCapture.h"
#include "OwnedConnection.h"
#include "TestServer.h"
#include "WaitFor.h"
#include "framework/Platform/Process.h"
#include "framework/Platform/Socket.h"
#include "framework/Platform/Time.h"
#include "framework/base/Coder.h"
#include "framework/base/ConnectionList.h"
#include "framework/base/EngineCore.h"
#include "framework/base/NetBusiness.h"
#include "framework/base/NetEngine.h"
#include "framework/base/NetworkTask.h"
#include "framework/base/SharedEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using qxtest::Bytes;
using qxtest::ByteVector;
using qxtest::TestServer;
using qxtest::waitFor;

constexpr int kQueueBytes = 49152;
constexpr int32_t kValueMessage = 1; // header, then one int32
constexpr int32_t kTextMessage = 2;  // header, then one string

const std::string kClientCount = "\xb5\xb1\xc7\xb0\xbf\xcd\xbb\xa7\xb6\xcb\xca\xfd\xc1\xbf\xce\xaa"; // 当前客户端数量为
const std::string kQueueFull = // 解码失败，但是队列已满，说明编码数据大于队列大小，请检查编码函数是否有问题
    "\xbd\xe2\xc2\xeb\xca\xa7\xb0\xdc\xa3\xac\xb5\xab\xca\xc7\xb6\xd3\xc1\xd0\xd2\xd1\xc2\xfa\xa3\xac"
    "\xcb\xb5\xc3\xf7\xb1\xe0\xc2\xeb\xca\xfd\xbe\xdd\xb4\xf3\xd3\xda\xb6\xd3\xc1\xd0\xb4\xf3\xd0\xa1"
    "\xa3\xac\xc7\xeb\xbc\xec\xb2\xe9\xb1\xe0\xc2\xeb\xba\xaf\xca\xfd\xca\xc7\xb7\xf1\xd3\xd0\xce\xca"
    "\xcc\xe2";

ByteVector valueMessage(int32_t value)
{
    return Bytes().i32(1).i32(kValueMessage).i32(value);
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A connection that decodes header + int32 messages and records every call.
class TestClient : public NetBusiness {
public:
    static std::atomic<int> s_live;

    explicit TestClient(int fd = -1) : NetBusiness(kQueueBytes, fd) { ++s_live; }
    ~TestClient() override { --s_live; }

    bool onReceive() override
    {
        RingQueue& q = *socket()->recvQueue();
        Coder coder(&q);
        int32_t version = -1;
        int32_t code = -1;
        int32_t value = 0;
        std::string text;
        {
            RingQueueTransaction t(q);
            coder.decode(version);
            coder.decode(code);
            if (code == kTextMessage)
                coder.decode(text);
            else
                coder.decode(value);
            t.commitIf(coder.isValid());
        }
        const bool whole = coder.isValid();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_results.push_back(whole);
            if (whole && code == kValueMessage)
                m_values.push_back(value);
        }
        if (whole) {
            std::function<void(TestClient&)> hook;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                hook.swap(m_onceDecoded);
            }
            if (hook)
                hook(*this); // may let the last reference but the pass's go
        }
        if (whole && m_holdPass) {
            m_inPass = true;
            waitFor([&] { return !m_holdPass.load(); });
            m_inPass = false;
        }
        return whole;
    }

    void onDisconnected() override
    {
        ++m_disconnects;
        std::function<void(TestClient&)> hook;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            hook.swap(m_onceDisconnected);
        }
        if (hook)
            hook(*this);
    }

    std::vector<bool> results() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results;
    }
    std::vector<int32_t> values() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }
    int disconnects() const { return m_disconnects; }
    void onceDisconnected(std::function<void(TestClient&)> hook)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onceDisconnected = std::move(hook);
    }
    // Runs on the poll thread after the next whole message.
    void onceDecoded(std::function<void(TestClient&)> hook)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onceDecoded = std::move(hook);
    }

    std::atomic<bool> m_holdPass{false}; // a decoded message keeps the pass until cleared
    std::atomic<bool> m_inPass{false};

private:
    mutable std::mutex m_mutex;
    std::vector<bool> m_results;
    std::vector<int32_t> m_values;
    std::function<void(TestClient&)> m_onceDisconnected;
    std::function<void(TestClient&)> m_onceDecoded;
    std::atomic<int> m_disconnects{0};
};

std::atomic<int> TestClient::s_live{0};

using Owned = qxtest::OwnedConnection<TestClient>;

// The server ends of loopback connections, driven from the test's own thread:
// what it sends is on the wire at once, and what the client sends is read
// as soon as the test asks for it.
class DirectPeer {
public:
    DirectPeer() : m_listener(QX::os::tcpSocket())
    {
        QX::os::bindLoopback(m_listener, 0);
        QX::os::listenOn(m_listener, 256);
        m_port = QX::os::localPort(m_listener);
    }
    ~DirectPeer()
    {
        for (const int fd : m_ends)
            QX::os::closeSocket(fd);
        QX::os::closeSocket(m_listener);
    }
    DirectPeer(const DirectPeer&) = delete;
    DirectPeer& operator=(const DirectPeer&) = delete;

    uint16_t port() const { return m_port; }
    // The next connection a client made (blocks until there is one).
    bool accept()
    {
        const int fd = QX::os::acceptOne(m_listener, nullptr, nullptr);
        if (fd < 0)
            return false;
        QX::os::setNoDelay(fd);
        m_ends.push_back(fd);
        return true;
    }
    // Sends every byte on the i-th accepted connection (blocking).
    bool send(size_t i, const ByteVector& bytes)
    {
        size_t at = 0;
        while (at < bytes.size()) {
            const int n = QX::os::sendSome(m_ends.at(i), reinterpret_cast<const char*>(bytes.data() + at),
                                           static_cast<int>(bytes.size() - at));
            if (n <= 0)
                return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads n bytes from the i-th connection, waiting at most timeoutMs.
    ByteVector receive(size_t i, size_t n, uint32_t timeoutMs = 10000)
    {
        ByteVector in;
        const uint64_t deadline = QX::os::monotonicMs() + timeoutMs;
        const int fd = m_ends.at(i);
        while (in.size() < n && QX::os::monotonicMs() < deadline) {
            if (QX::os::waitReadable(&fd, 1, 10000) <= 0)
                continue;
            char buffer[4096];
            const int got = QX::os::recvSome(fd, buffer, static_cast<int>(sizeof buffer));
            if (got <= 0)
                break;
            in.insert(in.end(), buffer, buffer + got);
        }
        return in;
    }

private:
    int m_listener;
    uint16_t m_port = 0;
    std::vector<int> m_ends;
};

// Queues one request on c's send queue from a thread of its own, as a
// caller's thread does (or, as a keep-alive, a heartbeat's timer).
void queueFromAnotherThread(TestClient* c, const ByteVector& request, bool keepAlive = false)
{
    std::thread sender([&] {
        RingQueue& out = *c->socket()->sendQueue();
        RingQueueTransaction t(out);
        const bool written = out.write(request.data(), static_cast<int>(request.size()));
        if (written && keepAlive)
            c->socket()->markKeepAlive();
        t.commitIf(written);
    });
    sender.join();
}

// An engine's poll state with one poll task that a thread of the test runs
// pass after pass, so that a test can count the passes.
class CountedLoop {
public:
    CountedLoop()
    {
        m_core.addTask(std::make_unique<NetworkTask>(&m_core));
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                m_core.tasks().front()->run();
                ++m_passes;
            }
        });
    }
    ~CountedLoop()
    {
        m_stop = true;
        m_core.wake();
        m_thread.join();
        for (NetBusiness* c : m_core.takeAll())
            c->release();
    }
    CountedLoop(const CountedLoop&) = delete;
    CountedLoop& operator=(const CountedLoop&) = delete;

    void add(NetBusiness* c)
    {
        m_core.registerClient(c);
        m_core.wake();
    }
    uint64_t passes() const { return m_passes.load(); }
    uint64_t spinDeadline() const { return m_core.spinDeadline(); }

private:
    EngineCore m_core{nullptr, nullptr};
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_passes{0};
    std::thread m_thread;
};

// c connected to the peer, its connection served by the loop.
void serveOne(DirectPeer& peer, Owned& c, CountedLoop& loop)
{
    ASSERT_TRUE(c->socket()->connect("127.0.0.1", peer.port()));
    ASSERT_TRUE(peer.accept());
    loop.add(c.get());
}

class NetEngineTest : public testing::Test {
protected:
    LogCapture m_log{"NetEngineTest"};
    TestServer m_server;
    NetEngine m_engine{1, nullptr};

    void connect(TestClient* c)
    {
        ASSERT_TRUE(c->socket()->connect("127.0.0.1", m_server.port()));
        m_engine.addClient(c);
    }
};

TEST_F(NetEngineTest, MessageArrivingByteByByteIsOfferedOnlyWhenBytesArrive)
{
    Owned c;
    connect(c.get());
    ASSERT_TRUE(m_server.waitForClients(1));
    m_server.send(0, valueMessage(42), true);

    ASSERT_TRUE(waitFor([&] { return c->values().size() == 1 && !c->results().back(); }));
    EXPECT_EQ(c->values(), std::vector<int32_t>{42});
    const std::vector<bool> results = c->results();
    EXPECT_EQ(std::count(results.begin(), results.end(), true), 1);
    // At most one attempt per arrival of bytes (12 of them) and the final
    // "need more": a loop that retried without new bytes would make thousands.
    EXPECT_LE(results.size(), 13u);
}

TEST_F(NetEngineTest, TwoMessagesInOneReadAreDecodedInOnePass)
{
    Owned c;
    connect(c.get());
    ASSERT_TRUE(m_server.waitForClients(1));
    m_server.send(0, Bytes().append(valueMessage(7)).append(valueMessage(8)));

    ASSERT_TRUE(waitFor([&] { return c->results().size() >= 3; }));
    QX::os::sleepMs(20);
    EXPECT_EQ(c->results(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(c->values(), (std::vector<int32_t>{7, 8}));
}

TEST_F(NetEngineTest, RequestQueuedFromAnotherThreadIsSentByThePollLoop)
{
    Owned c;
    connect(c.get());
    ASSERT_TRUE(m_server.waitForClients(1));
    const ByteVector request = valueMessage(123);
    for (int i = 0; i < 100; ++i) {
        RingQueue& out = *c->socket()->sendQueue();
        RingQueueTransaction t(out);
        t.commitIf(out.write(request.data(), static_cast<int>(request.size())));
    }
    ASSERT_TRUE(m_server.waitReceived(0, 100 * request.size()));
    ByteVector expected;
    for (int i = 0; i < 100; ++i)
        expected.insert(expected.end(), request.begin(), request.end());
    EXPECT_EQ(m_server.received(0), expected);
    EXPECT_TRUE(c->results().empty()) << "nothing arrived, so nothing was decoded";
}

TEST_F(NetEngineTest, MessageLargerThanTheReceiveQueueClosesTheConnection)
{
    Owned c;
    connect(c.get());
    ASSERT_TRUE(m_server.waitForClients(1));
    m_server.send(0, Bytes().i32(1).i32(kTextMessage).str(std::string(59992, 'x')));

    ASSERT_TRUE(waitFor([&] { return c->disconnects() == 1; }));
    EXPECT_FALSE(c->socket()->isValid());
    EXPECT_EQ(occurrences(m_log.contents(), " [ERROR] - " + kQueueFull + "\n"), 1u);
    EXPECT_TRUE(c->values().empty());
}

TEST_F(NetEngineTest, ClosedConnectionIsReportedOnceAndLeavesTheEngine)
{
    Owned c;
    connect(c.get());
    EXPECT_EQ(m_engine.connections()->size(), 1);
    ASSERT_TRUE(m_server.waitForClients(1));
    m_server.closeClient(0);

    ASSERT_TRUE(waitFor([&] { return c->disconnects() == 1 && c->refCount() == 1; }));
    EXPECT_EQ(c->engine(), nullptr);
    EXPECT_EQ(m_engine.connections()->size(), 0);
    QX::os::sleepMs(50);
    EXPECT_EQ(c->disconnects(), 1);
    EXPECT_TRUE(c->results().empty());
}

TEST_F(NetEngineTest, ReconnectFromOnDisconnectedStaysRegisteredAndPolled)
{
    Owned c;
    connect(c.get());
    ASSERT_TRUE(m_server.waitForClients(1));
    const uint16_t port = m_server.port();
    std::atomic<bool> reconnected{false};
    std::atomic<bool> registeredAgain{false};
    c->onceDisconnected([&](TestClient& self) {
        reconnected = self.socket()->connect("127.0.0.1", port);
        m_engine.addClient(&self);
        registeredAgain = true;
    });
    m_server.closeClient(0);

    ASSERT_TRUE(m_server.waitForClients(2));
    ASSERT_TRUE(waitFor([&] { return registeredAgain.load(); }));
    EXPECT_TRUE(reconnected);
    EXPECT_EQ(c->engine(), &m_engine);
    EXPECT_EQ(m_engine.connections()->size(), 1);

    m_server.send(1, valueMessage(99));
    ASSERT_TRUE(waitFor([&] { return c->values().size() == 1; }));
    EXPECT_EQ(c->values(), std::vector<int32_t>{99});
    EXPECT_EQ(c->disconnects(), 1);

    // The old registration's reference was dropped: one removal leaves the
    // owner's alone (once the pass that may hold c has let it go).
    m_engine.removeClient(c.get());
    EXPECT_TRUE(waitFor([&] { return c->refCount() == 1; }));
}

TEST_F(NetEngineTest, OwnerThatLeavesAndReconnectsDropsEachRegistrationOnce)
{
    Owned c;
    connect(c.get());
    for (int i = 1; i <= 30; ++i) {
        SCOPED_TRACE(i);
        // The poll loop may find the closed socket and take the connection
        // off while the owner removes it: one of them drops the reference.
        c->socket()->close();
        m_engine.removeClient(c.get());
        EXPECT_EQ(c->engine(), nullptr);
        connect(c.get());
        ASSERT_TRUE(m_server.waitForClients(static_cast<size_t>(i) + 1));
        m_server.send(static_cast<size_t>(i), valueMessage(i));
        ASSERT_TRUE(waitFor([&] { return c->values().size() == static_cast<size_t>(i); }));
    }
    m_engine.removeClient(c.get());
    EXPECT_TRUE(waitFor([&] { return c->refCount() == 1; })) << "one registration's reference was left";
    connect(c.get());
    EXPECT_EQ(c->engine(), &m_engine);
    EXPECT_LE(c->disconnects(), 30);
}

TEST_F(NetEngineTest, RegisteringTwiceChangesNothing)
{
    Owned c;
    connect(c.get());
    m_engine.addClient(c.get());
    EXPECT_EQ(m_engine.connections()->size(), 1);
    EXPECT_EQ(occurrences(m_log.contents(), " [DEBUG] - " + kClientCount + "1\n"), 1u);

    m_engine.removeClient(c.get());
    EXPECT_TRUE(waitFor([&] { return c->refCount() == 1; }));
    EXPECT_EQ(c->engine(), nullptr);
    m_engine.removeClient(c.get());
    EXPECT_EQ(c->refCount(), 1);
}

TEST_F(NetEngineTest, RemoveClientWaitsForThePassThatHasTheConnection)
{
    Owned c;
    connect(c.get());
    ASSERT_TRUE(m_server.waitForClients(1));
    c->m_holdPass = true;
    m_server.send(0, valueMessage(5));
    ASSERT_TRUE(waitFor([&] { return c->m_inPass.load(); }));

    std::atomic<bool> removed{false};
    std::thread remover([&] {
        m_engine.removeClient(c.get());
        removed = true;
    });
    QX::os::sleepMs(100);
    EXPECT_FALSE(removed);
    EXPECT_EQ(c->refCount(), 3) << "the owner's, the registration's and the pass's own";

    c->m_holdPass = false;
    remover.join();
    EXPECT_TRUE(waitFor([&] { return c->refCount() == 1; }));
    EXPECT_EQ(c->engine(), nullptr);
}

TEST_F(NetEngineTest, ManyConnectionsAreAllServed)
{
    constexpr int kClients = 70; // above 64: one connection per pass
    std::vector<std::unique_ptr<Owned>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<Owned>());
        connect(clients.back()->get());
    }
    ASSERT_TRUE(m_server.waitForClients(kClients));
    for (int i = 0; i < kClients; ++i)
        m_server.send(static_cast<size_t>(i), valueMessage(i));
    for (const auto& c : clients)
        EXPECT_TRUE(waitFor([&] { return (*c)->values().size() == 1; }));
}

// Once a connection has been quiet for a moment the poll loop blocks in its
// wait; what other threads do meanwhile still reaches it at once: a queued
// request goes out, a reply is delivered, a close is reported once.
TEST_F(NetEngineTest, IdleEngineStillServesWhatHappensWhileItBlocks)
{
    Owned c;
    connect(c.get());
    ASSERT_TRUE(m_server.waitForClients(1));
    const ByteVector request = valueMessage(321);

    QX::os::sleepMs(50); // well past the spin window: the pass blocks
    std::thread sender([&] {
        RingQueue& out = *c->socket()->sendQueue();
        RingQueueTransaction t(out);
        t.commitIf(out.write(request.data(), static_cast<int>(request.size())));
    });
    sender.join();
    ASSERT_TRUE(m_server.waitReceived(0, request.size())) << "a request queued while blocked stays queued";
    EXPECT_EQ(m_server.received(0), request);

    QX::os::sleepMs(50);
    m_server.send(0, valueMessage(654));
    ASSERT_TRUE(waitFor([&] { return c->values().size() == 1; }));
    EXPECT_EQ(c->values(), std::vector<int32_t>{654});

    QX::os::sleepMs(50);
    std::thread closer([&] { c->socket()->close(); });
    closer.join();
    ASSERT_TRUE(waitFor([&] { return c->disconnects() == 1; })) << "a close while blocked goes unseen";
    QX::os::sleepMs(50);
    EXPECT_EQ(c->disconnects(), 1);
    EXPECT_EQ(m_engine.connections()->size(), 0);
}

// A stream that only arrives wakes the loop's blocking wait message by
// message and keeps nothing spinning; whatever comes after it, while the
// loop blocks, is served at once: a reply, a request queued from another
// thread, a close from another thread (reported once).
TEST(PollLoopPolicy, StreamKeepsNothingSpinningAndWhatFollowsIsServedAtOnce)
{
    LogCapture log("PollLoopPolicy");
    DirectPeer peer;
    Owned c;
    CountedLoop loop;
    ASSERT_NO_FATAL_FAILURE(serveOne(peer, c, loop));

    constexpr int kMessages = 20;
    const uint64_t beforeStream = loop.passes();
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_TRUE(peer.send(0, valueMessage(i)));
        ASSERT_TRUE(waitFor([&] { return c->values().size() == static_cast<size_t>(i) + 1; }));
        QX::os::sleepMs(10);
    }
    // A loop that spun after each message would pass hundreds of times in
    // each 10 ms gap; a blocking one passes about once per message.
    EXPECT_LT(loop.passes() - beforeStream, static_cast<uint64_t>(kMessages) * 10)
        << "the stream kept the loop spinning";

    QX::os::sleepMs(20);
    ASSERT_TRUE(peer.send(0, valueMessage(1000)));
    ASSERT_TRUE(waitFor([&] { return c->values().size() == kMessages + 1; })) << "a reply while blocked stays unread";
    EXPECT_EQ(c->values().back(), 1000);

    QX::os::sleepMs(20);
    const ByteVector request = valueMessage(2000);
    queueFromAnotherThread(c.get(), request);
    EXPECT_EQ(peer.receive(0, request.size()), request) << "a request queued while blocked stays queued";

    QX::os::sleepMs(20);
    std::thread closer([&] { c->socket()->close(); });
    closer.join();
    ASSERT_TRUE(waitFor([&] { return c->disconnects() == 1; })) << "a close while blocked goes unseen";
    QX::os::sleepMs(50);
    EXPECT_EQ(c->disconnects(), 1);
    EXPECT_EQ(c->values().size(), static_cast<size_t>(kMessages) + 1);
}

// A request opens the spin window once it has gone out, for the reply that
// may follow; a keep-alive, whose reply nobody waits for, opens none, and
// its reply is still read at once by the blocked loop.
TEST(PollLoopPolicy, RequestOpensTheSpinWindowAKeepAliveDoesNot)
{
    LogCapture log("PollLoopPolicy");
    DirectPeer peer;
    Owned c;
    CountedLoop loop;
    ASSERT_NO_FATAL_FAILURE(serveOne(peer, c, loop));

    const ByteVector beat = valueMessage(1);
    const uint64_t beforeBeat = loop.spinDeadline();
    queueFromAnotherThread(c.get(), beat, true);
    ASSERT_EQ(peer.receive(0, beat.size()), beat);
    QX::os::sleepMs(20); // the pass that sent it is over
    EXPECT_EQ(loop.spinDeadline(), beforeBeat) << "a keep-alive opened the spin window";
    ASSERT_TRUE(peer.send(0, valueMessage(10)));
    ASSERT_TRUE(waitFor([&] { return c->values().size() == 1; })) << "the keep-alive's reply stays unread";

    const ByteVector request = valueMessage(2);
    queueFromAnotherThread(c.get(), request);
    ASSERT_EQ(peer.receive(0, request.size()), request);
    EXPECT_TRUE(waitFor([&] { return loop.spinDeadline() != beforeBeat; })) << "a request opened no spin window";
    ASSERT_TRUE(peer.send(0, valueMessage(20)));
    ASSERT_TRUE(waitFor([&] { return c->values().size() == 2; }));
    EXPECT_EQ(c->values(), (std::vector<int32_t>{10, 20}));
}

// The same through real engines, of one poll task and of several (where
// only a task that took every connection blocks, and it is the one woken).
TEST(PollLoopPolicy, EnginesOfOneTaskOrSeveralServeWhatHappensWhileTheyBlock)
{
    LogCapture log("PollLoopPolicy");
    for (const int tasks : {1, 3}) {
        SCOPED_TRACE(tasks);
        DirectPeer peer;
        Owned c;
        NetEngine engine(tasks, nullptr);
        ASSERT_TRUE(c->socket()->connect("127.0.0.1", peer.port()));
        ASSERT_TRUE(peer.accept());
        engine.addClient(c.get());

        for (int round = 0; round < 3; ++round) {
            QX::os::sleepMs(20); // past any spin window: the passes block
            const ByteVector request = valueMessage(round);
            queueFromAnotherThread(c.get(), request);
            ASSERT_EQ(peer.receive(0, request.size()), request);
            QX::os::sleepMs(20);
            ASSERT_TRUE(peer.send(0, valueMessage(100 + round)));
            ASSERT_TRUE(waitFor([&] { return c->values().size() == static_cast<size_t>(round) + 1; }));
        }
        EXPECT_EQ(c->values(), (std::vector<int32_t>{100, 101, 102}));

        QX::os::sleepMs(20);
        std::thread closer([&] { c->socket()->close(); });
        closer.join();
        ASSERT_TRUE(waitFor([&] { return c->disconnects() == 1; }));
        QX::os::sleepMs(50);
        EXPECT_EQ(c->disconnects(), 1);
    }
}

// With more connections than one pass takes (130: two a pass), a connection
// that became readable while it was left out is served by a later pass, and
// nothing is read twice or lost.
TEST(PollLoopPolicy, ReadableConnectionLeftOutOfAPassIsServedByALaterOne)
{
    LogCapture log("PollLoopPolicy");
    constexpr int kClients = 130;
    static_assert(kClients / NetworkTask::kQuotaDivisor == 2, "two connections a pass");
    DirectPeer peer;
    NetEngine engine(1, nullptr);
    std::vector<std::unique_ptr<Owned>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<Owned>());
        ASSERT_TRUE((*clients.back())->socket()->connect("127.0.0.1", peer.port()));
        ASSERT_TRUE(peer.accept());
        engine.addClient(clients.back()->get());
    }
    // Every connection at once, the last ones first, then one at a time.
    for (int i = kClients - 1; i >= 0; --i)
        ASSERT_TRUE(peer.send(static_cast<size_t>(i), valueMessage(i)));
    for (int i = 0; i < kClients; ++i)
        ASSERT_TRUE(waitFor([&] { return (*clients[static_cast<size_t>(i)])->values().size() == 1; })) << i;
    for (const int i : {kClients - 1, 0, kClients / 2}) {
        ASSERT_TRUE(peer.send(static_cast<size_t>(i), valueMessage(1000 + i)));
        ASSERT_TRUE(waitFor([&] { return (*clients[static_cast<size_t>(i)])->values().size() == 2; })) << i;
    }
    for (int i = 0; i < kClients; ++i) {
        const std::vector<int32_t> values = (*clients[static_cast<size_t>(i)])->values();
        ASSERT_FALSE(values.empty());
        EXPECT_EQ(values.front(), i);
        EXPECT_LE(values.size(), 2u);
    }
}

// A burst several times the receive queue: each receive step fills the
// queue, the decoders make room, and the next step reads on; every message
// arrives once and in order.
TEST(PollLoopPolicy, BurstLargerThanTheReceiveQueueArrivesWholeAndInOrder)
{
    LogCapture log("PollLoopPolicy");
    constexpr int kMessages = 20000; // 240,000 bytes, about five queues full
    DirectPeer peer;
    Owned c;
    NetEngine engine(1, nullptr);
    ASSERT_TRUE(c->socket()->connect("127.0.0.1", peer.port()));
    ASSERT_TRUE(peer.accept());
    engine.addClient(c.get());
    Bytes burst;
    for (int i = 0; i < kMessages; ++i)
        burst.append(valueMessage(i));
    ASSERT_TRUE(peer.send(0, burst));
    ASSERT_TRUE(waitFor([&] { return c->values().size() == kMessages; })) << c->values().size();
    const std::vector<int32_t> values = c->values();
    for (int i = 0; i < kMessages; ++i)
        ASSERT_EQ(values[static_cast<size_t>(i)], i);
    EXPECT_EQ(c->disconnects(), 0);
}

// A callback that takes its connection off the engine and lets its owner's
// reference go: the pass's own reference keeps the connection alive to the
// end of the pass, which then destroys it.
TEST_F(NetEngineTest, PassKeepsItsConnectionAliveWhateverItsCallbackReleases)
{
    const int liveBefore = TestClient::s_live;
    auto* c = new TestClient;
    c->addRef();
    connect(c);
    ASSERT_TRUE(m_server.waitForClients(1));
    c->onceDecoded([this](TestClient& self) {
        m_engine.removeClient(&self); // on the pass's own thread: does not wait for itself
        self.socket()->close();
        self.release(); // the owner's: only the pass's is left
    });
    m_server.send(0, Bytes().append(valueMessage(1)).append(valueMessage(2)));
    EXPECT_TRUE(waitFor([&] { return TestClient::s_live == liveBefore; })) << "destroyed once the pass let it go";
}

// An engine torn down while a callback of its worker runs past the pools'
// join: the worker is given up on, and what it uses when it comes back (its
// poll task, the connection list) is left to it, not freed under it.
TEST(NetEngineAbandonedWorker, TeardownLeavesTheWorkerWhatItStillUses)
{
    LogCapture log("NetEngineAbandonedWorker");
    TestServer server;
    ThreadPool::setJoinMsForTests(100);
    const int liveBefore = TestClient::s_live;
    {
        Owned c;
        auto engine = std::make_unique<NetEngine>(1, nullptr);
        ASSERT_TRUE(c->socket()->connect("127.0.0.1", server.port()));
        engine->addClient(c.get());
        ASSERT_TRUE(server.waitForClients(1));
        c->m_holdPass = true;
        server.send(0, Bytes().append(valueMessage(1)).append(valueMessage(2)));
        ASSERT_TRUE(waitFor([&] { return c->m_inPass.load(); }));

        engine.reset(); // gives up on the worker after the short join
        EXPECT_EQ(c->engine(), nullptr);
        EXPECT_NE(log.contents().find("network engine stopped with a worker still running"), std::string::npos);

        // The worker comes back, finishes its pass (the second message
        // included) and ends without queueing another.
        c->m_holdPass = false;
        EXPECT_TRUE(waitFor([&] { return c->values().size() == 2 && c->refCount() == 1; }));
    }
    ThreadPool::setJoinMsForTests(ThreadPool::kDefaultJoinMs);
    EXPECT_EQ(TestClient::s_live, liveBefore);
}

TEST_F(NetEngineTest, RunWithoutAcceptCallbackOnlyLogs)
{
    NetEngine engine(1, nullptr);
    EXPECT_TRUE(engine.run(0));
    engine.stop();
    const std::string log = m_log.contents();
    EXPECT_EQ(occurrences(log, " [DEBUG] - run\n"), 1u);
    EXPECT_EQ(occurrences(log, "run in"), 0u);
}

// The poll task's walk, without a pool: which connections one pass takes.
class CollectTest : public testing::Test {
protected:
    ~CollectTest() override
    {
        for (TestClient* c : m_clients) {
            c->socket()->close();
            c->release();
        }
    }

    void addClients(int n)
    {
        for (int i = 0; i < n; ++i) {
            // An open, unconnected socket is all the walk looks at.
            auto* c = new TestClient(QX::os::tcpSocket());
            c->addRef();
            m_clients.push_back(c);
            m_list.add(c);
        }
    }

    // The connections another thread cannot take now.
    std::vector<TestClient*> heldElsewhere()
    {
        std::vector<TestClient*> held;
        std::thread probe([&] {
            for (TestClient* c : m_clients) {
                if (c->busyMutex()->tryLock(0))
                    c->busyMutex()->unlock();
                else
                    held.push_back(c);
            }
        });
        probe.join();
        return held;
    }

    // The connections one pass takes; the pass lets them go when it ends.
    std::vector<TestClient*> takenByOnePass()
    {
        NetworkTask task(&m_core);
        EXPECT_TRUE(task.collectClients());
        return heldElsewhere();
    }

    EngineCore m_core{nullptr, nullptr};
    ConnectionList& m_list = m_core.connections();
    std::vector<TestClient*> m_clients;
};

TEST_F(CollectTest, OnePassTakesItsQuota)
{
    const struct {
        int registered;
        size_t taken;
    } cases[] = {{10, 10}, {100, 1}, {200, 3}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.registered);
        addClients(tc.registered - static_cast<int>(m_clients.size()));
        ASSERT_EQ(m_list.size(), tc.registered);

        const std::vector<TestClient*> first = takenByOnePass();
        EXPECT_EQ(first.size(), tc.taken);
        EXPECT_TRUE(heldElsewhere().empty()) << "a pass lets go of what it took";

        // The next pass goes on where this one stopped.
        const std::vector<TestClient*> second = takenByOnePass();
        if (tc.taken < static_cast<size_t>(tc.registered)) {
            ASSERT_FALSE(second.empty());
            ASSERT_FALSE(first.empty());
            EXPECT_NE(second.front(), first.front());
        }
    }
}

TEST_F(CollectTest, WalkSkipsAConnectionHeldByAnotherTask)
{
    EXPECT_FALSE(m_list.first());
    addClients(3);
    std::atomic<bool> holding{false};
    std::atomic<bool> done{false};
    std::thread other([&] {
        m_clients[1]->busyMutex()->lock();
        holding = true;
        waitFor([&] { return done.load(); });
        m_clients[1]->busyMutex()->unlock();
    });
    ASSERT_TRUE(waitFor([&] { return holding.load(); }));

    {
        const TakenConnection first = m_list.first();
        const TakenConnection second = m_list.next();
        EXPECT_EQ(first.get(), m_clients[0]);
        EXPECT_EQ(second.get(), m_clients[2]);
        EXPECT_FALSE(m_list.next());
    }
    EXPECT_EQ(heldElsewhere(), std::vector<TestClient*>{m_clients[1]}) << "what the walk took is given back";
    done = true;
    other.join();
}

size_t threadCount()
{
    std::error_code ec;
    const std::filesystem::path tasks("/proc/self/task");
    if (!std::filesystem::is_directory(tasks, ec))
        return 0;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(tasks, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

TEST(NetEngineLifetime, BuildingAndTearingDownLeaksNoThreadAndNoReference)
{
    LogCapture log("NetEngineLifetime");
    TestServer server;
    const int liveBefore = TestClient::s_live;
    const size_t threadsBefore = threadCount();
    for (int i = 0; i < 200; ++i) {
        Owned c;
        {
            NetEngine engine(1, nullptr);
            if (i % 2 == 1) {
                // Torn down with a connection still registered, maybe mid-pass.
                ASSERT_TRUE(c->socket()->connect("127.0.0.1", server.port()));
                engine.addClient(c.get());
                if (i % 4 == 1)
                    QX::os::sleepMs(1);
            }
            // Even iterations: torn down right after it was built, while its
            // first pass may still be queuing itself.
        }
        EXPECT_EQ(c->engine(), nullptr);
        EXPECT_EQ(c->refCount(), 1);
    }
    EXPECT_EQ(TestClient::s_live, liveBefore);
    if (threadsBefore != 0) {
        EXPECT_TRUE(waitFor([&] { return threadCount() <= threadsBefore; })) << threadCount();
    }
}

struct FlagTask : QX::Task {
    explicit FlagTask(std::atomic<int>& ran) : m_ran(ran) {}
    intptr_t run() override { return 7; }
    void done(intptr_t result) override
    {
        std::atomic<int>& ran = m_ran;
        delete this;
        ran += static_cast<int>(result);
    }
    std::atomic<int>& m_ran;
};

TEST(SharedEngineTest, ConcurrentFirstCallersGetOneEngineThatRunsPostedTasks)
{
    std::vector<SharedEngine*> seen(8, nullptr);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < seen.size(); ++i)
        callers.emplace_back([&seen, i] { seen[i] = sharedEngine(); });
    for (std::thread& t : callers)
        t.join();
    ASSERT_NE(seen[0], nullptr);
    for (SharedEngine* s : seen)
        EXPECT_EQ(s, seen[0]);
    ASSERT_NE(seen[0]->engine(), nullptr);

    std::atomic<int> ran{0};
    seen[0]->engine()->taskPool()->addTask(new FlagTask(ran));
    EXPECT_TRUE(waitFor([&] { return ran.load() == 7; }));
    // Its teardown at exit runs for real: the process is not ending yet.
    EXPECT_FALSE(QX::os::processIsExiting());
}

} // namespace

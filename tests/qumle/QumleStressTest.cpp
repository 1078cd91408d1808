// The historical-data library used as a heavy user would: callbacks that
// reconnect and destroy, connects that wait on a silent host while other
// handles stream, disconnects followed at once by connects.
#include "qumle/qumle.h"

#include "sim/HistoricalServer.h"
#include "tests/framework/TestServer.h"
#include "tests/qumle/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace qumletest;
using sim::HistoricalServer;

namespace {

const Contract kContract = makeContract(7, "IF2406", "FUT", "CFFEX", "CNY");

// A port nothing listens on: connects to it are refused at once.
uint16_t deadPort()
{
    HistoricalServer s;
    EXPECT_TRUE(s.start());
    const uint16_t port = s.port();
    s.stop();
    return port;
}

// What a handle's callbacks see; bound as the handle's user data.
struct Observer {
    uint16_t reconnectPort = 0;
    bool destroyInCallback = false;
    std::atomic<int> connected{0};
    std::atomic<int> disconnected{0};
    std::atomic<int> errors{0};
    std::atomic<int> orderViolations{0};
    std::atomic<bool> callbackDone{false};
};

Observer& observerOf(void* handle)
{
    return *static_cast<Observer*>(QUMLEUserData(handle));
}

void onError(void* handle, int32_t, int32_t, const char*)
{
    Observer& o = observerOf(handle);
    ++o.errors;
    // A reconnect that fails while the handle is still registered, then the
    // handle's end, all inside the pass that delivers this error.
    QUMLEConnect(handle, "127.0.0.1", o.reconnectPort);
    const bool destroy = o.destroyInCallback;
    if (destroy)
        QUMLEDestory(handle);
    o.callbackDone = true;
}

void onConnected(void* handle)
{
    Observer& o = observerOf(handle);
    if (o.connected > o.disconnected)
        ++o.orderViolations; // a connection began before the last one's end was told
    ++o.connected;
}

void onDisconnected(void* handle)
{
    ++observerOf(handle).disconnected;
}

const QUMLECallbacks kTable = {&onError, &onConnected, &onDisconnected, nullptr, nullptr};

// A callback that reconnects in vain and then destroys its handle, in the
// same callback or from the caller right after: nothing of the pass that
// delivered it may touch the freed client (sanitizer builds see it at once).
TEST(QumleStress, CallbackThatReconnectsInVainThenTheHandleIsDestroyed)
{
    HistoricalServer server;
    ASSERT_TRUE(server.start());
    const uint16_t dead = deadPort();
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        Observer observer;
        observer.reconnectPort = dead;
        observer.destroyInCallback = round % 2 == 0;
        void* handle = QUMLECreate();
        QUMLEBindUserData(handle, &observer);
        QUMLESetCallback(handle, &kTable);
        ASSERT_EQ(QUMLEConnect(handle, "127.0.0.1", server.port()), 1);
        // param1 -1: the server answers with an error reply.
        ASSERT_EQ(QUMLEReqHistoricalData(handle, round, &kContract, -1, 0, 0, 0, 0), 1);
        ASSERT_TRUE(waitFor([&] { return observer.callbackDone.load(); }));
        if (!observer.destroyInCallback)
            QUMLEDestory(handle);
    }
}

// One handle streams through the shared network thread while another
// reconnects to a host that never answers: the poll thread never waits for
// that connect, so the stream has no gap of the connect's 2 s.
TEST(QumleStress, ConnectToASilentHostDoesNotHoldTheNetworkThread)
{
    qxtest::PendingTarget silent;
    if (!silent.ready())
        GTEST_SKIP() << "this system never left a loopback connect pending";
    HistoricalServer streamServer;
    HistoricalServer other;
    ASSERT_TRUE(streamServer.start());
    ASSERT_TRUE(other.start());

    static std::mutex gapMutex;
    static std::chrono::steady_clock::time_point last;
    static std::chrono::milliseconds longest{0};
    static std::atomic<bool> streaming{true};
    struct Stream {
        static void onBars(void* handle, int32_t id, const std::vector<BarData>*, int32_t)
        {
            {
                std::lock_guard<std::mutex> lock(gapMutex);
                const auto now = std::chrono::steady_clock::now();
                longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
                last = now;
            }
            if (streaming)
                QUMLEReqHistoricalData(handle, id + 1, &kContract, 1, 0, 0, 0, 0);
        }
    };
    void* stream = QUMLECreate();
    QUMLECallbacks streamTable = {};
    streamTable.historicalData = &Stream::onBars;
    QUMLESetCallback(stream, &streamTable);
    ASSERT_EQ(QUMLEConnect(stream, "127.0.0.1", streamServer.port()), 1);
    last = std::chrono::steady_clock::now();
    ASSERT_EQ(QUMLEReqHistoricalData(stream, 0, &kContract, 1, 0, 0, 0, 0), 1);

    Observer observer;
    void* reconnecting = QUMLECreate();
    QUMLEBindUserData(reconnecting, &observer);
    QUMLESetCallback(reconnecting, &kTable);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(QUMLEConnect(reconnecting, "127.0.0.1", other.port()), 1);
        ASSERT_TRUE(waitFor([&] { return observer.connected == round + 1; }));
        {
            std::lock_guard<std::mutex> lock(gapMutex);
            longest = std::chrono::milliseconds(0);
        }
        // Ends the registered connection while this thread waits 2 s for
        // the silent host: the poll loop reports that end meanwhile.
        EXPECT_EQ(QUMLEConnect(reconnecting, "127.0.0.1", silent.port()), 0);
        std::lock_guard<std::mutex> lock(gapMutex);
        EXPECT_LT(longest.count(), 1000) << "the stream stood still while another handle connected";
    }
    EXPECT_TRUE(waitFor([&] { return observer.disconnected == 4; }));
    streaming = false;
    QUMLEDestory(reconnecting);
    QUMLEDestory(stream);
}

// Disconnect, then connect at once, many times: every registration that ends
// raises exactly one disconnected, before the next connected.
TEST(QumleStress, DisconnectThenConnectReportsEveryEndOnceAndInOrder)
{
    HistoricalServer server;
    ASSERT_TRUE(server.start());
    Observer observer;
    void* handle = QUMLECreate();
    QUMLEBindUserData(handle, &observer);
    QUMLESetCallback(handle, &kTable);
    ASSERT_EQ(QUMLEConnect(handle, "127.0.0.1", server.port()), 1);
    constexpr int kRounds = 500;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(QUMLEDisconnect(handle), 0);
        ASSERT_EQ(QUMLEConnect(handle, "127.0.0.1", server.port()), 1);
    }
    // A connection may end before its greeting was read, so fewer connected
    // may come; but every one of the kRounds that ended is reported.
    EXPECT_TRUE(waitFor([&] { return observer.disconnected == kRounds; })) << observer.disconnected;
    pause(100);
    EXPECT_EQ(observer.disconnected, kRounds);
    EXPECT_EQ(observer.orderViolations, 0);
    QUMLEDestory(handle);
}

} // namespace

#pragma once
// What the trading protocol tests share: a handle bound to a recorder against
// the simulated back-end, contracts and orders, waiting with generous limits.
// Linking TradingTestSupport.cpp also runs the test executable in a working
// directory of its own, so the log file each KVEXCreate truncates never
// collides with another test run in parallel.
#include "kvex/kvex.h"
#include "sim/TradingBackEnd.h"
#include "tests/kvex/TradingRecorder.h"
#include "tests/kvex/WireBytes.h"
#include "tests/framework/TestFiles.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace kvextest {

template <class Condition>
bool waitFor(Condition condition, int timeoutMs = TradingRecorder::kWaitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Joined when it goes, also when a failed assertion leaves the test early.
class JoinedThread {
public:
    template <class Body>
    explicit JoinedThread(Body body) : m_thread(body)
    {
    }
    ~JoinedThread() { m_thread.join(); }
    JoinedThread(const JoinedThread&) = delete;
    JoinedThread& operator=(const JoinedThread&) = delete;

private:
    std::thread m_thread;
};

Contract makeContract(int32_t id, const std::string& symbol, const std::string& secType, const std::string& exchange,
                      const std::string& currency = "CNY", const std::string& localSymbol = "");
Order makeOrder(int32_t base);
// A login reply's entry naming a server on 127.0.0.1.
sim::AddressInfo serverAt(int32_t id, uint16_t port);

using qxtest::readFile;
inline std::string readLog()
{
    return readFile("track_text.log");
}
size_t countOf(const std::string& haystack, const std::string& needle);

// The bytes of a message as the simulated servers record them.
inline std::string wire(const WireBytes& w)
{
    return std::string(w.bytes().begin(), w.bytes().end());
}
// The messages of one code a server received, in arrival order.
std::vector<sim::ClientMessage> requestsWith(const sim::TradingServer& server, int32_t code);
bool waitForRequest(const sim::TradingServer& server, int32_t code, size_t n = 1,
                    int timeoutMs = TradingRecorder::kWaitMs);
// Connection i of the server was closed by the library.
bool waitClosed(const sim::SimServer& server, int connection, int timeoutMs = TradingRecorder::kWaitMs);

// What the engines' registrations log when a module's engine lists one
// connection more: 当前客户端数量为%d (the current number of clients is %d).
constexpr const char* kClientCountLine = "\xb5\xb1\xc7\xb0\xbf\xcd\xbb\xa7\xb6\xcb\xca\xfd\xc1\xbf\xce\xaa";

// The servers a disconnect pass ends the connections of: the login server
// and every server of the default login reply but the java-news one.
std::vector<sim::SimServer*> passServers(sim::TradingBackEnd& backEnd);
// Every connection each server accepted has been closed by the library.
bool allClosed(const std::vector<sim::SimServer*>& servers, int timeoutMs = TradingRecorder::kWaitMs);

// Live threads and open descriptors of this process, where the system shows
// them (/proc); 0 where it does not (Windows, and so wine).
size_t threadCount();
size_t descriptorCount();

// A handle with every callback recorded, and the whole back-end it talks to.
class TradingSession {
public:
    TradingSession();
    // With a table of the recorder's entries, some perhaps left null.
    explicit TradingSession(const KVEXCallbacks& table);
    ~TradingSession();
    TradingSession(const TradingSession&) = delete;
    TradingSession& operator=(const TradingSession&) = delete;

    void* handle() const { return m_handle; }
    sim::TradingBackEnd& backEnd() { return m_backEnd; }
    TradingRecorder& recorder() { return m_recorder; }

    // KVEXConnect to the login server, then the greeting's connected.
    bool connect();
    // connect, KVEXLoginServer, then the loginResult callback.
    bool login();
    // login, then the trade server greeted the trade module and answered
    // its request for 20 ids.
    bool loginAndTrade();
    // The handle is destroyed here instead of by the session.
    void* release();
    void destroy();

private:
    sim::TradingBackEnd m_backEnd;
    TradingRecorder m_recorder;
    void* m_handle = nullptr;
};

} // namespace kvextest

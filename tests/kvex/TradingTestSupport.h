#pragma once
// What the trading protocol tests share: a handle bound to a recorder against
// the simulated back-end, contracts and orders, waiting with generous limits.
// Linking TradingTestSupport.cpp also runs the test executable in a working
// directory of its own, so the log file each KVEXCreate truncates never
// collides with another test run in parallel.
#include "kvex/kvex.h"
#include "sim/TradingBackEnd.h"
#include "tests/kvex/TradingRecorder.h"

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

inline void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Contract makeContract(int32_t id, const std::string& symbol, const std::string& secType,
                      const std::string& exchange, const std::string& currency = "CNY",
                      const std::string& localSymbol = "");
Order makeOrder(int32_t base);
// The same records as the simulated back-end holds them.
sim::Contract simContract(const Contract& c);
sim::Order simOrder(const Order& o);

std::string readFile(const std::string& path);
inline std::string readLog() { return readFile("track_text.log"); }
size_t countOf(const std::string& haystack, const std::string& needle);

// A handle with every callback recorded, and the whole back-end it talks to.
class TradingSession {
public:
    TradingSession();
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

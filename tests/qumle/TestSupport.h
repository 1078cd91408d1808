#pragma once
// Helpers shared by the historical-data tests: waiting with generous limits,
// contracts and the log file. Linking TestSupport.cpp also runs every test
// executable in a temporary working directory of its own.
#include "qumle/HistoricalRecords.h"
#include "sim/SimProtocol.h"
#include "tests/framework/TestFiles.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace qumletest {

constexpr int kWaitMs = 10000;

// Polls condition until it holds or timeoutMs passed; returns its last value.
template <class Condition>
bool waitFor(Condition condition, int timeoutMs = kWaitMs)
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

Contract makeContract(int32_t id, const std::string& symbol, const std::string& secType, const std::string& exchange,
                      const std::string& currency);
// The same contract as the simulated server sees it on the wire.
sim::SimContract simContract(const Contract& c);

using qxtest::readFile;
inline std::string readLog()
{
    return readFile("qumleTrack_text.log");
}
size_t countOf(const std::string& haystack, const std::string& needle);

// 历史数据解码失败 (historical-data decoding failed), GBK.
extern const char* const kBarDecodeFailed;

} // namespace qumletest

// An example caller of the historical-data library: it starts the simulated
// server in-process, connects a handle, asks for bars and ticks of one
// contract, prints what the callbacks deliver, then disconnects and destroys
// the handle. (The library's own log lines appear on the console too.)
#include "qumle/qumle.h"
#include "sim/HistoricalServer.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// What the callbacks have seen; they run on the library's network thread.
struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    bool connected = false;
    bool bars = false;
    bool ticks = false;
    bool disconnected = false;

    void mark(bool Progress::*flag)
    {
        std::lock_guard<std::mutex> lock(mutex);
        this->*flag = true;
        changed.notify_all();
    }
    bool waitFor(bool Progress::*flag)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return this->*flag; });
    }
};

Progress& progressOf(void* handle)
{
    return *static_cast<Progress*>(QUMLEUserData(handle));
}

void onError(void*, int32_t tickId, int32_t code, const char* message)
{
    // The text is GBK, like the library's log lines; .ci/demo converts what
    // it prints for a UTF-8 terminal.
    std::printf("error      tickId=%d code=%d message=%s\n", tickId, code, message);
}

void onConnected(void* handle)
{
    std::printf("connected\n");
    progressOf(handle).mark(&Progress::connected);
}

void onDisconnected(void* handle)
{
    std::printf("disconnected\n");
    progressOf(handle).mark(&Progress::disconnected);
}

void onBars(void* handle, int32_t tickerId, const std::vector<BarData>* bars, int32_t sendFlag)
{
    // The vector is the library's and valid only during this call.
    std::printf("bars       tickerId=%d sendFlag=%d count=%zu\n", tickerId, sendFlag, bars->size());
    for (const BarData& b : *bars) {
        std::printf("  %s %s dateTime=%d open=%.2f high=%.2f low=%.2f close=%.2f ystClose=%.2f "
                    "volume=%lld turnover=%lld matchItems=%d\n",
                    b.contract.symbol, b.contract.exchange, b.dateTime, b.open, b.high, b.low, b.close, b.ystClose,
                    static_cast<long long>(b.volume), static_cast<long long>(b.iTurover), b.matchItems);
    }
    progressOf(handle).mark(&Progress::bars);
}

void onTicks(void* handle, int32_t tickerId, const std::vector<TickData>* ticks, int32_t sendFlag)
{
    std::printf("ticks      tickerId=%d sendFlag=%d count=%zu\n", tickerId, sendFlag, ticks->size());
    for (const TickData& t : *ticks) {
        std::printf("  %s %s dateTime=%d price=%.2f volume=%lld turnover=%.2f matchItems=%d\n", t.contract.symbol,
                    t.contract.exchange, t.dateTime, t.tickPrice, static_cast<long long>(t.volume), t.turover,
                    t.matchItems);
    }
    progressOf(handle).mark(&Progress::ticks);
}

Contract demoContract()
{
    Contract c;
    c.contractId = 1001;
    std::strcpy(c.symbol, "IF2406");
    std::strcpy(c.secType, "FUT");
    std::strcpy(c.exchange, "CFFEX");
    std::strcpy(c.currency, "CNY");
    return c;
}

int fail(const char* what)
{
    std::fprintf(stderr, "qumle_demo: %s\n", what);
    return 1;
}

} // namespace

int main()
{
    sim::HistoricalServer server;
    if (!server.start())
        return fail("cannot start the simulated server");
    std::printf("qumle %s, simulated historical-data server on 127.0.0.1:%u\n", QUMLEVersion(),
                static_cast<unsigned>(server.port()));

    Progress progress;
    const QUMLECallbacks callbacks = {&onError, &onConnected, &onDisconnected, &onBars, &onTicks};
    void* handle = QUMLECreate();
    QUMLEBindUserData(handle, &progress);
    QUMLESetCallback(handle, &callbacks);

    int result = 0;
    if (QUMLEConnect(handle, "127.0.0.1", server.port()) != 1) {
        result = fail("connect failed");
    } else if (!progress.waitFor(&Progress::connected)) {
        result = fail("no greeting from the server");
    } else {
        const Contract contract = demoContract();
        // Bars: param1 = how many, param2 = the sendFlag the server echoes.
        QUMLEReqHistoricalData(handle, 1, &contract, 3, 0, 0, 0, 0);
        QUMLEReqHistoricalTickData(handle, 2, &contract, 2, 0, 0);
        if (!progress.waitFor(&Progress::bars) || !progress.waitFor(&Progress::ticks)) {
            result = fail("the replies did not arrive");
        }
        QUMLEDisconnect(handle);
        if (!progress.waitFor(&Progress::disconnected))
            result = fail("no disconnected callback");
    }
    QUMLEDestory(handle);
    server.stop();
    std::printf(result == 0 ? "done\n" : "failed\n");
    return result;
}

#pragma once
// Records every callback of the handles bound to it with QUMLEBindUserData.
#include "qumle/qumle.h"
#include "tests/qumle/TestSupport.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qumletest {

// What one callback delivered.
struct Event {
    enum Kind { kError, kConnected, kDisconnected, kBars, kTicks };
    explicit Event(Kind k) : kind(k) {}

    Kind kind;
    int32_t id = 0; // tickId or tickerId
    int32_t code = 0;
    std::string message;
    std::vector<BarData> bars;
    std::vector<TickData> ticks;
    int32_t sendFlag = 0;
    std::thread::id thread;
};

class Recorder {
public:
    static const QUMLECallbacks& table(); // all five entries

    std::vector<Event> events() const;
    std::vector<Event> eventsOf(Event::Kind kind) const;
    size_t count(Event::Kind kind) const;
    // Waits until at least n events of the kind were recorded.
    bool waitFor(Event::Kind kind, size_t n, int timeoutMs = kWaitMs) const;

    static void onError(void* h, int32_t tickId, int32_t code, const char* message);
    static void onConnected(void* h);
    static void onDisconnected(void* h);
    static void onBars(void* h, int32_t tickerId, const std::vector<BarData>* bars, int32_t flag);
    static void onTicks(void* h, int32_t tickerId, const std::vector<TickData>* ticks, int32_t flag);

private:
    void record(Event e);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Event> m_events;
};

} // namespace qumletest

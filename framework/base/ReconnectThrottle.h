#pragma once
// At most one reconnect attempt per interval of a monotonic millisecond
// clock, whichever threads ask: the test and the new attempt's time are one
// atomic step.
#include "framework/Platform/Time.h"

#include <atomic>
#include <cstdint>

class ReconnectThrottle {
public:
    explicit ReconnectThrottle(uint64_t intervalMs) : m_intervalMs(intervalMs) {}

    // True, and the attempt's time taken, when more than the interval passed
    // since the last attempt.
    bool tryNow()
    {
        const uint64_t now = QX::os::monotonicMs();
        uint64_t last = m_last.load();
        if (last != 0 && now - last <= m_intervalMs)
            return false;
        return m_last.compare_exchange_strong(last, now);
    }
    // An attempt made now by other means (a connect).
    void mark() { m_last = QX::os::monotonicMs(); }

private:
    const uint64_t m_intervalMs;
    std::atomic<uint64_t> m_last{0}; // 0: no attempt yet
};

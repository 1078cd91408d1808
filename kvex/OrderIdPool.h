#pragma once
// The order ids the trade server sent and nobody has taken yet, oldest
// first. Filled by the trade module's worker, drained by KVEXGetOrderId on a
// caller's thread, which waits a bounded time for enough ids. Nothing else is
// locked and nothing is called while the pool's mutex is held, and it is
// never held while waiting.
#include "framework/Platform/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class OrderIdPool {
public:
    static constexpr int kWaits = 100;
    static constexpr uint32_t kWaitMs = 100;

    void add(const std::vector<int32_t>& ids);
    // Waits, up to kWaits times kWaitMs, until the pool holds at least n ids,
    // then appends the oldest n to *out (not cleared first). On time-out, and
    // for a negative n, nothing moves and the pool keeps its ids.
    void take(int n, std::vector<int32_t>* out);
    void take(int n, std::vector<long>* out);
    size_t size() const;
    // Waits in progress and to come give up at their next look, as on their
    // time-out: the pool's owner is going.
    void endWaits() { m_waitsEnded = true; }

private:
    template <typename Id>
    void takeInto(int n, std::vector<Id>* out);

    mutable QX::Mutex m_mutex;
    std::deque<int32_t> m_ids;
    std::atomic<bool> m_waitsEnded{false};
};

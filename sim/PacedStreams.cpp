#include "sim/PacedStreams.h"

#include <chrono>
#include <cstdint>
#include <utility>

namespace sim {

PacedStreams::~PacedStreams()
{
    stop();
}

void PacedStreams::start(double perSecond, Send send)
{
    if (perSecond <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_stopping)
        m_threads.emplace_back([this, perSecond, send = std::move(send)] { run(perSecond, send); });
}

void PacedStreams::stop()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        threads.swap(m_threads);
    }
    m_stopped.notify_all();
    for (std::thread& t : threads)
        t.join();
}

void PacedStreams::run(double perSecond, const Send& send)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (int64_t i = 1;; ++i) {
        if (!send())
            return;
        const Clock::time_point due =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / perSecond));
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_stopped.wait_until(lock, due, [this] { return m_stopping; }))
            return;
    }
}

} // namespace sim

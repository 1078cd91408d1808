// One thread per timer, ticking on a monotonic schedule.
#include "PeriodicTimer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace QX {
namespace os {

namespace {

using Clock = std::chrono::steady_clock;

class TimerThread {
public:
    TimerThread(uint32_t periodMs, TimerCallback fn, void* arg)
        : m_period(std::chrono::milliseconds(periodMs == 0 ? 1 : periodMs)),
          m_fn(fn),
          m_arg(arg)
    {
    }

    // The thread owns itself once started; stop() decides who frees it.
    static TimerThread* start(std::unique_ptr<TimerThread> timer)
    {
        TimerThread* const self = timer.get();
        std::lock_guard<std::mutex> lock(self->m_mutex); // m_thread is set before loop() reads it
        self->m_thread = std::thread([self] { self->loop(); });
        timer.release();
        return self;
    }

    void stop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stopping = true;
        if (m_thread.get_id() == std::this_thread::get_id()) {
            // Called from the callback: the loop ends when it returns and
            // frees the timer itself.
            m_selfDelete = true;
            m_thread.detach();
            return;
        }
        lock.unlock();
        m_wake.notify_one();
        m_thread.join();
        delete this;
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        Clock::time_point next = Clock::now() + m_period;
        while (!m_wake.wait_until(lock, next, [this] { return m_stopping; })) {
            lock.unlock();
            m_fn(m_arg);
            lock.lock();
            // A late tick does not cause a burst of catch-up calls.
            const Clock::time_point now = Clock::now();
            next += m_period;
            if (next <= now)
                next += ((now - next) / m_period + 1) * m_period;
        }
        const bool selfDelete = m_selfDelete;
        lock.unlock();
        if (selfDelete)
            delete this;
    }

    const Clock::duration m_period;
    const TimerCallback m_fn;
    void* const m_arg;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_selfDelete = false;
    std::thread m_thread;
};

// Timers by id, as the system hands out ids on Windows: an id that was
// already stopped names nothing, so a second stop does no harm.
class TimerRegistry {
public:
    static TimerRegistry& instance()
    {
        static TimerRegistry registry;
        return registry;
    }

    uintptr_t add(TimerThread* timer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uintptr_t key = m_nextKey++; // never reused
        m_timers.emplace(key, timer);
        return key;
    }

    TimerThread* take(uintptr_t key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_timers.find(key);
        if (it == m_timers.end())
            return nullptr;
        TimerThread* const timer = it->second;
        m_timers.erase(it);
        return timer;
    }

private:
    std::mutex m_mutex;
    std::map<uintptr_t, TimerThread*> m_timers;
    uintptr_t m_nextKey = 1;
};

} // namespace

TimerId startPeriodicTimer(uint32_t periodMs, TimerCallback fn, void* arg)
{
    TimerThread* timer = nullptr;
    try {
        timer = TimerThread::start(std::make_unique<TimerThread>(periodMs, fn, arg));
    } catch (const std::system_error&) {
        return nullptr; // no thread could be created
    }
    return reinterpret_cast<TimerId>(TimerRegistry::instance().add(timer));
}

void stopPeriodicTimer(TimerId id)
{
    if (TimerThread* const timer = TimerRegistry::instance().take(reinterpret_cast<uintptr_t>(id)))
        timer->stop();
}

} // namespace os
} // namespace QX

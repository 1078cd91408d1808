#pragma once
#include "Thread.h"

#include <atomic>

class ThreadPool;

namespace QX {

// A pool worker: takes tasks from its pool's queue and runs them until stopped.
class WorkThread final : public Thread {
public:
    explicit WorkThread(ThreadPool* pool) : m_pool(pool) {}

    // Asks the worker to end after its current task, or after the next one it
    // takes if it is waiting. Wakes nobody.
    void stop() { m_running = false; }

protected:
    uint32_t run() override;

private:
    std::atomic<bool> m_running{true};
    ThreadPool* m_pool;
};

} // namespace QX

#include "TaskQueue.h"

void TaskQueue::push(QX::Task* task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(task);
    // Notified under the lock: the task may destroy the queue's pool as soon
    // as a worker has it (a pool torn down from its own worker), so nothing
    // of the queue may be touched once the lock is gone.
    if (m_waiting > 0)
        m_queued.notify_one();
}

QX::Task* TaskQueue::pop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_tasks.empty()) {
        ++m_waiting;
        m_queued.wait(lock, [this] { return !m_tasks.empty(); });
        --m_waiting;
    }
    QX::Task* const task = m_tasks.front();
    m_tasks.pop_front();
    return task;
}

#include "TaskQueue.h"

void TaskQueue::push(QX::Task* task)
{
    bool waiting = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(task);
        waiting = m_waiting > 0;
    }
    // Notified after the lock is released, so a woken worker never waits on it.
    if (waiting)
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

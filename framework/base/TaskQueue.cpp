#include "TaskQueue.h"

void TaskQueue::push(QX::Task* task)
{
    {
        QX::MutexLock lock(m_mutex);
        m_tasks.push(task);
    }
    // Posted after the lock is released, so a woken worker never waits on it.
    m_semaphore.post();
}

QX::Task* TaskQueue::pop()
{
    m_semaphore.wait();
    QX::MutexLock lock(m_mutex);
    QX::Task* const task = m_tasks.front();
    m_tasks.pop();
    return task;
}

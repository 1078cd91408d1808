#pragma once
#include "Task.h"

#include <condition_variable>
#include <deque>
#include <mutex>

// First-in first-out queue of tasks. Does not own the tasks. One lock guards
// the tasks and the count of waiting workers, so a worker that queues its
// own task again and takes it next (a poll pass does after every pass) takes
// the lock twice and signals nobody.
class TaskQueue {
public:
    void push(QX::Task* task);
    QX::Task* pop(); // blocks until a task is queued

private:
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<QX::Task*> m_tasks; // guarded by m_mutex
    int m_waiting = 0;             // guarded by m_mutex: workers blocked in pop()
};

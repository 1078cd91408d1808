#pragma once
#include "Task.h"
#include "framework/Platform/Mutex.h"
#include "framework/Platform/Semaphore.h"

#include <deque>
#include <queue>

// First-in first-out queue of tasks; its semaphore counts them. Does not own
// the tasks.
class TaskQueue {
public:
    void push(QX::Task* task);
    QX::Task* pop(); // blocks until a task is queued

private:
    QX::Mutex m_mutex;
    QX::Semaphore m_semaphore;
    std::queue<QX::Task*, std::deque<QX::Task*>> m_tasks;
};

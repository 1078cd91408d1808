#pragma once
#include "TaskQueue.h"
#include "WorkThread.h"
#include "framework/Platform/Mutex.h"

#include <memory>
#include <vector>

// A set of WorkThreads fed by one TaskQueue.
class ThreadPool {
public:
    explicit ThreadPool(int threadCount);
    ~ThreadPool();  // must not run on one of the pool's own workers
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void setThreadCount(unsigned int n);
    void addTask(QX::Task* task);
    QX::Task* popTask();

private:
    QX::Mutex m_mutex;
    TaskQueue m_queue;
    unsigned int m_threadCount = 0;
    std::vector<std::unique_ptr<QX::WorkThread>> m_threads;
    // Workers stopped by a shrink and replaced by a later grow: they may still
    // wait for their last task, so they stay owned until the pool goes.
    std::vector<std::unique_ptr<QX::WorkThread>> m_retired;
};

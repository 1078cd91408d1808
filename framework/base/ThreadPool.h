#pragma once
#include "TaskQueue.h"
#include "WorkThread.h"
#include "framework/Platform/Mutex.h"

#include <cstdint>
#include <memory>
#include <vector>

// A set of WorkThreads fed by one TaskQueue.
class ThreadPool {
public:
    // How long shutdown() waits for each worker (5000 ms).
    static constexpr uint32_t kDefaultJoinMs = 5000;

    explicit ThreadPool(int threadCount);
    ~ThreadPool(); // shutdown(); must not run on one of the pool's own workers
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void setThreadCount(unsigned int n);
    void addTask(QX::Task* task);
    QX::Task* popTask();

    // Stops every worker and waits for each up to the join time. A worker
    // still inside its task by then is parked for the rest of the process, and
    // so is one that runs this itself; false when any was. Once is enough.
    bool shutdown();

    // Called on one of the pool's own workers.
    bool onOwnWorker();

    // Tests only: shortens the join so that a worker held in a long task is
    // given up on quickly.
    static void setJoinMsForTests(uint32_t ms);

private:
    QX::Mutex m_mutex;
    TaskQueue m_queue;
    unsigned int m_threadCount = 0;
    std::vector<std::unique_ptr<QX::WorkThread>> m_threads;
    // Workers stopped by a shrink and replaced by a later grow: they may still
    // wait for their last task, so they stay owned until the pool goes.
    std::vector<std::unique_ptr<QX::WorkThread>> m_retired;
    bool m_shutDown = false;
    bool m_allEnded = true;
};

#include "ThreadPool.h"

#include <atomic>

namespace {

std::atomic<uint32_t> g_joinMs{ThreadPool::kDefaultJoinMs};

// A worker that did not end in time is parked here for the rest of the
// process instead of being freed under its running thread.
void abandon(std::unique_ptr<QX::WorkThread> worker)
{
    static QX::Mutex* const mutex = new QX::Mutex;
    // Never destroyed, so the parked objects stay reachable until exit.
    static auto* const parked = new std::vector<std::unique_ptr<QX::WorkThread>>;
    QX::MutexLock lock(*mutex);
    parked->push_back(std::move(worker));
}

} // namespace

ThreadPool::ThreadPool(int threadCount)
{
    if (threadCount >= 1)
        setThreadCount(static_cast<unsigned int>(threadCount));
}

ThreadPool::~ThreadPool()
{
    shutdown();
}

void ThreadPool::setJoinMsForTests(uint32_t ms)
{
    g_joinMs.store(ms);
}

bool ThreadPool::shutdown()
{
    if (m_shutDown)
        return m_allEnded;
    m_shutDown = true;
    // Every worker object dies with this local, unless it is abandoned.
    std::vector<std::unique_ptr<QX::WorkThread>> workers;
    {
        QX::MutexLock lock(m_mutex);
        workers = std::move(m_threads);
        for (auto& worker : m_retired)
            workers.push_back(std::move(worker));
        m_retired.clear();
        m_threadCount = 0;
    }

    for (const auto& worker : workers)
        worker->stop();
    // One wake-up per worker. A null task ends the worker that takes it, as
    // its stop flag would after any task; unlike a task object it cannot
    // outlive anything, which matters when the pool goes down with the
    // process's other static objects.
    for (std::size_t i = 0; i < workers.size(); ++i)
        m_queue.push(nullptr);

    const uint32_t joinMs = g_joinMs.load();
    for (auto& worker : workers) {
        // A worker still inside its task ends on its stop flag later, without
        // touching this pool again; only its own object must outlive it.
        // A pool torn down from one of its own workers (the process exiting
        // from inside a task) cannot wait for that worker: it is parked too.
        if (worker->isCurrent() || !worker->join(joinMs)) {
            m_allEnded = false;
            abandon(std::move(worker));
        }
    }
    return m_allEnded;
}

bool ThreadPool::onOwnWorker()
{
    QX::MutexLock lock(m_mutex);
    for (const auto& worker : m_threads)
        if (worker->isCurrent())
            return true;
    return false;
}

void ThreadPool::setThreadCount(unsigned int n)
{
    QX::MutexLock lock(m_mutex);
    if (m_shutDown)
        return;
    if (n > m_threadCount) {
        // Objects kept from an earlier shrink carry their stop flag; fresh
        // workers take their places.
        for (std::size_t i = m_threadCount; i < m_threads.size(); ++i)
            m_retired.push_back(std::move(m_threads[i]));
        m_threads.resize(m_threadCount);
        while (m_threads.size() < n)
            m_threads.push_back(std::make_unique<QX::WorkThread>(this));
        for (unsigned int i = m_threadCount; i < n; ++i)
            m_threads[i]->start();
    } else {
        for (unsigned int i = n; i < m_threadCount; ++i)
            m_threads[i]->stop();
    }
    m_threadCount = n;
}

void ThreadPool::addTask(QX::Task* task)
{
    m_queue.push(task);
}

QX::Task* ThreadPool::popTask()
{
    return m_queue.pop();
}

#include "ThreadPool.h"

namespace {

constexpr uint32_t kWorkerJoinMs = 5000;

// Wakes a waiting worker so that it sees its stop flag. Stateless and never
// destroyed: a worker left behind by the destructor may still be running it.
QX::Task g_wakeUpTask;

} // namespace

ThreadPool::ThreadPool(int threadCount)
{
    if (threadCount >= 1)
        setThreadCount(static_cast<unsigned int>(threadCount));
}

ThreadPool::~ThreadPool()
{
    std::vector<std::unique_ptr<QX::WorkThread>> workers = std::move(m_threads);
    for (auto& worker : m_retired)
        workers.push_back(std::move(worker));

    for (const auto& worker : workers)
        worker->stop();
    for (std::size_t i = 0; i < workers.size(); ++i)
        m_queue.push(&g_wakeUpTask);

    for (auto& worker : workers) {
        if (worker->join(kWorkerJoinMs)) {
            worker.reset();
        } else {
            // Still inside a task: freeing the object would pull it from under
            // the running thread. It is leaked on purpose; the thread ends on
            // its stop flag without touching this pool again.
            static_cast<void>(worker.release());
        }
    }
}

void ThreadPool::setThreadCount(unsigned int n)
{
    QX::MutexLock lock(m_mutex);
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

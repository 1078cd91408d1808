#include "EngineCore.h"

#include "NetBusiness.h"
#include "NetworkTask.h"
#include "ThreadPool.h"

EngineCore::EngineCore(NetEngine* owner, ThreadPool* taskPool) : m_owner(owner), m_taskPool(taskPool)
{
}

EngineCore::~EngineCore() = default;

void EngineCore::addTask(std::unique_ptr<NetworkTask> task)
{
    m_tasks.push_back(std::move(task));
}

bool EngineCore::registerClient(NetBusiness* c)
{
    QX::MutexLock lock(m_connections.mutex());
    if (m_closed)
        return false; // the engine has shut down: nothing would poll it
    const uint64_t epoch = c->socket()->epoch();
    if (m_connections.contains(c)) {
        // The poll loop reports the end of the registration it knows first,
        // then goes on with this one.
        if (epoch != c->m_servedEpoch.load() && epoch != c->m_renewedEpoch) {
            if (c->m_renewedEpoch != 0)
                c->m_unseenEnds.push_back(c->m_renewedEpoch);
            c->m_renewedEpoch = epoch;
        }
        return false;
    }
    m_connections.add(c);
    c->socket()->setWaker(firstWaker());
    // Under the list mutex, so no pass can drop the reference before it is taken.
    c->addRef();
    c->m_engine.store(m_owner);
    c->m_servedEpoch.store(epoch);
    c->m_renewedEpoch = 0;
    return true;
}

bool EngineCore::unregister(NetBusiness* c)
{
    QX::MutexLock lock(m_connections.mutex());
    return unlistLocked(c);
}

bool EngineCore::unlistLocked(NetBusiness* c)
{
    if (!m_connections.remove(c))
        return false;
    NetEngine* owner = m_owner;
    c->m_engine.compare_exchange_strong(owner, nullptr);
    c->m_renewedEpoch = 0;
    c->m_unseenEnds.clear();
    c->socket()->setWaker(nullptr); // no wake-up of this engine is in progress from here on
    return true;
}

EngineCore::Ended EngineCore::detachEnded(NetBusiness* c, std::vector<uint64_t>& ended)
{
    ended.clear();
    ClientSocket& socket = *c->socket();
    // The common case, read without the list mutex: the served epoch changes
    // only in here (this thread, holding c) or at the registration, and a
    // registration that renews c comes after the socket's epoch moved on.
    if (socket.isValid() && socket.epoch() == c->m_servedEpoch.load())
        return Ended::No;
    QX::MutexLock lock(m_connections.mutex());
    const uint64_t served = c->m_servedEpoch.load();
    if (socket.isValid() && socket.epoch() == served)
        return Ended::No;
    ended.push_back(served);
    ended.insert(ended.end(), c->m_unseenEnds.begin(), c->m_unseenEnds.end());
    c->m_unseenEnds.clear();
    if (c->m_renewedEpoch != 0) {
        c->m_servedEpoch.store(c->m_renewedEpoch);
        c->m_renewedEpoch = 0;
        return Ended::Renewed;
    }
    if (unlistLocked(c))
        return Ended::Removed;
    ended.clear();
    return Ended::No;
}

std::vector<NetBusiness*> EngineCore::takeAll()
{
    QX::MutexLock lock(m_connections.mutex());
    m_closed = true;
    std::vector<NetBusiness*> all = m_connections.takeAll();
    for (NetBusiness* c : all) {
        NetEngine* owner = m_owner;
        c->m_engine.compare_exchange_strong(owner, nullptr);
        c->socket()->setWaker(nullptr);
    }
    return all;
}

void EngineCore::requeue(NetworkTask* task)
{
    // Held across addTask, so once stopRequeue returns no pass is still being queued.
    QX::MutexLock lock(m_requeueMutex);
    if (!m_stopping)
        m_taskPool->addTask(task);
}

void EngineCore::stopRequeue()
{
    QX::MutexLock lock(m_requeueMutex);
    m_stopping = true;
}

void EngineCore::wake()
{
    for (const auto& task : m_tasks)
        task->waker().wake();
}

PollWaker* EngineCore::firstWaker() const
{
    return m_tasks.empty() ? nullptr : &m_tasks.front()->waker();
}

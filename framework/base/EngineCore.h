#pragma once
// What an engine's poll tasks use: the connection list, the tasks themselves,
// the guard against queuing a pass into a stopping engine, and the wake-ups.
// It is held apart from the NetEngine so that it can outlive it: a worker that
// does not end within its pool's join may still come back to it, so it is
// then left allocated rather than freed under that worker.
#include "ClientSocket.h"
#include "ConnectionList.h"
#include "framework/Platform/Mutex.h"

#include <atomic>
#include <memory>
#include <vector>

class NetBusiness;
class NetEngine;
class NetworkTask;
class PollWaker;
class ThreadPool;

class EngineCore final {
public:
    // How a registration the poll loop looked at stands.
    enum class Ended {
        No,      // its connection is still the socket's and open
        Renewed, // it ended, but the owner has registered the next one already
        Removed, // it ended and left the engine; the caller owns its reference
    };

    EngineCore(NetEngine* owner, ThreadPool* taskPool);
    ~EngineCore();
    EngineCore(const EngineCore&) = delete;
    EngineCore& operator=(const EngineCore&) = delete;

    NetEngine* owner() const { return m_owner; }
    ConnectionList& connections() { return m_connections; }
    void addTask(std::unique_ptr<NetworkTask> task);
    const std::vector<std::unique_ptr<NetworkTask>>& tasks() const { return m_tasks; }

    // Registers c for its socket's current connection; true when that took a
    // new entry and a reference, false when c was listed already, which then
    // renews its registration for the new connection.
    bool registerClient(NetBusiness* c);
    // Lists c no more and lets go of its socket; true when an entry was removed.
    bool unregister(NetBusiness* c);
    // The poll task, holding c for a pass: whether its registration ended,
    // and the epochs of every registration that ended, in order, into ended.
    Ended detachEnded(NetBusiness* c, std::vector<uint64_t>& ended);
    // Every listed connection leaves, and nothing registers any more; their
    // references are the caller's.
    std::vector<NetBusiness*> takeAll();

    // Queues a poll task for its next pass unless the engine is stopping.
    void requeue(NetworkTask* task);
    void stopRequeue();

    // Every poll task's current or next wait ends at once.
    void wake();
    // While held (a thread waits for a pass to let a connection go), no
    // wait blocks.
    void holdAwake() { ++m_awake; }
    void releaseAwake() { --m_awake; }
    bool keptAwake() const { return m_awake.load() > 0; }

    // The poll loop's spin window, shared by the engine's tasks: a request
    // went out on one of its connections, and its reply may follow until
    // the deadline (monotonic microseconds).
    void spinUntil(uint64_t deadlineMicros) { m_spinDeadline.store(deadlineMicros, std::memory_order_relaxed); }
    uint64_t spinDeadline() const { return m_spinDeadline.load(std::memory_order_relaxed); }

private:
    bool unlistLocked(NetBusiness* c);
    // The wake-up a newly listed connection's socket sets: its first task's
    // (in an engine of several, each pass points it at the task that took it).
    PollWaker* firstWaker() const;

    NetEngine* const m_owner; // compared, never used once the engine is gone
    ThreadPool* const m_taskPool;
    ConnectionList m_connections;
    std::vector<std::unique_ptr<NetworkTask>> m_tasks;
    QX::Mutex m_requeueMutex;
    bool m_stopping = false; // guarded by m_requeueMutex
    std::atomic<int> m_awake{0};
    std::atomic<uint64_t> m_spinDeadline{0};
    bool m_closed = false; // guarded by the list mutex
};

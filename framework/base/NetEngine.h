#pragma once
#include "ConnectionList.h"
#include "ThreadPool.h"
#include "framework/Platform/Mutex.h"
#include "framework/Platform/OsThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class NetBusiness;
class NetEngine;
class NetworkTask;

using AcceptCallback = void (*)(NetEngine* engine, int fd, const void* remoteAddr, void* arg);

// The connection poller: its connection list, two pools and its poll tasks.
// Lifetimes: an engine is never destroyed on one of its own workers; a
// connection taken for a pass stays alive until the pass releases it; each
// registration's reference is dropped exactly once, by whoever took the
// connection's entry off the list.
class NetEngine {
public:
    static constexpr int kListenBacklog = 100;
    static constexpr uint32_t kListenJoinMs = 1000;

    NetEngine(int threadCount, void* callbackArg);
    // Never on one of its own workers. Connections still registered leave the
    // engine and lose its reference.
    ~NetEngine();
    NetEngine(const NetEngine&) = delete;
    NetEngine& operator=(const NetEngine&) = delete;

    // Registers c: one reference, one list entry. Registering a connection
    // that is already registered here changes nothing. Owners connect c
    // while it is not registered (removeClient first): a registered socket is
    // polled, a half-open one included.
    void addClient(NetBusiness* c);
    // Unregisters c if it is registered with this engine and drops the
    // registration's reference; first waits for a poll pass that has c taken
    // (lock order: busy mutex, then list mutex).
    void removeClient(NetBusiness* c);

    ThreadPool* taskPool() { return m_taskPool.get(); }
    void stop();

    // Listening mode; nothing installs an accept callback, so run() only logs.
    bool run(uint16_t port);
    bool acceptOne();
    static uint32_t acceptLoop(void* engine);

    // Used by the poll task.
    ConnectionList* connections() { return &m_connections; }
    // Takes c, which the caller holds for a pass, off the list unless its
    // socket is open again; true when the caller now owns the registration's
    // reference.
    bool detachClosed(NetBusiness* c);
    // Queues a poll task for its next pass unless the engine is stopping.
    void requeue(NetworkTask* task);

private:
    friend class NetBusiness;
    // Lists c no more and clears its engine; true when an entry was removed.
    bool unlist(NetBusiness* c);
    // For a connection destroyed while still listed: no reference is dropped.
    void forgetClient(NetBusiness* c);

    AcceptCallback m_acceptCallback = nullptr;
    std::atomic<bool> m_listening{false};
    QX::os::ThreadHandle m_listenThread = nullptr;
    void* m_callbackArg;
    std::atomic<int> m_listenSocketDescriptor{-1};
    ConnectionList m_connections;
    // Held by pointer so the destructor ends them in a fixed order before the
    // poll tasks and the requeue guard go.
    std::unique_ptr<ThreadPool> m_netPool;
    std::unique_ptr<ThreadPool> m_taskPool;
    std::vector<std::unique_ptr<NetworkTask>> m_tasks;
    QX::Mutex m_requeueMutex;
    bool m_stopping = false;  // guarded by m_requeueMutex
};

// Destroys an engine that lives as long as its library. While the process is
// ending it is left to the system instead: on Windows a library's static
// objects go down under the loader lock, where its workers cannot be joined.
void destroyLibraryEngine(std::unique_ptr<NetEngine>& engine);

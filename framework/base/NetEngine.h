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
class NetEngine {
public:
    NetEngine(int threadCount, void* callbackArg);
    ~NetEngine();  // never on one of its own workers
    NetEngine(const NetEngine&) = delete;
    NetEngine& operator=(const NetEngine&) = delete;

    // Registers c: one reference, one list entry. Registering a connection
    // that is already registered here changes nothing.
    void addClient(NetBusiness* c);
    // Unregisters c if it is registered with this engine and drops the
    // registration's reference; waits for a poll pass that has c taken.
    void removeClient(NetBusiness* c);

    ThreadPool* taskPool() { return &m_taskPool; }
    void stop();

    bool run(uint16_t port);
    bool acceptOne();
    static uint32_t acceptLoop(void* engine);

    // Used by the poll task.
    ConnectionList* connections() { return &m_connections; }
    // Takes c, which the caller holds for a pass, off the list; true when the
    // caller now owns the registration's reference.
    bool detachClosed(NetBusiness* c);
    // Queues a poll task for its next pass unless the engine is stopping.
    void requeue(NetworkTask* task);

private:
    AcceptCallback m_acceptCallback = nullptr;
    std::atomic<bool> m_listening{false};
    QX::os::ThreadHandle m_listenThread = nullptr;
    void* m_callbackArg;
    int m_listenSocketDescriptor = -1;
    ConnectionList m_connections;
    ThreadPool m_netPool;
    ThreadPool m_taskPool;
    std::vector<std::unique_ptr<NetworkTask>> m_tasks;
    QX::Mutex m_requeueMutex;
    bool m_stopping = false;
};

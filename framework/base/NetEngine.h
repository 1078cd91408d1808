#pragma once
#include "ThreadPool.h"
#include "framework/Platform/OsThread.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ConnectionList;
class EngineCore;
class NetBusiness;
class NetEngine;

using AcceptCallback = void (*)(NetEngine* engine, int fd, const void* remoteAddr, void* arg);

// The connection poller: its connection list, two pools and its poll tasks.
// Lifetimes: an engine is never destroyed on one of its own workers; a
// connection taken for a pass stays alive until the pass lets it go (the pass
// holds a reference of its own); each registration's reference is dropped
// exactly once, by whoever took the connection's entry off the list.
class NetEngine {
public:
    static constexpr int kListenBacklog = 100;
    static constexpr uint32_t kListenJoinMs = 1000;

    NetEngine(int threadCount, void* callbackArg);
    // Shuts the engine down (below) unless that was done already.
    ~NetEngine();
    NetEngine(const NetEngine&) = delete;
    NetEngine& operator=(const NetEngine&) = delete;

    // Registers c for its socket's current connection: one reference, one list
    // entry. When c is registered here already, its registration is renewed
    // for the new connection instead, and the poll loop first reports the end
    // of the old one. The socket is polled from the next pass on.
    void addClient(NetBusiness* c);
    // Unregisters c if it is registered with this engine and drops the
    // registration's reference; first waits for a poll pass that has c taken
    // (lock order: busy mutex, then list mutex). Never waits for the pass it
    // is called from.
    void removeClient(NetBusiness* c);

    ThreadPool* taskPool() { return m_taskPool.get(); }
    // Called on one of the engine's own workers.
    bool onOwnWorker() const { return m_netPool->onOwnWorker() || m_taskPool->onOwnWorker(); }
    void stop();
    // Stops the pools and waits for their workers, then lets every connection
    // still registered go (their registration references are dropped): once it
    // returns no pass runs or will run. Should a worker not end within its
    // pool's join, what it may still touch is left allocated, and logged.
    // Never on one of the engine's own workers.
    void shutdown();

    // Listening mode; nothing installs an accept callback, so run() only logs.
    bool run(uint16_t port);
    bool acceptOne();
    static uint32_t acceptLoop(void* engine);

    ConnectionList* connections();

private:
    friend class NetBusiness;
    // For a connection destroyed while still listed: no reference is dropped.
    void forgetClient(NetBusiness* c);

    AcceptCallback m_acceptCallback = nullptr;
    std::atomic<bool> m_listening{false};
    QX::os::ThreadHandle m_listenThread = nullptr;
    void* m_callbackArg;
    std::atomic<int> m_listenSocketDescriptor{-1};
    // Held by pointer so shutdown() ends them in a fixed order, and the core
    // can be left to a worker that outlived its pool's join.
    std::unique_ptr<ThreadPool> m_netPool;
    std::unique_ptr<ThreadPool> m_taskPool;
    std::unique_ptr<EngineCore> m_core;
    bool m_shutDown = false;
    bool m_leaveCore = false; // a worker outlived its join and may still use the core
};

// Destroys an engine that lives as long as its library. While the process is
// ending it is left to the system instead: other threads may already be
// stopped, and on Windows a library's static objects go down under the loader
// lock, where its workers cannot be joined. The engine's holder calls
// QX::os::watchProcessExit once it is built, so that exit is noticed first.
void destroyLibraryEngine(std::unique_ptr<NetEngine>& engine);

#pragma once
#include "NetEngine.h"

#include <atomic>
#include <memory>

// Holder of the process-wide engine (8 poll tasks, two pools of 8 workers),
// built on first use and destroyed when the library is unloaded. Nothing
// registers with it; its second pool runs posted tasks.
class SharedEngine {
public:
    static constexpr int kThreadCount = 8;

    SharedEngine();
    ~SharedEngine();
    SharedEngine(const SharedEngine&) = delete;
    SharedEngine& operator=(const SharedEngine&) = delete;

    NetEngine* engine() { return m_live.load(); }
    // Destroys the engine, once (see destroyLibraryEngine).
    void destroy();

private:
    std::unique_ptr<NetEngine> m_engine;
    // What engine() hands out. The library's threads read it while the
    // process may be ending, when destroy() runs on another thread and lets
    // go of m_engine; an engine left to the system stays valid, so then the
    // pointer stays too.
    std::atomic<NetEngine*> m_live{nullptr};
};

// The process-wide holder; the first call builds it (concurrent first callers
// all receive the finished engine) and registers destroySharedEngine with
// atexit.
SharedEngine* sharedEngine();
void destroySharedEngine();

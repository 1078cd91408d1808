#pragma once
#include "NetEngine.h"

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

    NetEngine* engine() { return m_engine.get(); }
    // Destroys the engine, once (see destroyLibraryEngine).
    void destroy();

private:
    std::unique_ptr<NetEngine> m_engine;
};

// The process-wide holder; the first call builds it (concurrent first callers
// all receive the finished engine) and registers destroySharedEngine with
// atexit.
SharedEngine* sharedEngine();
void destroySharedEngine();

#pragma once
#include "NetEngine.h"

#include <memory>

// Holder of the process-wide engine (8 poll tasks, two pools of 8 workers),
// built on first use and destroyed when the library is unloaded.
class SharedEngine {
public:
    SharedEngine();
    NetEngine* engine() { return m_engine.get(); }
    void destroy();

private:
    std::unique_ptr<NetEngine> m_engine;
};

SharedEngine* sharedEngine();
void destroySharedEngine();

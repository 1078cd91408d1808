#include "SharedEngine.h"

#include "framework/Platform/Process.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<SharedEngine*> s_holder{nullptr};
}

SharedEngine::SharedEngine() : m_engine(std::make_unique<NetEngine>(kThreadCount, nullptr)), m_live(m_engine.get())
{
}

SharedEngine::~SharedEngine()
{
    destroy();
}

void SharedEngine::destroy()
{
    if (!QX::os::processIsExiting())
        m_live.store(nullptr); // the engine goes now
    destroyLibraryEngine(m_engine);
}

SharedEngine* sharedEngine()
{
    static SharedEngine g_sharedEngine;
    // Registered after the holder is complete, so it runs before the holder's
    // own destructor at exit, which then finds nothing left to do.
    static const bool registered = [] {
        s_holder.store(&g_sharedEngine);
        std::atexit(destroySharedEngine);
        // Registered after the holder and its teardown, so it runs before
        // both: an exiting process leaves the engine to the system.
        QX::os::watchProcessExit();
        return true;
    }();
    static_cast<void>(registered);
    return &g_sharedEngine;
}

void destroySharedEngine()
{
    if (SharedEngine* holder = s_holder.load())
        holder->destroy();
}

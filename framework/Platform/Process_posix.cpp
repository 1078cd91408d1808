#include "Process.h"

#include <atomic>
#include <sched.h>
#include <cstdlib>

namespace QX {
namespace os {

namespace {

std::atomic<bool> g_exiting{false};

void markExiting()
{
    g_exiting.store(true);
}

} // namespace

bool processIsExiting()
{
    return g_exiting.load();
}

void watchProcessExit()
{
    // atexit handlers run in the reverse order of registration, interleaved
    // with static destructors: registered after the object was built, this one
    // runs before that object's destructor. Registering again is harmless.
    std::atexit(markExiting);
}

// The libraries are linked to stay loaded once loaded (-z nodelete).
void pinLibrary()
{
}

int usableCpuCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    return CPU_COUNT(&set);
}

} // namespace os
} // namespace QX

/*
 * Counts the threads inside a gate and, per thread, how deeply each has nested, so that detaching
 * can wait for the others without deadlocking on its own stay.
 */
#include "kvex/HandleGate.h"

#include "framework/Platform/Time.h"

#include <utility>
#include <vector>

namespace {

// How deep the calling thread is inside each gate it entered: a thread that
// detaches waits for the others, never for itself.
thread_local std::vector<std::pair<const HandleGate*, int>> t_depths;

int& depthOf(const HandleGate* gate)
{
    for (auto& entry : t_depths)
        if (entry.first == gate)
            return entry.second;
    t_depths.emplace_back(gate, 0);
    return t_depths.back().second;
}

void dropDepth(const HandleGate* gate)
{
    for (auto it = t_depths.begin(); it != t_depths.end(); ++it) {
        if (it->first == gate) {
            if (it->second == 0)
                t_depths.erase(it);
            return;
        }
    }
}

} // namespace

KVEXHandle* HandleGate::enter()
{
    // Counted before the handle is read: either this thread sees the null stored by detachAndWait,
    // or that wait sees this count. Reading first could let a thread slip in after the wait ended.
    ++m_inside;
    KVEXHandle* const handle = m_handle.load();
    if (handle == nullptr) {
        --m_inside;
        return nullptr;
    }
    ++depthOf(this);
    return handle;
}

void HandleGate::leave()
{
    --depthOf(this);
    dropDepth(this);
    --m_inside;
}

bool HandleGate::enteredHere() const
{
    for (const auto& entry : t_depths)
        if (entry.first == this)
            return entry.second > 0;
    return false;
}

void HandleGate::detachAndWait()
{
    m_handle.store(nullptr);
    int own = 0;
    for (const auto& entry : t_depths)
        if (entry.first == this)
            own = entry.second;
    // A thread nested twice has own = 2, so it waits while the count is 3 or more.
    while (m_inside.load() > own)
        QX::os::sleepMs(1);
}

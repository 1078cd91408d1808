// Multimedia timers. The system may deliver a tick that was already on its way
// when the timer was killed, so a tick reaches its callback only through a
// registry lookup, and stop waits for a call in progress.
#include "PeriodicTimer.h"

#include "CriticalSection.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <map>
#include <memory>

namespace QX {
namespace os {

namespace {

struct TimerSlot {
    TimerSlot(TimerCallback f, void* a) : fn(f), arg(a) {}
    const TimerCallback fn;
    void* const arg;
    std::atomic<UINT> systemId{0};
    CriticalSection calling; // held while fn runs; re-entrant for stop from fn
    bool stopped = false;    // guarded by calling
};

class TimerRegistry {
public:
    static TimerRegistry& instance()
    {
        static TimerRegistry registry;
        return registry;
    }

    uintptr_t add(std::shared_ptr<TimerSlot> slot)
    {
        CriticalSectionLock lock(m_lock);
        const uintptr_t key = m_nextKey++; // never reused
        m_slots.emplace(key, std::move(slot));
        return key;
    }

    std::shared_ptr<TimerSlot> find(uintptr_t key)
    {
        CriticalSectionLock lock(m_lock);
        auto it = m_slots.find(key);
        return it == m_slots.end() ? nullptr : it->second;
    }

    void remove(uintptr_t key)
    {
        CriticalSectionLock lock(m_lock);
        m_slots.erase(key);
    }

private:
    CriticalSection m_lock;
    std::map<uintptr_t, std::shared_ptr<TimerSlot>> m_slots;
    uintptr_t m_nextKey = 1;
};

void CALLBACK onTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    const std::shared_ptr<TimerSlot> slot = TimerRegistry::instance().find(user);
    if (!slot)
        return;
    CriticalSectionLock lock(slot->calling);
    if (!slot->stopped)
        slot->fn(slot->arg);
}

} // namespace

TimerId startPeriodicTimer(uint32_t periodMs, TimerCallback fn, void* arg)
{
    auto slot = std::make_shared<TimerSlot>(fn, arg);
    TimerRegistry& registry = TimerRegistry::instance();
    const uintptr_t key = registry.add(slot);
    const UINT id =
        timeSetEvent(periodMs, 1, onTick, key, TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
    if (id == 0) {
        registry.remove(key);
        return nullptr;
    }
    slot->systemId = id;
    return reinterpret_cast<TimerId>(key);
}

void stopPeriodicTimer(TimerId id)
{
    const uintptr_t key = reinterpret_cast<uintptr_t>(id);
    TimerRegistry& registry = TimerRegistry::instance();
    const std::shared_ptr<TimerSlot> slot = registry.find(key);
    if (!slot)
        return;
    timeKillEvent(slot->systemId);
    {
        // Waits for a call in progress, unless this is that call.
        CriticalSectionLock lock(slot->calling);
        slot->stopped = true;
    }
    registry.remove(key);
}

} // namespace os
} // namespace QX

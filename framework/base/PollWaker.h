#pragma once
// Lets a poll task block in its readiness wait without missing work that
// other threads hand it: a queued request, a registration, a close, a removal
// that waits for the pass. The task arms before it blocks; wake() then
// signals the channel that sits in the wait's read set. A wake that comes
// while the task is not armed is remembered, so the next wait does not block.
#include "framework/Platform/Wakeup.h"

#include <atomic>

class PollWaker {
public:
    // The descriptor the task adds to its wait; 0 when there is none.
    int fd() const { return m_channel.valid() ? m_channel.fd() : 0; }

    // Any thread: the task's current or next wait ends at once.
    void wake()
    {
        m_signalled.store(true);
        if (m_armed.load() && !m_written.exchange(true))
            m_channel.signal();
    }

    // The task: true when its wait may block until woken.
    bool arm(bool keptAwake)
    {
        m_armed.store(true);
        return m_channel.valid() && !keptAwake && !m_signalled.load();
    }

    // The task, after its wait: whatever was signalled is being served now.
    void disarm()
    {
        m_armed.store(false);
        m_signalled.store(false);
        if (m_written.exchange(false))
            m_channel.drain();
    }

private:
    QX::os::Wakeup m_channel;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_signalled{false};
    std::atomic<bool> m_written{false};
};

#include "Thread.h"

namespace QX {

Thread::~Thread()
{
    os::closeThread(m_handle);
    m_handle = nullptr;
}

bool Thread::start()
{
    os::closeThread(m_handle);
    // Set before the thread exists, so its own "ended" store cannot be overtaken.
    m_running = true;
    m_handle = os::startThread(&Thread::threadProc, this);
    if (!m_handle) {
        m_running = false;
        return false;
    }
    return true;
}

bool Thread::isRunning() const
{
    return m_running;
}

bool Thread::join(uint32_t ms)
{
    if (!m_handle)
        return true;
    return os::joinThread(m_handle, ms);
}

bool Thread::isCurrent() const
{
    return m_handle && os::isCurrentThread(m_handle);
}

uint32_t Thread::threadProc(void* self)
{
    Thread* const thread = static_cast<Thread*>(self);
    const uint32_t exitCode = thread->run();
    // The last touch of the object: after this its owner may delete it.
    thread->m_running = false;
    return exitCode;
}

} // namespace QX

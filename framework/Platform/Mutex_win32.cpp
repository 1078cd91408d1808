#include "Mutex.h"

#include "Diagnostics.h"

#include <windows.h>

namespace QX {

namespace {

constexpr DWORD kMutexAllAccess = 0x1F0001; // MUTEX_ALL_ACCESS

} // namespace

Mutex::Mutex() : m_handle(CreateMutexW(nullptr, FALSE, nullptr))
{
}

Mutex::Mutex(const wchar_t* name) : m_name(name)
{
}

Mutex::~Mutex()
{
    if (m_handle)
        CloseHandle(m_handle);
}

void Mutex::create()
{
    // Obtains the existing mutex when one of this name is already there.
    HANDLE h = CreateMutexW(nullptr, FALSE, m_name);
    if (h) {
        if (m_handle)
            CloseHandle(m_handle);
        m_handle = h;
    }
}

void* Mutex::open(const wchar_t* name, uint32_t* error)
{
    HANDLE h = OpenMutexW(kMutexAllAccess, FALSE, name);
    if (!h) {
        if (error)
            *error = GetLastError();
        return nullptr;
    }
    if (m_handle)
        CloseHandle(m_handle);
    m_handle = h;
    return h;
}

void Mutex::lock()
{
    if (WaitForSingleObject(m_handle, INFINITE) == WAIT_ABANDONED)
        os::reportDiagnostic("mutex abandoned by a thread that ended while holding it; taken over");
}

void Mutex::unlock()
{
    // Fails, and changes nothing, when the caller is not the owner.
    ReleaseMutex(m_handle);
}

bool Mutex::tryLock(uint32_t ms)
{
    const DWORD r = WaitForSingleObject(m_handle, ms);
    if (r == WAIT_ABANDONED) {
        // The owner ended without unlocking; the system has handed the mutex
        // to this thread, which must know it owns it, or nobody ever could.
        os::reportDiagnostic("mutex abandoned by a thread that ended while holding it; taken over");
        return true;
    }
    return r == WAIT_OBJECT_0;
}

} // namespace QX

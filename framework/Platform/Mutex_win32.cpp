#include "Mutex.h"

#include <windows.h>

namespace QX {

namespace {

constexpr DWORD kMutexAllAccess = 0x1F0001;  // MUTEX_ALL_ACCESS

} // namespace

Mutex::Mutex() : m_handle(CreateMutexW(nullptr, FALSE, nullptr)) {}

Mutex::Mutex(const wchar_t* name) : m_name(name) {}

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
    WaitForSingleObject(m_handle, INFINITE);
}

void Mutex::unlock()
{
    // Fails, and changes nothing, when the caller is not the owner.
    ReleaseMutex(m_handle);
}

bool Mutex::tryLock(uint32_t ms)
{
    return WaitForSingleObject(m_handle, ms) == WAIT_OBJECT_0;
}

} // namespace QX

/*
 * Maps the semaphore onto a kernel object that enforces the maximum itself: ReleaseSemaphore fails
 * beyond it and leaves the count unchanged.
 */
#include "Semaphore.h"

#include <windows.h>

namespace QX {

Semaphore::Semaphore() : m_handle(CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr))
{
}

Semaphore::~Semaphore()
{
    if (m_handle)
        CloseHandle(m_handle);
}

void Semaphore::post()
{
    ReleaseSemaphore(m_handle, 1, nullptr);
}

void Semaphore::wait()
{
    WaitForSingleObject(m_handle, INFINITE);
}

} // namespace QX

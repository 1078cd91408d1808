/*
 * Builds a std::recursive_mutex inside the object's own storage and forwards lock, tryLock and
 * unlock to it.
 */
#include "CriticalSection.h"

#include <mutex>
#include <new>

namespace QX {

namespace {

static_assert(sizeof(std::recursive_mutex) <= sizeof(CriticalSection) && alignof(std::recursive_mutex) <= 8,
              "the recursive mutex must fit the object's storage");

std::recursive_mutex* mutexOf(unsigned char* storage)
{
    return std::launder(reinterpret_cast<std::recursive_mutex*>(storage));
}

} // namespace

CriticalSection::CriticalSection()
{
    new (m_storage) std::recursive_mutex;
}

CriticalSection::~CriticalSection()
{
    // An object made by placement new is not destroyed automatically; its storage goes with the
    // CriticalSection itself.
    mutexOf(m_storage)->~recursive_mutex();
}

void CriticalSection::lock()
{
    mutexOf(m_storage)->lock();
}

bool CriticalSection::tryLock()
{
    return mutexOf(m_storage)->try_lock();
}

void CriticalSection::unlock()
{
    mutexOf(m_storage)->unlock();
}

} // namespace QX

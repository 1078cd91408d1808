/*
 * Keeps a Windows critical section inside the object's own storage and forwards lock, tryLock and
 * unlock to it.
 */
#include "CriticalSection.h"

#include <windows.h>

#include <new>

namespace QX {

namespace {

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(CriticalSection) && alignof(CRITICAL_SECTION) <= 8,
              "the critical section must fit the object's storage");

CRITICAL_SECTION* sectionOf(unsigned char* storage)
{
    return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}

} // namespace

CriticalSection::CriticalSection()
{
    // Placement new only begins the object's lifetime; the system must still initialise it, in
    // place, before the first lock().
    InitializeCriticalSection(new (m_storage) CRITICAL_SECTION);
}

CriticalSection::~CriticalSection()
{
    DeleteCriticalSection(sectionOf(m_storage));
}

void CriticalSection::lock()
{
    EnterCriticalSection(sectionOf(m_storage));
}

bool CriticalSection::tryLock()
{
    return TryEnterCriticalSection(sectionOf(m_storage)) != 0;
}

void CriticalSection::unlock()
{
    LeaveCriticalSection(sectionOf(m_storage));
}

} // namespace QX

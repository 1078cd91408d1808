#pragma once
// Process-local recursive lock without timeout.

namespace QX {

class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock();
    bool tryLock();
    void unlock();

private:
    // Holds the system's object in place: a critical section on Windows, a
    // recursive mutex elsewhere (both sources assert that it fits).
    alignas(8) unsigned char m_storage[64];
};

// Scoped ownership of a QX::CriticalSection.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& s) : m_section(s) { m_section.lock(); }
    ~CriticalSectionLock() { m_section.unlock(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& m_section;
};

} // namespace QX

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
    alignas(8) unsigned char m_storage[64];
};

} // namespace QX

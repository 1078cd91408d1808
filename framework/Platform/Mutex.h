#pragma once
// Recursive, thread-owned mutex with a timed try-lock. The owner may lock it
// again and must unlock it as often; an unlock by a thread that does not own
// it changes nothing.
#include <cstdint>

namespace QX {

class Mutex {
public:
    Mutex();                             // unnamed, created at once
    explicit Mutex(const wchar_t* name); // named: no OS object until create()/open()
    ~Mutex();

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void create();
    // Opens an existing named mutex; on failure stores the system error in
    // *error, leaves the handle unchanged and returns null.
    void* open(const wchar_t* name, uint32_t* error);

    void lock();
    void unlock();
    bool tryLock(uint32_t ms);

private:
    void* m_handle = nullptr;
    const wchar_t* m_name = nullptr;
};

// Scoped ownership of a QX::Mutex.
class MutexLock {
public:
    explicit MutexLock(Mutex& m) : m_mutex(m) { m_mutex.lock(); }
    ~MutexLock() { m_mutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};

} // namespace QX

#pragma once
#include "framework/Platform/OsThread.h"

#include <atomic>
#include <cstdint>

namespace QX {

// A thread object whose virtual run() executes on its own thread. Not
// polymorphically deletable: objects are deleted through their own type.
class Thread {
public:
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool start();           // false when no thread could be created
    bool isRunning() const; // a started thread that has not returned from run()
    bool join(uint32_t ms); // true at once when there is no thread
    bool isCurrent() const; // called on this object's own thread

protected:
    virtual uint32_t run() { return 0; }

private:
    static uint32_t threadProc(void* self);

    os::ThreadHandle m_handle = nullptr; // the OS handle, kept until the object goes
    std::atomic<bool> m_running{false};
};

} // namespace QX

// A recursive mutex with the semantics of the Windows mutex object: owned by
// one thread, re-entrant for it, unlock by anybody else ignored, and a timed
// acquire. Built from an owner and depth behind a plain mutex, so that a
// stray unlock never reaches the system primitive.
#include "Mutex.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace QX {

namespace {

constexpr uint32_t kErrorFileNotFound = 2; // what the system reports for an unknown name

struct MutexImpl {
    std::mutex guard;
    std::condition_variable released;
    std::thread::id owner; // default id: nobody
    unsigned depth = 0;

    // Named mutexes only: shared by every object that created or opened the name.
    std::wstring name;
    int users = 1;

    // Called with guard held; true when the calling thread now owns the mutex.
    bool takeIfFree(std::thread::id self)
    {
        if (depth == 0)
            owner = self;
        else if (owner != self)
            return false;
        ++depth;
        return true;
    }
};

// Named mutexes are visible within this process only.
class NameRegistry {
public:
    static NameRegistry& instance()
    {
        static NameRegistry registry;
        return registry;
    }

    MutexImpl* acquire(const std::wstring& name, bool createIfMissing)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_byName.find(name);
        if (it != m_byName.end()) {
            ++it->second->users;
            return it->second.get();
        }
        if (!createIfMissing)
            return nullptr;
        auto impl = std::make_unique<MutexImpl>();
        impl->name = name;
        MutexImpl* const created = impl.get();
        m_byName.emplace(name, std::move(impl));
        return created;
    }

    void releaseNamed(MutexImpl* impl)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--impl->users == 0)
            m_byName.erase(impl->name);
    }

private:
    std::mutex m_mutex;
    std::map<std::wstring, std::unique_ptr<MutexImpl>> m_byName;
};

MutexImpl* implOf(void* handle)
{
    return static_cast<MutexImpl*>(handle);
}

void closeImpl(void* handle)
{
    MutexImpl* impl = implOf(handle);
    if (!impl)
        return;
    if (impl->name.empty())
        delete impl;
    else
        NameRegistry::instance().releaseNamed(impl);
}

} // namespace

Mutex::Mutex() : m_handle(new MutexImpl)
{
}

Mutex::Mutex(const wchar_t* name) : m_name(name)
{
}

Mutex::~Mutex()
{
    closeImpl(m_handle);
}

void Mutex::create()
{
    MutexImpl* impl = (m_name && *m_name) ? NameRegistry::instance().acquire(m_name, true) : new MutexImpl;
    closeImpl(m_handle);
    m_handle = impl;
}

void* Mutex::open(const wchar_t* name, uint32_t* error)
{
    MutexImpl* impl = (name && *name) ? NameRegistry::instance().acquire(name, false) : nullptr;
    if (!impl) {
        if (error)
            *error = kErrorFileNotFound;
        return nullptr;
    }
    closeImpl(m_handle);
    m_handle = impl;
    return impl;
}

void Mutex::lock()
{
    MutexImpl* impl = implOf(m_handle);
    if (!impl)
        return;
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(impl->guard);
    impl->released.wait(guard, [&] { return impl->takeIfFree(self); });
}

void Mutex::unlock()
{
    MutexImpl* impl = implOf(m_handle);
    if (!impl)
        return;
    std::lock_guard<std::mutex> guard(impl->guard);
    if (impl->depth == 0 || impl->owner != std::this_thread::get_id())
        return;
    if (--impl->depth > 0)
        return;
    impl->owner = std::thread::id();
    // Notified under the guard: once another thread can own the mutex it may
    // destroy it (the last Ref release does), so nothing here may follow.
    impl->released.notify_one();
}

bool Mutex::tryLock(uint32_t ms)
{
    MutexImpl* impl = implOf(m_handle);
    if (!impl)
        return false;
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(impl->guard);
    if (ms == UINT32_MAX) { // the system's "no time limit"
        impl->released.wait(guard, [&] { return impl->takeIfFree(self); });
        return true;
    }
    return impl->released.wait_for(guard, std::chrono::milliseconds(ms), [&] { return impl->takeIfFree(self); });
}

} // namespace QX

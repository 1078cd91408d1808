// A recursive mutex with the semantics of the Windows mutex object: owned by
// one thread, re-entrant for it, unlock by anybody else ignored, and a timed
// acquire. The owner and depth sit beside a plain system mutex and are
// checked first, so that a stray unlock never reaches the system primitive,
// and a lock or unlock costs one atomic operation of that mutex: the poll
// loop takes several of these in every pass.
#include "Mutex.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace QX {

namespace {

constexpr uint32_t kErrorFileNotFound = 2; // what the system reports for an unknown name

struct MutexImpl {
    pthread_mutex_t system = PTHREAD_MUTEX_INITIALIZER;
    // Only the owner stores its own id here, so a thread that reads its own
    // id owns the mutex; any other value means it does not.
    std::atomic<std::thread::id> owner{}; // default id: nobody
    unsigned depth = 0;                   // the owner's only

    // Named mutexes only: shared by every object that created or opened the name.
    std::wstring name;
    int users = 1;

    MutexImpl() = default;
    MutexImpl(const MutexImpl&) = delete;
    MutexImpl& operator=(const MutexImpl&) = delete;
    ~MutexImpl() { pthread_mutex_destroy(&system); }

    // True when the calling thread owned it already, one level deeper now.
    bool reenter(std::thread::id self)
    {
        if (owner.load(std::memory_order_relaxed) != self)
            return false;
        ++depth;
        return true;
    }

    // Called once the system mutex is held.
    void take(std::thread::id self)
    {
        owner.store(self, std::memory_order_relaxed);
        depth = 1;
    }
};

// The wall-clock time ms from now, as the timed acquire wants it.
timespec deadlineIn(uint32_t ms)
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    t.tv_sec += static_cast<time_t>(ms / 1000);
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        ++t.tv_sec;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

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
    if (impl->reenter(self))
        return;
    pthread_mutex_lock(&impl->system);
    impl->take(self);
}

void Mutex::unlock()
{
    MutexImpl* impl = implOf(m_handle);
    if (!impl)
        return;
    if (impl->owner.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return;
    if (--impl->depth > 0)
        return;
    impl->owner.store(std::thread::id(), std::memory_order_relaxed);
    // The last touch: once another thread can own the mutex it may destroy
    // it (the last Ref release does).
    pthread_mutex_unlock(&impl->system);
}

bool Mutex::tryLock(uint32_t ms)
{
    MutexImpl* impl = implOf(m_handle);
    if (!impl)
        return false;
    const std::thread::id self = std::this_thread::get_id();
    if (impl->reenter(self))
        return true;
    int r = 0;
    if (ms == 0) {
        r = pthread_mutex_trylock(&impl->system);
    } else if (ms == UINT32_MAX) { // the system's "no time limit"
        r = pthread_mutex_lock(&impl->system);
    } else {
        const timespec deadline = deadlineIn(ms);
        do
            r = pthread_mutex_timedlock(&impl->system, &deadline);
        while (r == EINTR);
    }
    if (r != 0)
        return false;
    impl->take(self);
    return true;
}

} // namespace QX

// A recursive mutex with the semantics of the Windows mutex object: owned by
// one thread, re-entrant for it, unlock by anybody else ignored, and a timed
// acquire. The owner and depth sit beside a lock word that a thread takes
// with one atomic operation and sleeps on (a futex) only while another holds
// it, so a stray unlock never reaches the word, and an uncontended lock or
// unlock costs one atomic operation: the poll loop takes several of these in
// every pass. A pass holds up to 64 busy mutexes at once, which a word the
// thread sanitizer sees as plain atomics allows.
#include "Mutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace QX {

namespace {

constexpr uint32_t kErrorFileNotFound = 2; // what the system reports for an unknown name

// 0 free, 1 held, 2 held and perhaps waited for.
class LockWord {
public:
    bool tryTake()
    {
        uint32_t expected = 0;
        return m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire);
    }

    // Waits until taken, or until the deadline (monotonic) when there is one.
    bool take(const timespec* deadline)
    {
        uint32_t c = 0;
        if (m_state.compare_exchange_strong(c, 1, std::memory_order_acquire))
            return true;
        if (c != 2)
            c = m_state.exchange(2, std::memory_order_acquire);
        while (c != 0) {
            timespec left{};
            if (deadline && !timeLeft(*deadline, left))
                return false;
            sleepWhile(2, deadline ? &left : nullptr);
            c = m_state.exchange(2, std::memory_order_acquire);
        }
        return true;
    }

    // The last touch of the word: a woken thread may destroy it at once,
    // and a wake-up of an address no longer in use wakes nobody who minds.
    void give()
    {
        if (m_state.exchange(0, std::memory_order_release) == 2)
            syscall(SYS_futex, &m_state, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }

private:
    void sleepWhile(uint32_t value, const timespec* timeout)
    {
        syscall(SYS_futex, &m_state, FUTEX_WAIT_PRIVATE, value, timeout, nullptr, 0);
    }

    static bool timeLeft(const timespec& deadline, timespec& left)
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long ns =
            (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
        if (ns <= 0)
            return false;
        left.tv_sec = static_cast<time_t>(ns / 1000000000LL);
        left.tv_nsec = static_cast<long>(ns % 1000000000LL);
        return true;
    }

    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex is the atomic word itself");
    std::atomic<uint32_t> m_state{0};
};

struct MutexImpl {
    LockWord word;
    // Only the owner stores its own id here, so a thread that reads its own
    // id owns the mutex; any other value means it does not.
    std::atomic<std::thread::id> owner{}; // default id: nobody
    unsigned depth = 0;                   // the owner's only

    // Named mutexes only: shared by every object that created or opened the name.
    std::wstring name;
    int users = 1;

    // True when the calling thread owned it already, one level deeper now.
    bool reenter(std::thread::id self)
    {
        if (owner.load(std::memory_order_relaxed) != self)
            return false;
        ++depth;
        return true;
    }

    // Called once the word is held.
    void take(std::thread::id self)
    {
        owner.store(self, std::memory_order_relaxed);
        depth = 1;
    }
};

// The monotonic time ms from now.
timespec deadlineIn(uint32_t ms)
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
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
    impl->word.take(nullptr);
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
    impl->word.give();
}

bool Mutex::tryLock(uint32_t ms)
{
    MutexImpl* impl = implOf(m_handle);
    if (!impl)
        return false;
    const std::thread::id self = std::this_thread::get_id();
    if (impl->reenter(self))
        return true;
    bool taken = false;
    if (ms == 0) {
        taken = impl->word.tryTake();
    } else if (ms == UINT32_MAX) { // the system's "no time limit"
        taken = impl->word.take(nullptr);
    } else {
        const timespec deadline = deadlineIn(ms);
        taken = impl->word.take(&deadline);
    }
    if (!taken)
        return false;
    impl->take(self);
    return true;
}

} // namespace QX

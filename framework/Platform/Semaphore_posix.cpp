/*
 * Keeps the count in a heap block under a mutex: a post raises it and wakes one waiter, a wait
 * blocks until it is above zero and takes one.
 */
#include "Semaphore.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace QX {

namespace {

constexpr int64_t kMaxCount = 0x7FFFFFFF;

struct SemaphoreImpl {
    std::mutex guard;
    std::condition_variable posted;
    int64_t count = 0;
};

SemaphoreImpl* implOf(void* handle)
{
    return static_cast<SemaphoreImpl*>(handle);
}

} // namespace

Semaphore::Semaphore() : m_handle(new SemaphoreImpl)
{
}

Semaphore::~Semaphore()
{
    delete implOf(m_handle);
}

void Semaphore::post()
{
    SemaphoreImpl* impl = implOf(m_handle);
    // Notified under the guard, so a waiter that passes may destroy the
    // semaphore at once.
    std::lock_guard<std::mutex> lock(impl->guard);
    if (impl->count >= kMaxCount)
        return;
    ++impl->count;
    impl->posted.notify_one();
}

void Semaphore::wait()
{
    SemaphoreImpl* impl = implOf(m_handle);
    std::unique_lock<std::mutex> lock(impl->guard);
    // The predicate is tested before sleeping and after each wake-up, so an earlier post is not
    // missed and a spurious wake-up cannot take the count below zero.
    impl->posted.wait(lock, [impl] { return impl->count > 0; });
    --impl->count;
}

} // namespace QX

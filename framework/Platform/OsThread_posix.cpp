// Detached pthreads with a small shared "ended" state, so that a join can be
// timed and the handle can be released independently of the thread.
#include "OsThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <pthread.h>

namespace QX {
namespace os {

namespace {

// Shared by the thread and its handle; freed by whichever lets go last.
struct ThreadState {
    ThreadEntry entry;
    void* arg;

    std::mutex guard;
    std::condition_variable endedChanged;
    bool started = false; // self is valid
    bool ended = false;
    pthread_t self{};

    std::atomic<int> holders{2};

    ThreadState(ThreadEntry e, void* a) : entry(e), arg(a) {}

    void letGo()
    {
        if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
};

ThreadState* stateOf(ThreadHandle h)
{
    return static_cast<ThreadState*>(h);
}

void* threadMain(void* param)
{
    ThreadState* state = stateOf(param);
    {
        std::lock_guard<std::mutex> lock(state->guard);
        state->self = pthread_self();
        state->started = true;
    }
    state->entry(state->arg);
    {
        std::lock_guard<std::mutex> lock(state->guard);
        state->ended = true;
    }
    state->endedChanged.notify_all();
    state->letGo();
    return nullptr;
}

} // namespace

ThreadHandle startThread(ThreadEntry entry, void* arg)
{
    auto state = std::make_unique<ThreadState>(entry, arg);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, threadMain, state.get()) != 0)
        return nullptr;
    pthread_detach(thread);
    return state.release(); // shared with the thread from now on
}

bool joinThread(ThreadHandle h, uint32_t ms)
{
    ThreadState* state = stateOf(h);
    if (!state)
        return true;
    std::unique_lock<std::mutex> lock(state->guard);
    const auto ended = [state] { return state->ended; };
    if (ms == UINT32_MAX) {
        state->endedChanged.wait(lock, ended);
        return true;
    }
    return state->endedChanged.wait_for(lock, std::chrono::milliseconds(ms), ended);
}

void closeThread(ThreadHandle h)
{
    if (h)
        stateOf(h)->letGo();
}

bool isCurrentThread(ThreadHandle h)
{
    ThreadState* state = stateOf(h);
    if (!state)
        return false;
    std::lock_guard<std::mutex> lock(state->guard);
    return state->started && !state->ended && pthread_equal(state->self, pthread_self());
}

} // namespace os
} // namespace QX

#pragma once
// The way from the library's threads to a trading handle. Every event that
// reaches the handle (a callback, a connection task, a disconnect pass asked
// for by the login module), and every export's call into its modules, enters
// the gate first and leaves it when done.
// Detaching closes the gate and waits until no other thread is inside, so
// once it returns nothing reaches the handle but what the detaching thread
// itself is running (a callback that destroys its own handle).
//
// Enter and leave are on the path of every callback: a push and a pop on a
// stack of the calling thread's own, and one atomic increment and decrement
// of the gate's count, which an enter leaves out when the thread's innermost
// stay is in this gate already (the poll loop stays in the handle for all the
// messages of a receive step, and each event's enter is then nested). Only a
// detach and enteredHere() look through that stack.
#include <atomic>

struct KVEXHandle;

class HandleGate {
public:
    void attach(KVEXHandle* handle) { m_handle.store(handle); }
    // The handle without entering: for code that only passes it on.
    KVEXHandle* peek() const { return m_handle.load(); }

    // Null when detached; otherwise the handle, entered. Every enter that
    // returned a handle is paired with one leave on the same thread.
    KVEXHandle* enter();
    void leave();

    // Closes the gate; returns once no thread but this one is inside.
    void detachAndWait();
    // The calling thread is inside (running an event of the handle).
    bool enteredHere() const;
    // How many times the calling thread is inside this gate.
    int depthHere() const;

private:
    std::atomic<KVEXHandle*> m_handle{nullptr};
    std::atomic<int> m_inside{0};
};

// One thread's stay inside a gate.
class HandleUse {
public:
    explicit HandleUse(HandleGate& gate) : m_gate(gate), m_handle(gate.enter()) {}
    ~HandleUse()
    {
        if (m_handle)
            m_gate.leave();
    }
    HandleUse(const HandleUse&) = delete;
    HandleUse& operator=(const HandleUse&) = delete;

    explicit operator bool() const { return m_handle != nullptr; }
    KVEXHandle* get() const { return m_handle; }
    KVEXHandle* operator->() const { return m_handle; }

private:
    HandleGate& m_gate;
    KVEXHandle* const m_handle;
};

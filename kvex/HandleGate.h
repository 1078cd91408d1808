#pragma once
// The way from the library's threads to a trading handle. Every event that
// reaches the handle (a callback, a connection task, a disconnect pass asked
// for by the login module), and every export's call into its modules, enters
// the gate first and leaves it when done.
// Detaching closes the gate and waits until no other thread is inside, so
// once it returns nothing reaches the handle but what the detaching thread
// itself is running (a callback that destroys its own handle).
//
// Enter and leave are a push and a pop on a stack of the calling thread's
// own, and one atomic increment and decrement of the gate's count, which an
// enter leaves out when the thread's innermost stay is in this gate already.
// The poll loop stays in the handle for all the messages of a receive step,
// and each callback of the step leans on that stay (EventStay): it only reads
// the handle. Only a detach and enteredHere() look through the stack.
#include <atomic>
#include <cstdint>

struct KVEXHandle;

namespace handle_gate {

// The gates the calling thread is inside, innermost last (HandleGate.cpp
// says more). Each entry is a gate's address with kCounted set when that
// stay added to the gate's count; the first kSlots live here, deeper ones
// elsewhere. Seen here for the nested stay's steps, inline on every event.
constexpr int kSlots = 8;
constexpr uintptr_t kCounted = 1; // a HandleGate's address is even
struct EnteredGates {
    int depth;
    uintptr_t entries[kSlots];
};
// Initial-exec: reached at a fixed offset from the thread pointer. A shared
// library's default model looks the variable up through the loader on every
// access, which on the tick path cost as much as the rest of the gate. The
// block is small, well within the static room the loader keeps for libraries
// loaded at run time. Defined here, constant-initialised and trivially
// destructible, so that no access, in any source, checks for an initialiser
// first (an extern declaration would). Where the model needs a lookup all the
// same (emulated TLS on Windows), enter and leave each look the block up once.
inline thread_local EnteredGates t_entered [[gnu::tls_model("initial-exec")]] = {};

} // namespace handle_gate

class HandleGate {
public:
    void attach(KVEXHandle* handle) { m_handle.store(handle); }
    // The handle without entering: for code that only passes it on.
    KVEXHandle* peek() const { return m_handle.load(); }

    // Null when detached; otherwise the handle, entered. Every enter that
    // returned a handle is paired with one leave on the same thread. A stay
    // nested right inside one of this gate's, with a slot free above it,
    // takes the inline steps; every other the full ones.
    KVEXHandle* enter()
    {
        handle_gate::EnteredGates& here = handle_gate::t_entered;
        const int top = here.depth - 1;
        if (top >= handle_gate::kSlots - 1 || !innermostHere())
            return enterFully();
        // Nested: the outer stay keeps the count up; the handle is read all
        // the same, so a closed gate is found as a first stay would find it.
        KVEXHandle* const handle = m_handle.load();
        if (handle != nullptr) {
            here.entries[top + 1] = address();
            here.depth = top + 2;
        }
        return handle;
    }
    void leave()
    {
        handle_gate::EnteredGates& here = handle_gate::t_entered;
        const int top = here.depth - 1;
        // The innermost stay is this gate's and did not count: it only goes.
        if (top >= 0 && top < handle_gate::kSlots && here.entries[top] == address()) {
            here.depth = top;
            return;
        }
        leaveFully();
    }

    // The calling thread's innermost stay is in this gate (within the fixed
    // slots): a stay nested right inside it may lean on it.
    bool innermostHere() const
    {
        const handle_gate::EnteredGates& here = handle_gate::t_entered;
        const int top = here.depth - 1;
        return top >= 0 && top < handle_gate::kSlots && (here.entries[top] & ~handle_gate::kCounted) == address();
    }

    // Closes the gate; returns once no thread but this one is inside.
    void detachAndWait();
    // The calling thread is inside (running an event of the handle).
    bool enteredHere() const;
    // How many times the calling thread is inside this gate.
    int depthHere() const;

private:
    uintptr_t address() const { return reinterpret_cast<uintptr_t>(this); }
    KVEXHandle* enterFully();
    void leaveFully();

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

// One event's stay. Raised right inside this thread's innermost stay in the
// same gate (the poll loop's, around a receive step), it leans on that stay,
// which keeps the count up until the event is done, and only reads the
// handle, so that a gate closed meanwhile (by an earlier event of the step)
// is found; any other event takes a stay of its own.
class EventStay {
public:
    explicit EventStay(HandleGate& gate)
        : m_gate(gate),
          m_own(!gate.innermostHere()),
          m_handle(m_own ? gate.enter() : gate.peek())
    {
    }
    ~EventStay()
    {
        if (m_own && m_handle)
            m_gate.leave();
    }
    EventStay(const EventStay&) = delete;
    EventStay& operator=(const EventStay&) = delete;

    explicit operator bool() const { return m_handle != nullptr; }
    KVEXHandle* get() const { return m_handle; }
    KVEXHandle* operator->() const { return m_handle; }

private:
    HandleGate& m_gate;
    const bool m_own;
    KVEXHandle* const m_handle;
};

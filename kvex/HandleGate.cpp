#include "kvex/HandleGate.h"

#include "framework/Platform/Time.h"

#include <cstddef>
#include <vector>

namespace {

// The gates the calling thread is inside, innermost last: a thread that
// detaches waits for the others, never for itself. The first kSlots entries
// live in t_entered itself; deeper ones (a callback that calls an export that
// raises a callback, and so on) in t_deeper.
constexpr int kSlots = 8;
struct EnteredGates {
    int depth;
    const HandleGate* gates[kSlots];
};
// Initial-exec: reached at a fixed offset from the thread pointer. A shared
// library's default model looks the variable up through the loader on every
// access, which on the tick path cost as much as the rest of the gate. The
// block is small, well within the static room the loader keeps for libraries
// loaded at run time; constant-initialised and trivially destructible, so no
// access checks a guard either.
thread_local EnteredGates t_entered [[gnu::tls_model("initial-exec")]];
thread_local std::vector<const HandleGate*> t_deeper;

const HandleGate*& entry(int i)
{
    return i < kSlots ? t_entered.gates[i] : t_deeper[static_cast<std::size_t>(i - kSlots)];
}

void push(const HandleGate* gate)
{
    const int depth = t_entered.depth;
    if (depth < kSlots)
        t_entered.gates[depth] = gate;
    else
        t_deeper.push_back(gate);
    t_entered.depth = depth + 1;
}

// Removes the innermost entry of gate. Stays are scoped, so that is the top
// one unless enter and leave were paired out of order.
void pop(const HandleGate* gate)
{
    const int top = t_entered.depth - 1;
    if (top >= 0 && top < kSlots && t_entered.gates[top] == gate) {
        t_entered.depth = top;
        return;
    }
    int i = top;
    while (i >= 0 && entry(i) != gate)
        --i;
    if (i < 0)
        return;  // not entered on this thread
    for (; i < top; ++i)
        entry(i) = entry(i + 1);
    if (top >= kSlots)
        t_deeper.pop_back();
    t_entered.depth = top;
}

int depthOf(const HandleGate* gate)
{
    int depth = 0;
    for (int i = 0; i < t_entered.depth; ++i)
        depth += entry(i) == gate ? 1 : 0;
    return depth;
}

} // namespace

KVEXHandle* HandleGate::enter()
{
    // The count goes up before the handle is read, and a detach clears the
    // handle before it reads the count: either this thread sees the handle
    // gone, or the detach sees this thread inside.
    ++m_inside;
    KVEXHandle* const handle = m_handle.load();
    if (handle == nullptr) {
        --m_inside;
        return nullptr;
    }
    push(this);
    return handle;
}

void HandleGate::leave()
{
    pop(this);
    --m_inside;
}

bool HandleGate::enteredHere() const
{
    return depthHere() > 0;
}

int HandleGate::depthHere() const
{
    return depthOf(this);
}

void HandleGate::detachAndWait()
{
    m_handle.store(nullptr);
    const int own = depthHere();
    while (m_inside.load() > own)
        QX::os::sleepMs(1);
}

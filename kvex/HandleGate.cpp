#include "kvex/HandleGate.h"

#include "framework/Platform/Time.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The gates the calling thread is inside, innermost last: a thread that
// detaches waits for the others, never for itself. Each entry is the gate's
// address with kCounted set when that stay added to the gate's count; a stay
// nested right inside another of the same gate does not, as the outer one
// keeps the count up until the nested one has left. The first kSlots entries
// live in t_entered itself; deeper ones (a callback that calls an export of
// another handle that raises a callback, and so on) in t_deeper.

namespace {

using handle_gate::EnteredGates;
using handle_gate::kCounted;
using handle_gate::kSlots;
using handle_gate::t_entered;

thread_local std::vector<uintptr_t> t_deeper;

uintptr_t addressOf(const HandleGate* gate)
{
    return reinterpret_cast<uintptr_t>(gate);
}

uintptr_t& entry(EnteredGates& here, int i)
{
    return i < kSlots ? here.entries[i] : t_deeper[static_cast<std::size_t>(i - kSlots)];
}

bool isOf(uintptr_t entry, const HandleGate* gate)
{
    return (entry & ~kCounted) == addressOf(gate);
}

// The calling thread's innermost stay is in gate.
bool innermostIn(EnteredGates& here, const HandleGate* gate)
{
    const int top = here.depth - 1;
    return top >= 0 && isOf(entry(here, top), gate);
}

void push(EnteredGates& here, const HandleGate* gate, bool counted)
{
    const uintptr_t e = addressOf(gate) | (counted ? kCounted : 0);
    const int depth = here.depth;
    if (depth < kSlots)
        here.entries[depth] = e;
    else
        t_deeper.push_back(e);
    here.depth = depth + 1;
}

// Removes the innermost entry of gate; true when it had added to the count.
// Stays are scoped, so that is the top one unless enter and leave were
// paired out of order. Whichever of a gate's entries goes, the innermost is
// the one with nothing of its kind above it, so the outermost, counted one
// stays until the last.
bool pop(EnteredGates& here, const HandleGate* gate)
{
    const int top = here.depth - 1;
    if (top >= 0 && top < kSlots && isOf(here.entries[top], gate)) {
        here.depth = top;
        return (here.entries[top] & kCounted) != 0;
    }
    int i = top;
    while (i >= 0 && !isOf(entry(here, i), gate))
        --i;
    if (i < 0)
        return true; // not entered on this thread: as a counted stay would
    const bool counted = (entry(here, i) & kCounted) != 0;
    for (; i < top; ++i)
        entry(here, i) = entry(here, i + 1);
    if (top >= kSlots)
        t_deeper.pop_back();
    here.depth = top;
    return counted;
}

// What the calling thread's stays in gate add to its count.
int countedHere(const HandleGate* gate)
{
    EnteredGates& here = t_entered;
    int counted = 0;
    for (int i = 0; i < here.depth; ++i)
        counted += entry(here, i) == (addressOf(gate) | kCounted) ? 1 : 0;
    return counted;
}

} // namespace

KVEXHandle* HandleGate::enterFully()
{
    // The count goes up before the handle is read, and a detach clears the
    // handle before it reads the count: either this thread sees the handle
    // gone, or the detach sees this thread inside. A nested stay reads the
    // handle too, so it finds the gate closed as a first one would.
    EnteredGates& here = t_entered;
    const bool nested = innermostIn(here, this);
    if (!nested)
        ++m_inside;
    KVEXHandle* const handle = m_handle.load();
    if (handle == nullptr) {
        if (!nested)
            --m_inside;
        return nullptr;
    }
    push(here, this, !nested);
    return handle;
}

void HandleGate::leaveFully()
{
    if (pop(t_entered, this))
        --m_inside;
}

bool HandleGate::enteredHere() const
{
    return depthHere() > 0;
}

int HandleGate::depthHere() const
{
    EnteredGates& here = t_entered;
    int depth = 0;
    for (int i = 0; i < here.depth; ++i)
        depth += isOf(entry(here, i), this) ? 1 : 0;
    return depth;
}

void HandleGate::detachAndWait()
{
    m_handle.store(nullptr);
    const int own = countedHere(this);
    while (m_inside.load() > own)
        QX::os::sleepMs(1);
}

#include "kvex/HandleGate.h"

#include "framework/Platform/Time.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The gates the calling thread is inside, innermost last: a thread that
// detaches waits for the others, never for itself. Each entry is the gate's
// address with kCounted set when that stay added to the gate's count; a stay
// nested right inside another of the same gate does not, as the outer one
// keeps the count up until the nested one has left. The first kSlots entries
// live in t_entered itself; deeper ones (a callback that calls an export of
// another handle that raises a callback, and so on) in t_deeper.
constexpr int kSlots = 8;
constexpr uintptr_t kCounted = 1;  // a HandleGate's address is even
struct EnteredGates {
    int depth;
    uintptr_t entries[kSlots];
};
// Initial-exec: reached at a fixed offset from the thread pointer. A shared
// library's default model looks the variable up through the loader on every
// access, which on the tick path cost as much as the rest of the gate. The
// block is small, well within the static room the loader keeps for libraries
// loaded at run time; constant-initialised and trivially destructible, so no
// access checks a guard either.
thread_local EnteredGates t_entered [[gnu::tls_model("initial-exec")]];
thread_local std::vector<uintptr_t> t_deeper;

uintptr_t addressOf(const HandleGate* gate)
{
    return reinterpret_cast<uintptr_t>(gate);
}

uintptr_t& entry(int i)
{
    return i < kSlots ? t_entered.entries[i] : t_deeper[static_cast<std::size_t>(i - kSlots)];
}

bool isOf(uintptr_t entry, const HandleGate* gate)
{
    return (entry & ~kCounted) == addressOf(gate);
}

// The calling thread's innermost stay is in gate.
bool innermostIn(const HandleGate* gate)
{
    const int top = t_entered.depth - 1;
    return top >= 0 && (top < kSlots ? isOf(t_entered.entries[top], gate) : isOf(t_deeper.back(), gate));
}

void push(const HandleGate* gate, bool counted)
{
    const uintptr_t e = addressOf(gate) | (counted ? kCounted : 0);
    const int depth = t_entered.depth;
    if (depth < kSlots)
        t_entered.entries[depth] = e;
    else
        t_deeper.push_back(e);
    t_entered.depth = depth + 1;
}

// Removes the innermost entry of gate; true when it had added to the count.
// Stays are scoped, so that is the top one unless enter and leave were
// paired out of order. Whichever of a gate's entries goes, the innermost is
// the one with nothing of its kind above it, so the outermost, counted one
// stays until the last.
bool pop(const HandleGate* gate)
{
    const int top = t_entered.depth - 1;
    if (top >= 0 && top < kSlots && isOf(t_entered.entries[top], gate)) {
        t_entered.depth = top;
        return (t_entered.entries[top] & kCounted) != 0;
    }
    int i = top;
    while (i >= 0 && !isOf(entry(i), gate))
        --i;
    if (i < 0)
        return true;  // not entered on this thread: as a counted stay would
    const bool counted = (entry(i) & kCounted) != 0;
    for (; i < top; ++i)
        entry(i) = entry(i + 1);
    if (top >= kSlots)
        t_deeper.pop_back();
    t_entered.depth = top;
    return counted;
}

// What the calling thread's stays in gate add to its count.
int countedHere(const HandleGate* gate)
{
    int counted = 0;
    for (int i = 0; i < t_entered.depth; ++i)
        counted += entry(i) == (addressOf(gate) | kCounted) ? 1 : 0;
    return counted;
}

} // namespace

KVEXHandle* HandleGate::enter()
{
    // The count goes up before the handle is read, and a detach clears the
    // handle before it reads the count: either this thread sees the handle
    // gone, or the detach sees this thread inside. A nested stay reads the
    // handle too, so it finds the gate closed as a first one would.
    const bool nested = innermostIn(this);
    if (!nested)
        ++m_inside;
    KVEXHandle* const handle = m_handle.load();
    if (handle == nullptr) {
        if (!nested)
            --m_inside;
        return nullptr;
    }
    push(this, !nested);
    return handle;
}

void HandleGate::leave()
{
    if (pop(this))
        --m_inside;
}

bool HandleGate::enteredHere() const
{
    return depthHere() > 0;
}

int HandleGate::depthHere() const
{
    int depth = 0;
    for (int i = 0; i < t_entered.depth; ++i)
        depth += isOf(entry(i), this) ? 1 : 0;
    return depth;
}

void HandleGate::detachAndWait()
{
    m_handle.store(nullptr);
    const int own = countedHere(this);
    while (m_inside.load() > own)
        QX::os::sleepMs(1);
}

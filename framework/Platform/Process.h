#pragma once
// Process-level facts: those the framework needs at teardown, and how many
// CPUs the process may run on.

namespace QX {
namespace os {

// True while the process is ending: static destructors of a library then run
// at exit, when other threads may already be stopped (and, on Windows, under
// the loader lock), so they must not wait for threads.
bool processIsExiting();

// Makes processIsExiting() true from the start of exit() on. Exit runs its
// handlers and static destructors in the reverse order of their
// registration, so the mark is seen by every object whose construction had
// finished (and its destructor been registered) before this call: call it
// after the object whose destructor asks, never from its constructor.
void watchProcessExit();

// Keeps the calling library mapped until the process ends, so that a thread
// of it that is still running, or parked after a join gave up on it, never
// finds its code gone after an unload.
void pinLibrary();

// How many CPUs the process may run on (its affinity, as `taskset` sets
// it); 0 when the system does not say.
int usableCpuCount();

} // namespace os
} // namespace QX

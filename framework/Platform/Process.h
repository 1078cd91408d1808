#pragma once
// Process-level facts the framework needs at teardown.

namespace QX {
namespace os {

// True while the process is ending: static destructors of a library then run
// at exit, when other threads may already be stopped (and, on Windows, under
// the loader lock), so they must not wait for threads.
bool processIsExiting();

// Makes processIsExiting() true from the start of exit() on, for everything
// destroyed after this call: call it right after building an object whose
// destructor asks (its destructor then runs after the mark is set).
void watchProcessExit();

// Keeps the calling library mapped until the process ends, so that a thread
// of it that is still running, or parked after a join gave up on it, never
// finds its code gone after an unload.
void pinLibrary();

} // namespace os
} // namespace QX

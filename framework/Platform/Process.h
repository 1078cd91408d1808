#pragma once
// Process-level facts the framework needs at teardown.

namespace QX {
namespace os {

// True while the process is ending (static destructors of a library run under
// the loader lock on Windows and must not wait for threads then).
bool processIsExiting();

} // namespace os
} // namespace QX

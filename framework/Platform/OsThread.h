#pragma once
// Native threads: start, timed join, handle release.
#include <cstdint>

namespace QX {
namespace os {

using ThreadEntry = uint32_t (*)(void* arg);
using ThreadHandle = void*; // null when no thread could be created

// Starts a thread running entry(arg) at once; null on failure.
ThreadHandle startThread(ThreadEntry entry, void* arg);
// Waits at most ms milliseconds (UINT32_MAX: no limit) for the thread to end.
bool joinThread(ThreadHandle h, uint32_t ms);
// Releases the handle; the thread itself is neither stopped nor waited for.
void closeThread(ThreadHandle h);
// True when called on the thread that h refers to.
bool isCurrentThread(ThreadHandle h);

} // namespace os
} // namespace QX

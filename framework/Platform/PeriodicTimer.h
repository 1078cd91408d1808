#pragma once
// A periodic timer that calls fn(arg) every periodMs on a timer thread.
#include <cstdint>

namespace QX {
namespace os {

using TimerCallback = void (*)(void* arg);
using TimerId = void*;

TimerId startPeriodicTimer(uint32_t periodMs, TimerCallback fn, void* arg);
// Stops the timer; when it returns no call of fn is running or will follow,
// unless called from fn itself.
void stopPeriodicTimer(TimerId id);

} // namespace os
} // namespace QX

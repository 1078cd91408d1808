#pragma once
// Clocks, local time and sleeping.
#include <cstdint>

namespace QX {
namespace os {

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond; // month 1..12
};

// Thread-safe local wall-clock time.
LocalTime localTime();
// Milliseconds since the process started, in wall time (what the runtime's
// clock() gives on Windows; CPU time would be wrong here).
long processClockMs();
// Monotonic milliseconds from an arbitrary origin.
uint64_t monotonicMs();
// Monotonic microseconds from an arbitrary origin, at the finest grain the
// system gives (for spans shorter than a clock tick of monotonicMs).
uint64_t monotonicMicros();
// CPU time the whole process has used, in microseconds (benchmarks).
uint64_t processCpuMicros();
void sleepMs(uint32_t ms);

} // namespace os
} // namespace QX

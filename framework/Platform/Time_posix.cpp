#include "Time.h"

#include <cerrno>
#include <ctime>

namespace QX {
namespace os {

namespace {

uint64_t clockMs(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t processStartMs()
{
    static const uint64_t start = clockMs(CLOCK_MONOTONIC);
    return start;
}

// Taken while the library is loaded, so the process clock counts from then
// even when nobody reads it early.
[[maybe_unused]] const uint64_t g_processStartMs = processStartMs();

} // namespace

LocalTime localTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    return LocalTime{parts.tm_year + 1900,
                     parts.tm_mon + 1,
                     parts.tm_mday,
                     parts.tm_hour,
                     parts.tm_min,
                     parts.tm_sec,
                     static_cast<int>(now.tv_nsec / 1000000)};
}

long processClockMs()
{
    // clock() is CPU time here; the callers want wall time, as on Windows.
    return static_cast<long>(clockMs(CLOCK_MONOTONIC) - processStartMs());
}

uint64_t monotonicMs()
{
    return clockMs(CLOCK_MONOTONIC);
}

uint64_t monotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

uint64_t processCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

void sleepMs(uint32_t ms)
{
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace os
} // namespace QX

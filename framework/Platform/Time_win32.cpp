/*
 * Each call asks Windows or its C runtime afresh, and no state is kept here between calls.
 */
#include "Time.h"

#include <windows.h>

#include <ctime>

namespace QX {
namespace os {

LocalTime localTime()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                     st.wMilliseconds};
}

// The tick count is widened before the multiplication because clock_t is 32 bits here: ticks *
// 1000 would overflow after about 36 minutes.
long processClockMs()
{
    // The Windows runtime's clock() counts wall time since the process started.
    return static_cast<long>(static_cast<long long>(clock()) * 1000 / CLOCKS_PER_SEC);
}

uint64_t monotonicMs()
{
    return GetTickCount64();
}

uint64_t processCpuMicros()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    // Joins the two 32-bit halves into one count; 25,000,000 ticks of kernel plus user time come
    // out as 2,500,000 microseconds.
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return (ticks(kernel) + ticks(user)) / 10;  // 100 ns units
}

void sleepMs(uint32_t ms)
{
    Sleep(ms);
}

void lowerTimerSlack() {}

} // namespace os
} // namespace QX

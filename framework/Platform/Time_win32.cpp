#include "Time.h"

#include <windows.h>

#include <ctime>

namespace QX {
namespace os {

LocalTime localTime()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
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

uint64_t monotonicMicros()
{
    // GetTickCount64 moves in steps of about 15.6 ms; the performance counter
    // is exact and never goes back.
    static const long long frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const long long seconds = now.QuadPart / frequency;
    const long long rest = now.QuadPart % frequency;
    return static_cast<uint64_t>(seconds) * 1000000u + static_cast<uint64_t>(rest * 1000000 / frequency);
}

uint64_t processCpuMicros()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return (ticks(kernel) + ticks(user)) / 10; // 100 ns units
}

void sleepMs(uint32_t ms)
{
    Sleep(ms);
}

} // namespace os
} // namespace QX

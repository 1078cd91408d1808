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

long processClockMs()
{
    // The Windows runtime's clock() counts wall time since the process started.
    return static_cast<long>(static_cast<long long>(clock()) * 1000 / CLOCKS_PER_SEC);
}

uint64_t monotonicMs()
{
    return GetTickCount64();
}

void sleepMs(uint32_t ms)
{
    Sleep(ms);
}

void lowerTimerSlack() {}

} // namespace os
} // namespace QX

#include "Process.h"

#include <windows.h>

namespace QX {
namespace os {

namespace {

using ShutdownInProgress = BOOLEAN(NTAPI*)();

ShutdownInProgress shutdownQuery()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr)
        return nullptr;
    return reinterpret_cast<ShutdownInProgress>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDllShutdownInProgress")));
}

} // namespace

bool processIsExiting()
{
    static const ShutdownInProgress query = shutdownQuery();
    return query != nullptr && query() != FALSE;
}

} // namespace os
} // namespace QX

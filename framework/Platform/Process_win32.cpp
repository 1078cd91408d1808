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

// The loader tells an ending process apart from an unload by itself.
void watchProcessExit()
{
}

void pinLibrary()
{
    // The module that holds this code, whichever DLL the framework is linked into.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&pinLibrary)), &self);
}

int usableCpuCount()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return 0;
    int count = 0;
    for (; process != 0; process &= process - 1)
        ++count;
    return count;
}

} // namespace os
} // namespace QX

/*
 * Passes the entry and its argument to the new thread in a small heap block that the thread frees;
 * the handle given out is the raw kernel handle, which the other calls use directly.
 */
#include "OsThread.h"

#include <windows.h>

#include <memory>

namespace QX {
namespace os {

namespace {

struct StartInfo {
    ThreadEntry entry;
    void* arg;
};

DWORD WINAPI threadMain(LPVOID param)
{
    // Takes over the block, so it is freed once entry has returned.
    const std::unique_ptr<StartInfo> info(static_cast<StartInfo*>(param));
    return info->entry(info->arg);
}

} // namespace

ThreadHandle startThread(ThreadEntry entry, void* arg)
{
    auto info = std::make_unique<StartInfo>(StartInfo{entry, arg});
    HANDLE h = CreateThread(nullptr, 0, threadMain, info.get(), 0, nullptr);
    if (!h)
        return nullptr;
    // release() only clears the local pointer, so it does no harm if the thread has already freed
    // the block.
    info.release(); // the thread owns it now
    return h;
}

bool joinThread(ThreadHandle h, uint32_t ms)
{
    if (!h)
        return true;
    return WaitForSingleObject(h, ms) == WAIT_OBJECT_0; // UINT32_MAX is INFINITE
}

void closeThread(ThreadHandle h)
{
    if (h)
        CloseHandle(h);
}

bool isCurrentThread(ThreadHandle h)
{
    return h && GetThreadId(h) == GetCurrentThreadId();
}

} // namespace os
} // namespace QX

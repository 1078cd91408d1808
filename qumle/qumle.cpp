// The eleven exports. None of them tests the handle: the caller passes one that
// QUMLECreate returned and QUMLEDestory has not freed.
#include "qumle/qumle.h"

#include "framework/Platform/Process.h"
#include "framework/base/Logger.h"
#include "qumle/QUMLEHandle.h"
#include "qumle/QUMLEImp.h"
#include "qumle/QUMLEWrapper.h"

#include <memory>

namespace {

QUMLEHandle* asHandle(void* handle)
{
    return static_cast<QUMLEHandle*>(handle);
}

// Once loaded the library stays: its engine's threads, one of them perhaps
// parked in a caller's slow callback, must never run code that was unmapped.
[[maybe_unused]] const bool g_pinned = (QX::os::pinLibrary(), true);

} // namespace

// The library is built with hidden visibility; only these definitions are
// visible, and the linker's export list narrows them to the eleven names.
#pragma GCC visibility push(default)
extern "C" {

const char* QUMLEVersion()
{
    return "10.10.51";
}

void* QUMLECreate()
{
    auto handle = std::make_unique<QUMLEHandle>();
    handle->wrapper = new QUMLEWrapper(handle.get());
    handle->wrapper->addRef();
    handle->imp = new QUMLEImp(handle->wrapper);
    handle->imp->addRef();
    logConfig("logfile", "qumleTrack_text.log");
    return handle.release(); // freed by QUMLEDestory
}

void QUMLEDestory(void* h)
{
    const std::unique_ptr<QUMLEHandle> handle(asHandle(h));
    handle->wrapper->detach();
    handle->imp->disconnect();
    // While still registered the engine keeps imp alive until its poll loop
    // has noticed the closed socket; the detached wrapper then calls nothing.
    handle->imp->release();
    handle->wrapper->release();
}

void QUMLEBindUserData(void* handle, void* data)
{
    asHandle(handle)->userData = data;
}

void* QUMLEUserData(void* handle)
{
    return asHandle(handle)->userData;
}

void QUMLESetCallback(void* handle, const QUMLECallbacks* callbacks)
{
    if (callbacks != nullptr)
        asHandle(handle)->wrapper->setCallbacks(*callbacks);
}

int QUMLEConnect(void* handle, const char* host, int port)
{
    return asHandle(handle)->imp->connect(host, port) ? 1 : 0;
}

int QUMLEDisconnect(void* handle)
{
    return asHandle(handle)->imp->disconnect();
}

int QUMLEReqHistoricalData(void* handle, int32_t tickerId, const Contract* contract, int32_t param1, int32_t param2,
                           int32_t param3, int32_t param4, int32_t param5)
{
    return asHandle(handle)->imp->reqHistoricalData(tickerId, contract, param1, param2, param3, param4, param5) ? 1 : 0;
}

int QUMLEReqHistoricalDataVec(void* handle, const std::vector<HistoricalDataRequest>* requests)
{
    if (requests == nullptr)
        return 0;
    return asHandle(handle)->imp->reqHistoricalDataVec(*requests) ? 1 : 0;
}

int QUMLEReqHistoricalTickData(void* handle, int32_t tickerId, const Contract* contract, int32_t param1, int32_t param2,
                               int32_t param3)
{
    return asHandle(handle)->imp->reqHistoricalTickData(tickerId, contract, param1, param2, param3) ? 1 : 0;
}

} // extern "C"
#pragma GCC visibility pop

#include "kvex/modules/KVEXModule.h"

#include "framework/base/Logger.h"
#include "framework/base/SharedEngine.h"
#include "kvex/ConnectServerTask.h"
#include "kvex/KVEXHandle.h"
#include "kvex/KVEXWrapper.h"

namespace kvex {

bool postReconnect(EWrapper& wrapper, int32_t serverId, const ServerAddress& address)
{
    KVEXHandle* const handle = wrapper.handle();
    if (handle == nullptr)
        return false;
    AddressInfo server;
    server.id = static_cast<AddrressId>(serverId);
    server.host = address.host;
    server.port = address.port;
    // The task belongs to the pool once posted and destroys itself; it finds
    // the handle through the wrapper when it runs, so a handle destroyed in
    // between is not touched.
    auto* task =
        new ConnectServerTask(handle->wrapper, {server}, address.userId, ConnectServerTask::Purpose::Reconnect);
    sharedEngine()->engine()->taskPool()->addTask(task);
    return true;
}

HandleGate* handleGateOf(EWrapper* wrapper)
{
    // A handle's wrapper is attached to it before its modules are made.
    KVEXHandle* const handle = wrapper != nullptr ? wrapper->handle() : nullptr;
    if (handle == nullptr || handle->wrapper != wrapper)
        return nullptr;
    return &handle->wrapper->gate();
}

void logModuleDisconnected()
{
    logDebug("disconnect!");
}

} // namespace kvex

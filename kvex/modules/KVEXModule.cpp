#include "kvex/modules/KVEXModule.h"

#include "framework/base/Logger.h"
#include "framework/base/SharedEngine.h"
#include "kvex/ConnectServerTask.h"
#include "kvex/KVEXHandle.h"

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
    auto* task = new ConnectServerTask(handle->wrapper, {server}, address.userId,
                                       ConnectServerTask::Purpose::Reconnect);
    sharedEngine()->engine()->taskPool()->addTask(task);
    return true;
}

void logModuleDisconnected()
{
    logDebug("disconnect!");
}

} // namespace kvex

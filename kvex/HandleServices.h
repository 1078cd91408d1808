#pragma once
// What is done to a trading handle as a whole rather than to one module:
// building it, the disconnect pass, connecting the servers of a login reply
// and handing over the user's rights, and tearing it down.
#include "kvex/CoreRecords.h"

#include <cstdint>
#include <vector>

struct KVEXHandle;

namespace kvex {

class HandleServices {
public:
    // The handle with its wrapper and all eleven modules, their engines
    // running; the log file "track_text.log" opened anew.
    static KVEXHandle* create();

    // Ends the long waits inside the handle (a login reply's connects go no
    // further than the one in progress, an order-id wait gives up), detaches
    // the wrapper (no event reaches the handle from now on, and none is still
    // running on another thread), stops the heartbeat, then makes every
    // module leave its engine and frees the handle. Called on a thread of
    // the handle itself (a callback, the heartbeat), the rest of the teardown
    // runs on the process-wide pool once that thread is free.
    static void destroy(KVEXHandle* handle);

    // One disconnect pass over the modules; a pass asked for while one runs
    // for the same handle, on any thread, returns at once. Connection tasks
    // made before it (a login reply's, a pending reconnect) connect nothing
    // more.
    static void disconnect(KVEXHandle& handle);

    // Connects, on the calling thread and in list order, the module of every
    // server of a login reply, until a disconnect pass or the destruction
    // stops it.
    static void connectLoginServers(KVEXHandle& handle, const std::vector<AddressInfo>& servers, int32_t userId);
    // The rights go to the trade module and to both market-data modules.
    static void handOverRights(KVEXHandle& handle, const std::vector<Authority>& authority);

private:
    static bool onHandleThread(const KVEXHandle& handle);
    static void finishDestroy(KVEXHandle* handle);
    friend class DestroyTask;
};

} // namespace kvex

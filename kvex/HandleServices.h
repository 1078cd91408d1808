#pragma once
// What the wrapper asks of the whole handle rather than of one callback:
// connecting the servers of a login reply and a disconnect pass.
#include "kvex/CoreRecords.h"

#include <cstdint>
#include <vector>

struct KVEXHandle;

namespace kvex {

// Connects, on the calling thread and in list order, the module of every
// server the login reply names, then hands the user's rights to the trade
// module and to both market-data modules.
void connectLoginServers(KVEXHandle& handle, const std::vector<AddressInfo>& servers, int32_t userId,
                         const std::vector<Authority>& authority);

// One disconnect pass over the handle's modules (KVEXDisconnect).
void disconnectHandle(KVEXHandle& handle);

} // namespace kvex

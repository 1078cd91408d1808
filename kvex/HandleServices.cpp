#include "kvex/HandleServices.h"

#include "kvex/KVEXHandle.h"

namespace kvex {

// The business modules and the exports that drive them are not part of this
// build yet; until they are, a handle has no connection to open or close.
void connectLoginServers(KVEXHandle&, const std::vector<AddressInfo>&, int32_t, const std::vector<Authority>&) {}

void disconnectHandle(KVEXHandle&) {}

} // namespace kvex

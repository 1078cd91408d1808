#include "sim/UpdateServer.h"

#include "sim/TradingReplies.h"

#include <utility>

namespace sim {

UpdateServer::UpdateServer(Options options) : TradingServer(Role::kUpdate, options)
{
}

UpdateServer::~UpdateServer()
{
    // Stops serving while m_versionNum and answer() still exist.
    stop();
}

void UpdateServer::setVersionText(std::string versionNum)
{
    update([&] { m_versionNum = std::move(versionNum); });
}

std::string UpdateServer::answer(const ClientMessage&, int, bool&)
{
    return locked([&] { return updateVersionReply(m_versionNum); });
}

} // namespace sim

#include "sim/TradingServer.h"

namespace sim {

TradingServer::TradingServer(Role role, Options options) : MessageServer<ClientMessage>(options), m_role(role)
{
}

ParseResult TradingServer::parse(const std::string& bytes, ClientMessage& out, size_t& consumed) const
{
    return parseClientMessage(m_role, bytes, out, consumed);
}

} // namespace sim

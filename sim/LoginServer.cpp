#include "sim/LoginServer.h"

#include "sim/TradingReplies.h"

#include <utility>

namespace sim {

LoginServer::LoginServer(Options options) : TradingServer(Role::kLogin, options)
{
}

LoginServer::~LoginServer()
{
    stop();
}

void LoginServer::setLoginResult(int32_t userId, int32_t loginCode)
{
    // Both fields change under one lock, so a login cannot pair the new user id with the old code.
    update([&] {
        m_userId = userId;
        m_loginCode = loginCode;
    });
}

void LoginServer::setAddresses(std::vector<AddressInfo> addresses)
{
    update([&] { m_addresses = std::move(addresses); });
}

std::vector<AddressInfo> LoginServer::addresses() const
{
    return locked([&] { return m_addresses; });
}

void LoginServer::setAuthorities(std::vector<int32_t> authorities)
{
    update([&] { m_authorities = std::move(authorities); });
}

bool LoginServer::sendError(int32_t tickId, int32_t code, const std::string& message, int connection)
{
    return send(loginErrorReply(tickId, code, message), connection);
}

std::string LoginServer::firstBytes() const
{
    return greeting();
}

std::string LoginServer::answer(const ClientMessage& message, int, bool&)
{
    if (message.code == kLoginRequest) {
        return locked([&] { return loginResultReply(m_userId, m_loginCode, m_addresses, m_authorities); });
    }
    if (message.code == kHeartbeat && m_heartbeatReplies)
        return heartbeatReply();
    return std::string();
}

} // namespace sim

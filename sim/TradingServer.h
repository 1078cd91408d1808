#pragma once
// A simulated trading server of one role: it parses that role's client
// messages (TradingProtocol.h); the role's class says how it greets and what
// it answers by default. Role settings live under the server's lock, so a
// test may change them while connections are served.
#include "sim/MessageServer.h"
#include "sim/TradingProtocol.h"

namespace sim {

class TradingServer : public MessageServer<ClientMessage> {
public:
    TradingServer(Role role, Options options);

    Role role() const { return m_role; }
    const char* name() const override { return roleName(m_role); }

protected:
    ParseResult parse(const std::string& bytes, ClientMessage& out, size_t& consumed) const override;

private:
    const Role m_role;
};

} // namespace sim

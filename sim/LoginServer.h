#pragma once
// The simulated login server. Every connection is greeted first. Defaults:
// - hello (1), create user (80), update password (81): recorded, no answer;
// - login (3): login result 18 with user id 1001, login code 0, the address
//   list (empty until set; TradingBackEnd names all its servers) and the
//   rights {0, 1} (stocks and futures);
// - heartbeat (89): heartbeat reply 96, unless switched off.
// An error 55 goes out only when the test sends one (sendError).
#include "sim/TradingServer.h"

#include <atomic>
#include <vector>

namespace sim {

class LoginServer : public TradingServer {
public:
    explicit LoginServer(Options options = Options());
    ~LoginServer() override;

    void setLoginResult(int32_t userId, int32_t loginCode);
    // Sent as they stand: any ids (0, 6, 7, unknown ones), any order, repeats.
    void setAddresses(std::vector<AddressInfo> addresses);
    std::vector<AddressInfo> addresses() const;
    void setAuthorities(std::vector<int32_t> authorities);
    void setHeartbeatReplies(bool on) { m_heartbeatReplies = on; }

    bool sendError(int32_t tickId, int32_t code, const std::string& message, int connection = -1);

protected:
    std::string firstBytes() const override;
    std::string answer(const ClientMessage& message, int connection, bool& hangUp) override;

private:
    // Guarded by the server's lock.
    int32_t m_userId = 1001;
    int32_t m_loginCode = 0;
    std::vector<AddressInfo> m_addresses;
    std::vector<int32_t> m_authorities{kAuthStock, kAuthFutures};

    std::atomic<bool> m_heartbeatReplies{true};
};

} // namespace sim

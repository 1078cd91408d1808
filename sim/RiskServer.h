#pragma once
// The simulated risk server. No greeting. Defaults: identify (1) recorded;
// risk parameters (46) -> one risk parameter 47 with type 1 and value 0.5
// until set. Risk notices 43 and account states 73 go out only when the test
// sends them (riskNoticeReply, userAccountStateReply).
#include "sim/TradingServer.h"

namespace sim {

class RiskServer : public TradingServer {
public:
    explicit RiskServer(Options options = Options());
    ~RiskServer() override;

    void setRiskParam(int32_t type, double value);

protected:
    std::string answer(const ClientMessage& message, int connection, bool& hangUp) override;

private:
    // Guarded by the server's lock.
    int32_t m_type = 1;
    double m_value = 0.5;
};

} // namespace sim

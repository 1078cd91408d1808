#include "sim/RiskServer.h"

#include "sim/TradingReplies.h"

namespace sim {

RiskServer::RiskServer(Options options) : TradingServer(Role::kRisk, options)
{
}

RiskServer::~RiskServer()
{
    stop();
}

void RiskServer::setRiskParam(int32_t type, double value)
{
    update([&] {
        m_type = type;
        m_value = value;
    });
}

std::string RiskServer::answer(const ClientMessage& message, int, bool&)
{
    if (message.code != kReqRiskParam)
        return std::string();
    return locked([&] { return riskParamReply(m_type, m_value); });
}

} // namespace sim

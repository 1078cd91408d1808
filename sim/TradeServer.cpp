#include "sim/TradeServer.h"

#include "sim/TradingReplies.h"
#include "sim/TradingSamples.h"

#include <algorithm>
#include <vector>

namespace sim {

TradeServer::TradeServer(Options options) : TradingServer(Role::kTrade, options), m_orderState(sampleOrderState(0))
{
}

TradeServer::~TradeServer()
{
    // Needed here, while the overrides and the members they use still exist.
    stop();
}

void TradeServer::setNextOrderId(int32_t id)
{
    update([&] { m_nextOrderId = id; });
}

void TradeServer::setOrderState(const OrderState& state)
{
    update([&] { m_orderState = state; });
}

bool TradeServer::sendError(int32_t tickId, int32_t code, const std::string& message, int connection)
{
    return send(tradeErrorReply(tickId, code, message), connection);
}

std::string TradeServer::firstBytes() const
{
    return greeting();
}

std::string TradeServer::answer(const ClientMessage& message, int, bool&)
{
    switch (message.code) {
    case kReqOrderId: {
        const int32_t n = std::clamp(message.ints.at(0), 0, kMaxIdsPerReply);
        std::vector<int32_t> ids;
        update([&] {
            for (int32_t i = 0; i < n; ++i)
                ids.push_back(m_nextOrderId++);
        });
        return orderIdsReply(ids);
    }
    case kPlaceOrder: {
        const OrderState state = locked([&] { return m_orderState; });
        return orderStatusReply(message.ints.at(0), *message.order, state, *message.contract);
    }
    default: return std::string();
    }
}

} // namespace sim

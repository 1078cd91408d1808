#include "sim/MarketDataServer.h"

#include "sim/TradingReplies.h"
#include "sim/TradingSamples.h"

#include <algorithm>
#include <utility>

namespace sim {

MarketDataServer::MarketDataServer(Options options)
    : TradingServer(Role::kMarketData, options),
      m_level1Values{sampleLevel1Value(0), sampleLevel1Value(1)}
{
}

MarketDataServer::~MarketDataServer()
{
    stop();
}

void MarketDataServer::setTicksPerSubscription(int32_t count)
{
    update([&] { m_ticksPerSubscription = count; });
}

void MarketDataServer::setLevel1Values(std::vector<Level1Value> values)
{
    update([&] { m_level1Values = std::move(values); });
}

void MarketDataServer::setDepthRows(int32_t count)
{
    update([&] { m_depthRows = count; });
}

bool MarketDataServer::sendError(int32_t tickId, int32_t code, const std::string& message, int connection)
{
    return send(marketDataErrorReply(tickId, code, message), connection);
}

std::string MarketDataServer::answer(const ClientMessage& message, int, bool&)
{
    std::string replies;
    switch (message.code) {
    case kSubscribeMarketData: {
        const int32_t count = locked([&] { return m_ticksPerSubscription; });
        for (int32_t i = 0; i < count; ++i)
            replies += marketDataReply(message.ints.at(0), *message.contract, sampleTick(i));
        break;
    }
    case kSubscribeLevel1Data: {
        const auto values = locked([&] { return m_level1Values; });
        replies = level1DataReply(message.ints.at(0), *message.contract, values);
        break;
    }
    case kSubscribeMarketDepth: {
        const int32_t set = locked([&] { return m_depthRows; });
        const int32_t rows = set >= 0 ? set : std::clamp(message.ints.at(1), 0, kMaxDepthRows);
        for (int32_t i = 0; i < rows; ++i)
            replies += marketDepthReply(message.ints.at(0), *message.contract, sampleDepthRow(i));
        break;
    }
    default: break;
    }
    return replies;
}

} // namespace sim

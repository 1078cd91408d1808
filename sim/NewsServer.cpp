#include "sim/NewsServer.h"

#include "sim/TradingReplies.h"
#include "sim/TradingSamples.h"

namespace sim {

NewsServer::NewsServer(Options options) : TradingServer(Role::kNews, options)
{
}

NewsServer::~NewsServer()
{
    stop();
}

void NewsServer::setItemsOnSubscribe(int32_t count)
{
    update([&] { m_itemsOnSubscribe = count; });
}

bool NewsServer::pushNews(const NewsItem& item, int connection)
{
    return send(newsReply(item), connection);
}

std::string NewsServer::answer(const ClientMessage&, int, bool&)
{
    // The message code is not looked at, so every message that reaches this point counts as a
    // subscription. Zero or less yields an empty string, and nothing is sent.
    const int32_t count = locked([&] { return m_itemsOnSubscribe; });
    std::string items;
    for (int32_t i = 0; i < count; ++i)
        items += newsReply(sampleNews(i));
    return items;
}

} // namespace sim

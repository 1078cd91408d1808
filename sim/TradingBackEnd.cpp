#include "sim/TradingBackEnd.h"

namespace sim {

namespace {
const char* const kHost = "127.0.0.1";
const int32_t kNamedIds[] = {kOrderQueryServer,         kAccountQueryServer, kMarketDataServer, kTradeServer,
                             kDomesticMarketDataServer, kRiskServer,         kNewsServer,       kJavaNewsServer};
} // namespace

TradingBackEnd::~TradingBackEnd()
{
    // Every server is stopped before the first member is destroyed.
    stop();
}

std::vector<SimServer*> TradingBackEnd::servers()
{
    return {&m_login,        &m_trade, &m_marketData, &m_domesticMarketData, &m_orderQuery,
            &m_accountQuery, &m_risk,  &m_news,       &m_javaNews,           &m_update};
}

bool TradingBackEnd::start()
{
    for (SimServer* s : servers()) {
        if (!s->start()) {
            // Also reaches servers that were not started; stopping those has no thread to join and
            // no socket to close.
            stop();
            return false;
        }
    }
    // Only now does each server know its real port.
    m_login.setAddresses(addresses());
    return true;
}

void TradingBackEnd::stop()
{
    for (SimServer* s : servers())
        s->stop();
}

std::vector<AddressInfo> TradingBackEnd::addresses() const
{
    std::vector<AddressInfo> list;
    for (int32_t id : kNamedIds)
        list.push_back(address(id));
    return list;
}

AddressInfo TradingBackEnd::address(int32_t id) const
{
    const SimServer* server = nullptr;
    switch (id) {
    case kOrderQueryServer: server = &m_orderQuery; break;
    case kAccountQueryServer: server = &m_accountQuery; break;
    case kMarketDataServer: server = &m_marketData; break;
    case kTradeServer: server = &m_trade; break;
    case kDomesticMarketDataServer: server = &m_domesticMarketData; break;
    case kRiskServer: server = &m_risk; break;
    case kNewsServer: server = &m_news; break;
    case kJavaNewsServer: server = &m_javaNews; break;
    default: break;
    }
    AddressInfo a;
    a.id = id;
    a.host = kHost;
    a.port = server != nullptr ? server->port() : 0;
    return a;
}

} // namespace sim

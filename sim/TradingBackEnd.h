#pragma once
// The whole simulated trading back-end on 127.0.0.1: one server per role (two
// market-data and two query servers) and the login server, whose default
// login result names every one of them under its server id, host
// "127.0.0.1". The update server stands apart: callers connect it by its port.
//
//   sim::TradingBackEnd backEnd;
//   backEnd.start();
//   KVEXConnect(handle, "127.0.0.1", backEnd.login().port());
#include "sim/JavaNewsServer.h"
#include "sim/LoginServer.h"
#include "sim/MarketDataServer.h"
#include "sim/NewsServer.h"
#include "sim/QueryServer.h"
#include "sim/RiskServer.h"
#include "sim/TradeServer.h"
#include "sim/UpdateServer.h"

#include <vector>

namespace sim {

class TradingBackEnd {
public:
    TradingBackEnd() = default;
    ~TradingBackEnd();
    TradingBackEnd(const TradingBackEnd&) = delete;
    TradingBackEnd& operator=(const TradingBackEnd&) = delete;

    // Starts every server and sets the login server's addresses; false when
    // one cannot listen.
    bool start();
    void stop();

    LoginServer& login() { return m_login; }
    TradeServer& trade() { return m_trade; }
    MarketDataServer& marketData() { return m_marketData; }                 // server id 3
    MarketDataServer& domesticMarketData() { return m_domesticMarketData; } // server id 5
    QueryServer& orderQuery() { return m_orderQuery; }                      // server id 1
    QueryServer& accountQuery() { return m_accountQuery; }                  // server id 2
    RiskServer& risk() { return m_risk; }
    NewsServer& news() { return m_news; }
    JavaNewsServer& javaNews() { return m_javaNews; }
    UpdateServer& update() { return m_update; }

    // One entry per server the login result names, in server-id order: what
    // the login server sends until a test sets other addresses.
    std::vector<AddressInfo> addresses() const;
    // The entry of one server id (host and port of its server); port 0 for an
    // id that names no server here.
    AddressInfo address(int32_t id) const;

private:
    std::vector<SimServer*> servers();

    LoginServer m_login;
    TradeServer m_trade;
    MarketDataServer m_marketData;
    MarketDataServer m_domesticMarketData;
    QueryServer m_orderQuery;
    QueryServer m_accountQuery;
    RiskServer m_risk;
    NewsServer m_news;
    JavaNewsServer m_javaNews;
    UpdateServer m_update;
};

} // namespace sim

#pragma once
// A connection to a market-data server: market depth, Level-1 quotes and
// ticks, subscribed and cancelled per ticker id. Two per handle, kind 0 and
// kind 1, alike but for the server they reconnect to. Depth and Level-1
// subscriptions pass the rights check first.
#include "kvex/modules/KVEXModule.h"
#include "kvex/modules/Rights.h"

class KVEXDataMarket : public kvex::KVEXModule<KVEXDataMarket> {
public:
    KVEXDataMarket(kvex::EWrapper* wrapper, int kind);

    void onDisconnected() override;

    bool connect(const char* host, int port, int userId);
    void disconnect();
    bool identify(int userId);
    bool subscribeMarketDepth(int tickerId, const Contract* contract, int n);
    bool subscribeLevel1Data(int tickerId, const Contract* contract);
    bool subscribeMarketData(int tickerId, const Contract* contract);
    bool cancelMarketData(int tickerId);
    bool cancelLevel1Data(int tickerId);
    bool cancelMarketDepth(int tickerId);

    bool checkConnections();
    void setAuthority(const std::vector<Authority>& authority);
    bool isConnected() const { return m_connected.isSet(); }
    int kind() const { return m_kind; }

private:
    friend class MessageConnection<KVEXDataMarket>;

    bool decodeMarketDepth(Coder& coder, int32_t version);
    bool decodeMarketData(Coder& coder, int32_t version);
    bool decodeLevel1Data(Coder& coder, int32_t version);
    // The greeting reader of the trade module's form, which the dispatcher
    // never calls: a market-data connection reads no greeting.
    bool decodeGreeting(Coder& coder);
    bool cancel(int32_t messageCode, int tickerId);

    const int m_kind;
    ConnectionFlag m_connected;
    kvex::Rights m_rights;
};

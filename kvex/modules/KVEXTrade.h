#pragma once
// The handle's connection to the trade server: order ids, placing and
// cancelling orders, the order-state subscription, and the rights check
// every order passes. Counts as connected once the server's greeting was
// read; the greeting makes it subscribe to order state and ask for 20 ids.
#include "kvex/modules/KVEXModule.h"
#include "kvex/modules/Rights.h"

class KVEXTrade : public kvex::KVEXModule<KVEXTrade> {
public:
    static constexpr int32_t kIdsAfterGreeting = 20;
    // How long a new connection may wait for its greeting before a reconnect
    // gives it up: as long as a connect may wait for its server.
    static constexpr uint64_t kGreetingWaitMs = ClientSocket::kConnectTimeoutMs;

    KVEXTrade(kvex::EWrapper* wrapper, int kind);

    void onDisconnected() override;

    bool connect(const char* host, int port, int userId);
    bool identify(int userId);
    bool reqOrderId(int n);
    bool subscribeOrderState();
    bool placeOrder(int orderId, const Contract* contract, const Order* order);
    bool cancelOrder(int a, int b, const char* s);
    void disconnect();

    bool checkConnections();
    void setAuthority(const std::vector<Authority>& authority);
    // Greeted on the current connection.
    bool isConnected() const { return greeted(); }
    // A reconnect replaces the current connection only while it is not
    // greeted, and from then on its greeting counts for nothing: no request
    // can have been let through on it. A connection still within its
    // greeting wait is left alone. Called with connectMutex() held.
    bool claimForReconnect();
    int kind() const { return m_kind; }

private:
    friend class MessageConnection<KVEXTrade>;

    void onGreeting();
    bool decodeOrderState(Coder& coder, int32_t version);
    bool decodeOrderIds(Coder& coder, int32_t version);
    // Reads an order list; no code is bound to it (order lists come through
    // the order-query connection).
    bool decodeOrderList(Coder& coder, int32_t version);

    // The connection this module opened last may still be greeted in time.
    bool withinGreetingWait() const;

    const int m_kind;
    kvex::Rights m_rights;
    // The last connection connect() opened, and when; guarded by connectMutex().
    uint64_t m_openedEpoch = 0;
    uint64_t m_openedAtMs = 0;
};

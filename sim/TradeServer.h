#pragma once
// The simulated trade server. Every connection is greeted first. Defaults:
// - identify (1), order-state subscription (4), cancel (10): recorded only;
// - order ids (21, n): order ids 22 with n fresh ids counting up from the
//   next id (1 until set), shared by all connections; n below 0 gives an
//   empty list, more than 10000 gives 10000;
// - place order (15): one order status 14 with the order id as ticker id,
//   the order and the contract as they came, and the order state (set, or
//   sampleOrderState(0)).
// An error 11 goes out only when the test sends one (sendError).
#include "sim/TradingServer.h"

namespace sim {

class TradeServer : public TradingServer {
public:
    static constexpr int32_t kMaxIdsPerReply = 10000;

    explicit TradeServer(Options options = Options());
    ~TradeServer() override;

    void setNextOrderId(int32_t id);
    void setOrderState(const OrderState& state);

    bool sendError(int32_t tickId, int32_t code, const std::string& message, int connection = -1);

protected:
    std::string firstBytes() const override;
    std::string answer(const ClientMessage& message, int connection, bool& hangUp) override;

private:
    // Guarded by the server's lock.
    int32_t m_nextOrderId = 1;
    OrderState m_orderState;
};

} // namespace sim

#pragma once
// A simulated market-data server; the back-end runs two, one per kind of
// market-data connection. No greeting. Defaults:
// - identify (57), the cancels (24, 85, 23): recorded only;
// - tick subscription (6): ticks-per-subscription market data 19 (1 until
//   set), tick i carrying sampleTick(i), the ticker id and the contract as
//   they came;
// - Level-1 subscription (84): one Level-1 data 25 with the ticker id, the
//   contract and the Level-1 list (sampleLevel1Value(0) and (1) until set);
// - market-depth subscription (5, n): market depth 12 rows, row i carrying
//   sampleDepthRow(i); as many rows as set, or until set as the request's n
//   (at most 100, none for n below 1).
// Every reply to one subscription goes out in one write. An error 56 goes out
// only when the test sends one (sendError).
#include "sim/TradingServer.h"

#include <vector>

namespace sim {

class MarketDataServer : public TradingServer {
public:
    static constexpr int32_t kMaxDepthRows = 100;

    explicit MarketDataServer(Options options = Options());
    ~MarketDataServer() override;

    void setTicksPerSubscription(int32_t count);
    void setLevel1Values(std::vector<Level1Value> values);
    // Below 0: as many rows as the subscription asks for.
    void setDepthRows(int32_t count);

    bool sendError(int32_t tickId, int32_t code, const std::string& message, int connection = -1);

protected:
    std::string answer(const ClientMessage& message, int connection, bool& hangUp) override;

private:
    // Guarded by the server's lock.
    int32_t m_ticksPerSubscription = 1;
    std::vector<Level1Value> m_level1Values;
    int32_t m_depthRows = -1;
};

} // namespace sim

#pragma once
// The simulated server of the news requests passed on from Java. No greeting.
// Each request (769, 770, 771) is answered by its own reply (772, 773, 774)
// carrying the request's text unchanged.
#include "sim/TradingServer.h"

namespace sim {

class JavaNewsServer : public TradingServer {
public:
    explicit JavaNewsServer(Options options = Options());
    ~JavaNewsServer() override;

protected:
    std::string answer(const ClientMessage& message, int connection, bool& hangUp) override;
};

} // namespace sim

#pragma once
// A simulated historical-data server on 127.0.0.1 for tests, the demo and the
// benchmark. Each connection first gets the greeting, then every request is
// answered by the default rules of SimProtocol.h unless a scripted handler
// takes it. The connection machinery (raw sends, pieces, hang-ups, waits) is
// SimServer's.
#include "sim/MessageServer.h"
#include "sim/SimProtocol.h"

namespace sim {

class HistoricalServer : public MessageServer<Request> {
public:
    HistoricalServer();
    explicit HistoricalServer(Options options);
    ~HistoricalServer() override;

    const char* name() const override { return "historical-data"; }

protected:
    std::string firstBytes() const override;
    ParseResult parse(const std::string& bytes, Request& out, size_t& consumed) const override;
    std::string answer(const Request& request, int connection, bool& hangUp) override;
};

} // namespace sim

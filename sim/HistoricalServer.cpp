#include "sim/HistoricalServer.h"

namespace sim {

HistoricalServer::HistoricalServer() : HistoricalServer(Options())
{
}

HistoricalServer::HistoricalServer(Options options) : MessageServer<Request>(options)
{
}

HistoricalServer::~HistoricalServer()
{
    // Connection threads call the overrides below, so they are stopped while this part of the
    // object still exists.
    stop();
}

std::string HistoricalServer::firstBytes() const
{
    return greeting();
}

ParseResult HistoricalServer::parse(const std::string& bytes, Request& out, size_t& consumed) const
{
    return parseRequest(bytes, out, consumed);
}

std::string HistoricalServer::answer(const Request& request, int, bool& hangUp)
{
    return defaultReplies(request, hangUp);
}

} // namespace sim

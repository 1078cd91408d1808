#pragma once
// The historical-data protocol as the simulated server sees it: the requests
// it parses and the replies it builds, with its own reader and writer.
#include "sim/ByteWriter.h"
#include "sim/ServerWire.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum MessageCode : int32_t {
    kError = 3,
    kBarRequest = 4,
    kTickRequest = 5,
    kBarReply = 6,
    kTickReply = 7,
    kBarListRequest = 8,
    kUnknownCode = 9,
};

struct SimContract {
    int32_t version = 1;
    int32_t contractId = 0;
    std::string symbol;
    std::string secType;
    std::string exchange;
    std::string currency;
};

// One bar or tick request; a list request (8) carries one per element.
struct RequestItem {
    int32_t version = -1; // only list elements have one
    int32_t tickerId = 0;
    SimContract contract;
    std::array<int32_t, 5> params{}; // a tick request fills three
};

struct Request {
    int32_t version = 0;
    int32_t code = 0;
    int32_t listVersion = -1; // list requests only
    std::vector<RequestItem> items;
};

// Parses the client message at the front of bytes. kParsed sets consumed;
// kUnknown means the stream cannot be followed any further.
ParseResult parseRequest(const std::string& bytes, Request& out, size_t& consumed);

// 无此合约 (no such contract), GBK: the text of the default error reply.
extern const char* const kNoSuchContract;

void writeContract(ByteWriter& w, const SimContract& c);
// Bar i (0-based) of the default replies: dateTime i+1, open 10.5+i, high
// 11.5+i, low 9.5+i, close 10.0+i, ystClose 9.0+i, volume 1000+i, iTurover
// 50000+i, matchItems i.
void writeDefaultBar(ByteWriter& w, const SimContract& c, int32_t i);
// Tick i: dateTime i+1, tickPrice 20.25+i, volume 100+i, turover 2000.5+i,
// matchItems i.
void writeDefaultTick(ByteWriter& w, const SimContract& c, int32_t i);
std::string barReply(int32_t tickerId, const SimContract& c, int32_t count, int32_t sendFlag);
std::string tickReply(int32_t tickerId, const SimContract& c, int32_t count, int32_t sendFlag);
std::string errorReply(int32_t tickId, int32_t code, const std::string& message);

// What the server answers to a request by default; sets closeAfter when
// the request asks the server to drop the connection (param1 == -3).
std::string defaultReplies(const Request& request, bool& closeAfter);

constexpr int32_t kMaxDefaultCount = 1000;

} // namespace sim

#include "sim/SimProtocol.h"

#include "sim/ByteReader.h"

#include <algorithm>

namespace sim {

const char* const kNoSuchContract = "\xce\xde\xb4\xcb\xba\xcf\xd4\xbc"; // 无此合约

namespace {

SimContract readContract(ByteReader& r)
{
    SimContract c;
    c.version = r.i32();
    // A contract below version 1 has no id in the stream; reading one anyway would shift every
    // field after it.
    if (c.version >= 1)
        c.contractId = r.i32();
    c.symbol = r.text();
    c.secType = r.text();
    c.exchange = r.text();
    c.currency = r.text();
    return c;
}

// List elements carry their own version, single requests do not. paramCount must fit item.params,
// as the index is not checked; parameters beyond it keep their initial values.
RequestItem readItem(ByteReader& r, int paramCount, bool withVersion)
{
    RequestItem item;
    if (withVersion)
        item.version = r.i32();
    item.tickerId = r.i32();
    item.contract = readContract(r);
    for (int i = 0; i < paramCount; ++i)
        item.params[static_cast<size_t>(i)] = r.i32();
    return item;
}

ByteWriter header(int32_t code)
{
    ByteWriter w;
    w.i32(1).i32(code);
    return w;
}

} // namespace

ParseResult parseRequest(const std::string& bytes, Request& out, size_t& consumed)
{
    ByteReader r(bytes.data(), bytes.size());
    Request request;
    request.version = r.i32();
    request.code = r.i32();
    if (!r.ok())
        return ParseResult::kIncomplete;
    switch (request.code) {
    case kBarRequest: request.items.push_back(readItem(r, 5, false)); break;
    case kTickRequest: request.items.push_back(readItem(r, 3, false)); break;
    case kBarListRequest: {
        request.listVersion = r.i32();
        const int32_t count = r.i32();
        // Elements are appended as they are read; running out of bytes ends it.
        for (int32_t i = 0; i < count && r.ok(); ++i)
            request.items.push_back(readItem(r, 5, true));
        break;
    }
    default: return ParseResult::kUnknown;
    }
    if (!r.ok())
        return ParseResult::kIncomplete;
    out = std::move(request);
    consumed = r.consumed();
    return ParseResult::kParsed;
}

void writeContract(ByteWriter& w, const SimContract& c)
{
    // Writes version 1 whatever version was read, so the id is always present in a reply.
    w.i32(1).i32(c.contractId).text(c.symbol).text(c.secType).text(c.exchange).text(c.currency);
}

void writeDefaultBar(ByteWriter& w, const SimContract& c, int32_t i)
{
    w.i32(1);
    writeContract(w, c);
    // Bar 2, for example, carries 3, then 12.5, 13.5, 11.5, 12.0 and 11.0, then 1002, 50002 and 2.
    w.i32(i + 1).f64(10.5 + i).f64(11.5 + i).f64(9.5 + i).f64(10.0 + i).f64(9.0 + i);
    w.i64(1000 + i).i64(50000 + i).i32(i);
}

void writeDefaultTick(ByteWriter& w, const SimContract& c, int32_t i)
{
    w.i32(1);
    writeContract(w, c);
    // Tick 2, for example, carries 3, 22.25, 102, 2002.5 and 2.
    w.i32(i + 1).f64(20.25 + i).i64(100 + i).f64(2000.5 + i).i32(i);
}

std::string barReply(int32_t tickerId, const SimContract& c, int32_t count, int32_t sendFlag)
{
    ByteWriter w = header(kBarReply);
    // The 1 is the list version. The count must equal the number of records that follow, or the
    // client loses its place in the stream.
    w.i32(tickerId).i32(1).i32(count);
    for (int32_t i = 0; i < count; ++i)
        writeDefaultBar(w, c, i);
    w.i32(sendFlag);
    return w.bytes();
}

std::string tickReply(int32_t tickerId, const SimContract& c, int32_t count, int32_t sendFlag)
{
    ByteWriter w = header(kTickReply);
    w.i32(tickerId).i32(1).i32(count);
    for (int32_t i = 0; i < count; ++i)
        writeDefaultTick(w, c, i);
    w.i32(sendFlag);
    return w.bytes();
}

std::string errorReply(int32_t tickId, int32_t code, const std::string& message)
{
    ByteWriter w = header(kError);
    w.i32(tickId).i32(code).text(message);
    return w.bytes();
}

namespace {

// param1: >= 0 a list of min(param1, 1000) records; -1 error 404; -2 an
// unknown message code; -3 the server hangs up; anything else no answer.
std::string answer(const RequestItem& item, bool ticks, bool& closeAfter)
{
    const int32_t p1 = item.params[0];
    // The second parameter comes back as the send flag. Parameters 3 and 1 give three records with
    // flag 1; a first parameter of 5000 gives 1000 records, and 0 gives a reply with an empty
    // list.
    if (p1 >= 0) {
        const int32_t count = std::min(p1, kMaxDefaultCount);
        return ticks ? tickReply(item.tickerId, item.contract, count, item.params[1])
                     : barReply(item.tickerId, item.contract, count, item.params[1]);
    }
    if (p1 == -1)
        return errorReply(item.tickerId, 404, kNoSuchContract);
    if (p1 == -2)
        return headerOnly(kUnknownCode);
    if (p1 == -3)
        closeAfter = true;
    return std::string();
}

} // namespace

std::string defaultReplies(const Request& request, bool& closeAfter)
{
    closeAfter = false;
    std::string replies;
    for (const RequestItem& item : request.items) {
        // Items after a hang-up are dropped, but replies gathered before it are still sent: first
        // parameters 2, -3 and 5 give one reply of two bars, then the connection closes.
        if (closeAfter)
            break;
        replies += answer(item, request.code == kTickRequest, closeAfter);
    }
    return replies;
}

} // namespace sim

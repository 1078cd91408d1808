#pragma once
// A simulated server that understands its clients' messages: it parses each
// whole message at the front of a connection's stream, records it, lets a
// test-installed handler answer it and otherwise answers it by the server's
// default rules. A message it cannot parse (an unknown code) is logged to
// stderr and the connection is hung up, since the stream cannot be followed
// beyond it.
#include "sim/ByteReader.h"
#include "sim/ServerWire.h"
#include "sim/SimServer.h"

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

template <class Message>
class MessageServer : public SimServer {
public:
    // Called on the connection's thread for every parsed message; returns
    // true when it answered, false to let the default rules answer.
    using RequestHandler = std::function<bool(const Message&, int connection)>;

    using SimServer::SimServer;

    void setRequestHandler(RequestHandler handler)
    {
        update([&] { m_handler = std::move(handler); });
    }
    // Every connection's messages, in arrival order.
    std::vector<Message> requests() const
    {
        return locked([&] { return m_requests; });
    }
    bool waitForRequests(size_t count, int timeoutMs = 5000) const
    {
        return waitUntil(timeoutMs, [&] { return m_requests.size() >= count; });
    }

protected:
    // Parses the client message at the front of bytes; kParsed sets consumed.
    virtual ParseResult parse(const std::string& bytes, Message& out, size_t& consumed) const = 0;
    // The default answer to a message no handler took; sets hangUp when the
    // connection is to be dropped after it.
    virtual std::string answer(const Message& message, int connection, bool& hangUp) = 0;

private:
    bool takeMessages(std::string& pending, int connection) final
    {
        for (;;) {
            Message message;
            size_t consumed = 0;
            const ParseResult result = parse(pending, message, consumed);
            if (result == ParseResult::kIncomplete)
                return true;
            if (result == ParseResult::kUnknown) {
                ByteReader header(pending.data(), pending.size());
                header.i32();
                std::fprintf(stderr,
                             "sim %s server: unknown message code %d on connection %d, "
                             "hanging up\n",
                             this->name(), static_cast<int>(header.i32()), connection);
                return false;
            }
            pending.erase(0, consumed);
            RequestHandler handler;
            update([&] {
                m_requests.push_back(message);
                handler = m_handler;
            });
            if (handler && handler(message, connection))
                continue;
            bool hangUp = false;
            const std::string replies = answer(message, connection, hangUp);
            if (!replies.empty())
                send(replies, connection);
            if (hangUp)
                return false;
        }
    }

    // Guarded by the server's lock.
    std::vector<Message> m_requests;
    RequestHandler m_handler;
};

} // namespace sim

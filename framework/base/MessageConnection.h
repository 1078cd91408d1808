#pragma once
// A connection that speaks messages of an int32 version, an int32 message
// code and the message's fields, with no frame length: the shape every server
// connection of both libraries shares.
//
// - The dispatcher (onReceive) reads one message per call, inside one
//   transaction of the receive queue: the header, then the handler the module
//   bound to the code. A code without a handler closes the connection (the
//   header counts as consumed, so bytes behind it are still dispatched); an
//   incomplete message is rolled back whole and read again from its header
//   when more bytes arrive. The poll loop's onReceiveAll dispatches every
//   message the queue holds the same way, one after the other, in a single
//   transaction that keeps each message as it is dispatched.
// - A connection may open with a server greeting (int32 version, string
//   time, string randomSequence, no code). Its reading is bound to the
//   connection it was read on, so a greeting read late on an old connection
//   never counts for a new one.
// - A request is one transaction of the send queue: version 1, the code and
//   the body, queued whole or not at all.
//
// Module is the class that derives from this one; its handlers have the form
// bool Module::handler(Coder&, int32_t version).
#include "framework/base/Coder.h"
#include "framework/base/NetBusiness.h"
#include "framework/base/RingQueue.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

template <class Module>
class MessageConnection : public NetBusiness {
public:
    using Handler = bool (Module::*)(Coder& coder, int32_t version);

    static constexpr int kQueueBytes = 49152;
    static constexpr int32_t kRequestVersion = 1;

    // Where the dispatcher stands after it read a greeting: it waits for more
    // bytes (bytes that came behind the greeting are read when further bytes
    // arrive), or goes on with them at once.
    enum class AfterGreeting { Wait, GoOn };

    bool onReceive() override
    {
        RingQueue& queue = *socket()->recvQueue();
        if (awaitsGreeting())
            return receiveGreeting();
        RingQueueTransaction transaction(queue);
        const bool complete = dispatch(queue);
        transaction.commitIf(complete);
        return complete;
    }

    bool onReceiveAll() override
    {
        return static_cast<Module*>(this)->aroundDispatch([this] { return dispatchAll(); });
    }

    // The greeting has been read on the socket's current connection.
    bool greeted() const { return greetingReadOn(socket()->epoch()); }

protected:
    MessageConnection() : NetBusiness(kQueueBytes, -1) {}

    // What the module wraps around the dispatch of all the messages of one
    // receive step: body() does it and returns onReceiveAll's result. A module
    // that enters something for each event may enter it here once instead.
    template <class Body>
    bool aroundDispatch(Body body)
    {
        return body();
    }

    void bind(int32_t messageCode, Handler handler)
    {
        if (Binding* bound = bindingOf(messageCode))
            bound->second = handler;
        else
            m_handlers.emplace_back(messageCode, handler);
    }
    void expectGreeting(AfterGreeting after)
    {
        m_expectsGreeting = true;
        m_afterGreeting = after;
    }
    // A new connection begins: its first bytes are a greeting again.
    void forgetGreeting() { m_greetedEpoch = 0; }
    // Claims the current connection for replacement unless its greeting was
    // read: true when claimed, and from then on a greeting read on it counts
    // for nothing. One atomic step against the greeting's, so a connection
    // that callers already saw greeted (and queued requests on) is never
    // claimed. The claim ends with the next forgetGreeting().
    bool claimUngreeted()
    {
        const uint64_t current = socket()->epoch() + 1;
        uint64_t seen = m_greetedEpoch.load();
        do {
            if (seen == current)
                return false;
        } while (!m_greetedEpoch.compare_exchange_weak(seen, kClaimed));
        return true;
    }
    // The connection that ended had read its greeting: nothing of it counts
    // any more (a newer connection's greeting is read after this report).
    void forgetGreetingOf(uint64_t endedEpoch)
    {
        uint64_t expected = endedEpoch + 1;
        m_greetedEpoch.compare_exchange_strong(expected, 0);
    }
    // Reads the greeting at the front of the receive queue in a transaction
    // of its own, for a module that reads it outside the dispatcher.
    bool readGreeting(Coder& coder)
    {
        {
            RingQueueTransaction transaction(*socket()->recvQueue());
            int32_t version = 0;
            std::string time;
            std::string randomSequence;
            coder.decode(version);
            coder.decode(time);
            coder.decode(randomSequence);
            transaction.commitIf(coder.isValid());
        }
        if (!coder.isValid())
            return false;
        uint64_t seen = m_greetedEpoch.load();
        do {
            if (seen == kClaimed)
                return false; // the connection is being replaced
        } while (!m_greetedEpoch.compare_exchange_weak(seen, servedEpoch() + 1));
        return true;
    }

    // One request in one transaction of the send queue: version 1, the code,
    // then writeBody(coder). True when the whole message was queued.
    template <class Body>
    bool request(int32_t messageCode, const Body& writeBody)
    {
        return queueRequest(messageCode, writeBody, false);
    }
    bool request(int32_t messageCode)
    {
        return request(messageCode, [](Coder&) {});
    }
    // A bodiless request whose reply nobody waits for (a heartbeat): queued
    // as any other, but the poll loop does not spin for its reply.
    bool keepAliveRequest(int32_t messageCode)
    {
        return queueRequest(
            messageCode, [](Coder&) {}, /*onlyGreeted=*/false, /*keepAlive=*/true);
    }
    // The same, queued only if the socket's current connection has read its
    // greeting, as seen inside the transaction. A connect that begins
    // meanwhile ends the connection first and then empties the queue, which
    // it can do only after this transaction: so a request meant for one
    // connection (a late greeting's, or a caller's) never goes out on the
    // next one ahead of that connection's first message.
    template <class Body>
    bool greetedRequest(int32_t messageCode, const Body& writeBody)
    {
        return queueRequest(messageCode, writeBody, true);
    }
    bool greetedRequest(int32_t messageCode)
    {
        return greetedRequest(messageCode, [](Coder&) {});
    }
    // A message with a head of its own (no version and code of the usual
    // kind), still queued whole or not at all.
    template <class Body>
    bool rawRequest(const Body& writeMessage)
    {
        RingQueue& queue = *socket()->sendQueue();
        Coder coder(&queue);
        RingQueueTransaction transaction(queue);
        writeMessage(coder);
        transaction.commitIf(coder.isValid());
        return coder.isValid();
    }

    // The error reply every server sends alike: tickId, code and message,
    // handed to the wrapper's error once all three were read.
    template <class Wrapper>
    static bool decodeErrorReply(Coder& coder, Wrapper& wrapper)
    {
        int32_t tickId = 0;
        int32_t code = 0;
        std::string message;
        coder.decode(tickId);
        coder.decode(code);
        coder.decode(message);
        if (coder.isValid())
            wrapper.error(tickId, code, message);
        return coder.isValid();
    }

    // The module's greeting reaction; the dispatcher calls it after the
    // greeting's transaction was unlocked.
    void onGreeting() {}

private:
    bool greetingReadOn(uint64_t epoch) const { return m_greetedEpoch.load() == epoch + 1; }
    bool awaitsGreeting() const { return m_expectsGreeting && !greetingReadOn(servedEpoch()); }

    // The greeting at the front of the queue, read in a transaction of its
    // own, and the module's reaction once that is unlocked: true when the
    // dispatcher goes on at once.
    bool receiveGreeting()
    {
        Coder coder(socket()->recvQueue());
        if (!readGreeting(coder))
            return false;
        static_cast<Module*>(this)->onGreeting();
        return m_afterGreeting == AfterGreeting::GoOn;
    }

    bool dispatchAll()
    {
        RingQueue& queue = *socket()->recvQueue();
        for (;;) {
            if (awaitsGreeting() && !receiveGreeting())
                return !socket()->receiveQueueFull();
            // The queue is taken once for all the messages it holds. What it
            // is held against stays as it was: a connect on another thread
            // (or in a callback here) that must empty the queue asks for it,
            // and keep() empties it once the message at hand is dispatched.
            RingQueueTransaction transaction(queue);
            while (!awaitsGreeting()) {
                if (!dispatch(queue))
                    return !queue.fullFromKept(); // rolled back to the end of the last message kept
                if (!queue.keep())
                    return true; // emptied for a new connection
            }
            transaction.commitIf(true);
        }
    }

    // The message at the front of the queue, inside the caller's
    // transaction: false when it is not complete yet. Inline: every message
    // of a receive step passes here.
    [[gnu::always_inline]] bool dispatch(RingQueue& queue)
    {
        Coder coder(&queue);
        int32_t version = -1;
        int32_t messageCode = -1;
        int ahead = 0;
        const char* const head = queue.ahead(&ahead);
        if (ahead >= 8) { // the usual case: read in place
            std::memcpy(&version, head, 4);
            std::memcpy(&messageCode, head + 4, 4);
            queue.takeAhead(8);
        } else {
            coder.decode(version);
            coder.decode(messageCode);
        }
        if (coder.isValid()) {
            if (const Binding* bound = bindingOf(messageCode))
                (static_cast<Module*>(this)->*bound->second)(coder, version);
            else
                socket()->close(servedEpoch()); // the stream cannot be followed past it
        }
        return coder.isValid();
    }

    using Binding = std::pair<int32_t, Handler>;
    // A module binds a handful of codes: a scan of them, on every message,
    // costs less than a tree's lookup. A stream repeats one code, so the code
    // found last is looked at first.
    Binding* bindingOf(int32_t messageCode)
    {
        if (m_lastFound < m_handlers.size() && m_handlers[m_lastFound].first == messageCode)
            return &m_handlers[m_lastFound];
        for (size_t i = 0; i < m_handlers.size(); ++i) {
            if (m_handlers[i].first == messageCode) {
                m_lastFound = i;
                return &m_handlers[i];
            }
        }
        return nullptr;
    }

    template <class Body>
    bool queueRequest(int32_t messageCode, const Body& writeBody, bool onlyGreeted, bool keepAlive = false)
    {
        RingQueue& queue = *socket()->sendQueue();
        Coder coder(&queue);
        RingQueueTransaction transaction(queue);
        if (onlyGreeted && !greeted())
            return false;
        coder.encode(kRequestVersion);
        coder.encode(messageCode);
        writeBody(coder);
        const bool whole = coder.isValid();
        if (whole && keepAlive)
            socket()->markKeepAlive(); // the commit below writes the bytes
        transaction.commitIf(whole);
        return whole;
    }

    std::vector<Binding> m_handlers;
    // Written inside the receive queue's transactions, which order every
    // dispatch (and by bind(), in the module's constructor).
    size_t m_lastFound = 0;
    bool m_expectsGreeting = false;
    AfterGreeting m_afterGreeting = AfterGreeting::Wait;
    // The epoch of the connection whose greeting was read, plus one; 0: none;
    // kClaimed: claimed for replacement, no greeting counts.
    static constexpr uint64_t kClaimed = UINT64_MAX;
    std::atomic<uint64_t> m_greetedEpoch{0};
};

#pragma once
// What every business module of a trading handle shares, on the framework's
// message-connection frame: the handle's event wrapper (one reference held),
// the module's own engine with one poll task, the server it was last
// connected to, one connect sequence at a time, and the throttled reconnect
// of the modules that have one.
#include "framework/Platform/Mutex.h"
#include "framework/base/ConnectionFlag.h"
#include "framework/base/MessageConnection.h"
#include "framework/base/NetEngine.h"
#include "framework/base/ReconnectThrottle.h"
#include "kvex/EWrapper.h"
#include "kvex/HandleGate.h"

#include <cstdint>
#include <string>

namespace kvex {

// The server a module talks to, as last passed to its connect.
struct ServerAddress {
    std::string host;
    int32_t port = 0;
    int32_t userId = 0;
};

// Posts a one-server connection task for the handle the wrapper belongs to;
// false when the wrapper has no handle any more.
bool postReconnect(EWrapper& wrapper, int32_t serverId, const ServerAddress& address);
// The gate of the handle whose wrapper this is; null for a wrapper without a
// handle.
HandleGate* handleGateOf(EWrapper* wrapper);

template <class Module>
class KVEXModule : public MessageConnection<Module> {
public:
    // A module attempts one reconnect per this many milliseconds at most.
    static constexpr uint64_t kReconnectIntervalMs = 5;

    ~KVEXModule() override
    {
        if (m_wrapper != nullptr)
            m_wrapper->release();
    }
    KVEXModule(const KVEXModule&) = delete;
    KVEXModule& operator=(const KVEXModule&) = delete;

    // Leaves the engine for good: the connection ends, the engine's workers
    // are stopped and joined, its registration is let go. Afterwards nothing
    // of the module runs on threads of its own. Never on the module's worker.
    void leaveEngine()
    {
        this->socket()->close();
        m_engine.shutdown();
    }
    // Called on one of the module's own workers (a callback it raised).
    bool onOwnWorker() const { return m_engine.onOwnWorker(); }
    NetEngine& engine() { return m_engine; }

    // The connect of a reconnect task, which the module's checkConnections
    // posted while it was down: the module's own connect, unless the module
    // is connected by the time the task runs (an earlier task, or the
    // greeting it was waiting for, came first). Replacing a connection that
    // callers already use would lose the replies to what they sent on it.
    // A task that names another address than the module now holds was posted
    // before a newer connect (a login reply) chose the module's server: it
    // is stale and connects nothing.
    bool reconnect(const char* host, int port, int32_t userId)
    {
        QX::MutexLock lock(m_connectMutex); // the module's connects are the only writers
        if (!holdsAddress(host, port, userId))
            return false;
        Module& module = static_cast<Module&>(*this);
        if (!module.claimForReconnect())
            return true;
        return module.connect(host, port, userId);
    }

    // One connect of a connection task, as one connect sequence: nothing
    // once the task may connect no more (looked at when the module's
    // connects may begin, so after one it waited for too), and a connection
    // made while the task lost that right is ended at once by endConnection:
    // it must not outlive the disconnect that revoked the task.
    template <class MayConnect, class Connect, class EndConnection>
    bool connectForTask(const MayConnect& mayConnect, const Connect& connect, const EndConnection& endConnection)
    {
        QX::MutexLock lock(m_connectMutex);
        if (!mayConnect() || !connect())
            return false;
        if (mayConnect())
            return true;
        endConnection();
        return false;
    }

    // Whether a reconnect task that runs now should connect the module: it
    // is down. The trade module, connected only once greeted, has its own.
    bool claimForReconnect() const { return !static_cast<const Module&>(*this).isConnected(); }

    // The poll loop's dispatch of the messages of one receive step stays in
    // the handle throughout, so the event each message raises leans on that
    // stay (EventStay) and takes none of its own. A destruction on another
    // thread waits for the step as it waits for an event; one from inside an
    // event is finished once the step is over.
    template <class Body>
    bool aroundDispatch(Body body)
    {
        if (m_gate == nullptr)
            return body();
        const HandleUse stay(*m_gate);
        return body();
    }

    ServerAddress address() const
    {
        QX::MutexLock lock(m_addressMutex);
        return m_address;
    }
    bool holdsAddress(const char* host, int port, int32_t userId) const
    {
        QX::MutexLock lock(m_addressMutex);
        return m_address.host == (host != nullptr ? host : "") && m_address.port == port && m_address.userId == userId;
    }

protected:
    explicit KVEXModule(EWrapper* wrapper) : m_wrapper(wrapper), m_gate(handleGateOf(wrapper)), m_engine(1, nullptr) {}
    // The wrapper's reference, taken last in the module's construction.
    void holdWrapper()
    {
        if (m_wrapper != nullptr)
            m_wrapper->addRef();
    }

    EWrapper* wrapper() const { return m_wrapper; }

    // The error reply every connection with one shares: tickId, code and
    // message, raised through the wrapper's error.
    bool decodeError(Coder& coder, int32_t /*version*/) { return this->decodeErrorReply(coder, *m_wrapper); }

    void storeAddress(const char* host, int port, int32_t userId)
    {
        QX::MutexLock lock(m_addressMutex);
        m_address.host = host != nullptr ? host : "";
        m_address.port = port;
        m_address.userId = userId;
    }

    // Serialises the module's connect sequences: a second one waits until
    // the first has finished. The poll loop never takes it.
    QX::Mutex& connectMutex() { return m_connectMutex; }

    // Connects the socket and registers with the module's own engine (a
    // registration still in force is renewed for the new connection). The
    // caller holds connectMutex().
    bool connectSocket(const char* host, int port)
    {
        return connectSocket(host, port, [] { return true; });
    }
    // The same with the connection's first message, queued before the module
    // registers: what the poll loop brings about once it serves the
    // connection (a greeting's requests, a callback's) can only follow it.
    // False when the socket did not connect or the message was not queued.
    template <class FirstMessage>
    bool connectSocket(const char* host, int port, FirstMessage firstMessage)
    {
        // A port out of range is refused by the socket's connect only once
        // the connection it would replace has ended, as any failed connect.
        if (!this->socket()->connect(host != nullptr ? host : "", port))
            return false;
        const bool queued = firstMessage();
        m_engine.addClient(this);
        return queued;
    }

    // The throttled reconnect: true when connected; otherwise, at most once
    // per kReconnectIntervalMs, posts a connection task for serverId with the
    // stored address, and is false.
    bool checkConnections(bool connected, int32_t serverId)
    {
        if (connected)
            return true;
        if (!m_throttle.tryNow())
            return false;
        if (m_wrapper == nullptr || !postReconnect(*m_wrapper, serverId, address()))
            QX::os::sleepMs(5); // no handle: the wrapper was detached
        return false;
    }
    void markConnectAttempt() { m_throttle.mark(); }

private:
    EWrapper* const m_wrapper;
    HandleGate* const m_gate; // the wrapper's own: lives as long as the reference held on it
    NetEngine m_engine;
    mutable QX::Mutex m_addressMutex; // a leaf: held only to copy the address
    ServerAddress m_address;
    QX::Mutex m_connectMutex;
    ReconnectThrottle m_throttle{kReconnectIntervalMs};
};

// The disconnect! line of the modules with a reconnect, and what it costs.
void logModuleDisconnected();

} // namespace kvex

#pragma once
#include "ClientSocket.h"
#include "framework/Platform/Mutex.h"
#include "framework/Platform/Ref.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class EngineCore;
class NetEngine;

// Base of every server connection: owns the connection's ClientSocket and is
// told by its engine's poll loop of received bytes and of a closed socket.
//
// A registration belongs to one connection of the socket (its epoch). When
// that connection ends, by a close or because the owner connected again, the
// poll loop reports it once through onDisconnected, before it serves the
// connection that follows.
class NetBusiness : public QX::Ref {
public:
    NetBusiness(int queueCapacity, int fd);
    ~NetBusiness() override;

    // Decodes at most one message; true while the caller should call again.
    // Runs on the engine's worker with the busy mutex held.
    virtual bool onReceive() = 0;
    // What the poll loop calls once bytes came: decodes, as onReceive() calls
    // would one by one, every message the receive queue holds whole. False
    // when it stopped at one that fills the queue and so can never complete.
    // A connection may take the queue once for all of them.
    virtual bool onReceiveAll();
    // A registered connection has ended and its registration is over; runs
    // with no lock of the engine held, so it may register again. The socket
    // may already carry a newer connection: endedEpoch() names the one that
    // ended, and nothing here may close or reset a newer one.
    virtual void onDisconnected() = 0;

    // Held by the poll task that has the connection for the current pass.
    QX::Mutex* busyMutex() { return &m_busyMutex; }
    ClientSocket* socket() const { return m_socket.get(); }
    // The engine the connection is registered with; null while unregistered.
    NetEngine* engine() const { return m_engine.load(); }
    // The epoch of the connection the poll loop serves: inside onReceive, the
    // one whose bytes are being decoded.
    uint64_t servedEpoch() const { return m_servedEpoch.load(); }
    // Inside onDisconnected: the epoch of the connection that ended.
    uint64_t endedEpoch() const { return m_endedEpoch.load(); }

private:
    friend class EngineCore;
    friend class NetEngine;
    friend class NetworkTask;
    QX::Mutex m_busyMutex;
    std::unique_ptr<ClientSocket> m_socket;
    std::atomic<NetEngine*> m_engine{nullptr};
    // Written under the engine's list mutex.
    std::atomic<uint64_t> m_servedEpoch{0};
    uint64_t m_renewedEpoch = 0; // a registration made again before the old one was seen to end
    // Renewals replaced by later ones before the poll loop saw them: they
    // ended too, and each is reported.
    std::vector<uint64_t> m_unseenEnds;
    std::atomic<uint64_t> m_endedEpoch{0};
};

#pragma once
#include "ClientSocket.h"
#include "framework/Platform/Mutex.h"
#include "framework/Platform/Ref.h"

#include <atomic>
#include <memory>

class NetEngine;

// Base of every server connection: owns the connection's ClientSocket and is
// told by its engine's poll loop of received bytes and of a closed socket.
class NetBusiness : public QX::Ref {
public:
    NetBusiness(int queueCapacity, int fd);
    ~NetBusiness() override;

    // Decodes at most one message; true while the caller should call again.
    // Runs on the engine's worker with the busy mutex held.
    virtual bool onReceive() = 0;
    // The socket was found closed and the connection has left its engine;
    // runs with no lock of the engine held, so it may register again.
    virtual void onDisconnected() = 0;

    // Held by the poll task that has the connection for the current pass.
    QX::Mutex* busyMutex() { return &m_busyMutex; }
    ClientSocket* socket() const { return m_socket.get(); }
    // The engine the connection is registered with; null while unregistered.
    NetEngine* engine() const { return m_engine.load(); }

private:
    friend class NetEngine;
    QX::Mutex m_busyMutex;
    std::unique_ptr<ClientSocket> m_socket;
    std::atomic<NetEngine*> m_engine{nullptr};
};

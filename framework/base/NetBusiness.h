#pragma once
#include "ClientSocket.h"
#include "framework/Platform/Mutex.h"
#include "framework/Platform/Ref.h"

#include <atomic>
#include <memory>

class NetEngine;

// Base of every server connection.
class NetBusiness : public QX::Ref {
public:
    NetBusiness(int queueCapacity, int fd);
    ~NetBusiness() override;

    // Decodes at most one message; true while the caller should call again.
    virtual bool onReceive() = 0;
    // The engine found the socket closed and has let the connection go.
    virtual void onDisconnected() = 0;

    QX::Mutex* busyMutex() { return &m_busyMutex; }
    ClientSocket* socket() const { return m_socket.get(); }
    NetEngine* engine() const { return m_engine.load(); }

private:
    friend class NetEngine;
    QX::Mutex m_busyMutex;
    std::unique_ptr<ClientSocket> m_socket;
    std::atomic<NetEngine*> m_engine{nullptr};
};

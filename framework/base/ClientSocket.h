#pragma once
#include "RingQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>

// A non-blocking IPv4 TCP client socket with its receive and send queues.
class ClientSocket {
public:
    static constexpr int kStepBytes = 49152;

    ClientSocket(int queueCapacity, int fd);
    ~ClientSocket();
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    int fd() const { return m_fd.load(); }
    bool isValid() const { return m_fd.load() > 0; }

    bool connect(const char* host, uint16_t port);
    bool recvToQueue();
    bool sendFromQueue();
    // Closes the socket once, whichever thread gets here first; returns the
    // result of the close (0), or -1 when there was no open socket.
    int close();

    RingQueue* recvQueue() const { return m_recvQueue.get(); }
    RingQueue* sendQueue() const { return m_sendQueue.get(); }
    static bool wouldBlock();

private:
    std::atomic<int> m_fd;
    std::unique_ptr<RingQueue> m_recvQueue;
    std::unique_ptr<RingQueue> m_sendQueue;
};

#pragma once
#include "RingQueue.h"
#include "framework/Platform/Mutex.h"

#include <atomic>
#include <cstdint>
#include <memory>

// A non-blocking IPv4 TCP client socket with its receive and send queues.
// The owner connects it; the engine's poll task then runs one receive step and
// one send step per pass, neither of which ever waits.
class ClientSocket {
public:
    // Largest amount one receive or send step moves.
    static constexpr int kStepBytes = 49152;
    // Longest wait of connect() for the connection to complete.
    static constexpr uint32_t kConnectTimeoutMs = 2000;

    ClientSocket(int queueCapacity, int fd);
    // Forgets the descriptor without closing it and waits for transactions in
    // progress on both queues.
    ~ClientSocket();
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    int fd() const { return m_fd.load(); }
    bool isValid() const { return m_fd.load() > 0; }

    // Opens a new connection (blocks for the lookup and at most 2 s); empties
    // both queues first. True when it is established.
    bool connect(const char* host, uint16_t port);
    // One receive step; false when the step closed the socket.
    bool recvToQueue();
    // One send step; false when the step closed the socket. Unsent bytes stay
    // first in the send queue.
    bool sendFromQueue();
    // Closes the socket once, whichever thread gets here first; returns the
    // result of the close (0), or -1 when there was no open socket. Leaves
    // the queues alone.
    int close();

    RingQueue* recvQueue() const { return m_recvQueue.get(); }
    RingQueue* sendQueue() const { return m_sendQueue.get(); }
    // The thread's last socket error means "try again on the next pass".
    static bool wouldBlock();

private:
    static bool isRetryable(int socketError);
    bool connectTo(const char* dotted, uint16_t port);

    // Exchanged, never just stored, by close(): a descriptor number the system
    // has handed to another socket meanwhile is never closed from here.
    std::atomic<int> m_fd;
    // Held around each recv/send and by close(), so a close from another
    // thread never lands between a step reading m_fd and using it (the number
    // could meanwhile belong to someone else's socket). A leaf lock, held only
    // for one non-blocking call.
    QX::Mutex m_fdMutex;
    std::unique_ptr<RingQueue> m_recvQueue;
    std::unique_ptr<RingQueue> m_sendQueue;
};

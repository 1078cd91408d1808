#pragma once
#include "RingQueue.h"
#include "framework/Platform/Mutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class PollWaker;

// A non-blocking IPv4 TCP client socket with its receive and send queues.
// The owner connects it; the engine's poll task then runs one receive step and
// one send step per pass, neither of which ever waits.
//
// Every connection the socket makes has its own number, its epoch: a connect
// and a close each begin a new one, so whoever remembers the epoch of a
// connection can tell that it has ended, even when the socket is open again.
class ClientSocket {
public:
    // Largest amount one receive or send step moves.
    static constexpr int kStepBytes = 49152;
    // Longest wait of connect() for the connection to complete.
    static constexpr uint32_t kConnectTimeoutMs = 2000;

    ClientSocket(int queueCapacity, int fd);
    // Forgets the descriptor without closing it (only one a close left to
    // endWait() is closed) and waits for transactions in progress on both
    // queues.
    ~ClientSocket();
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    int fd() const { return m_fd.load(); }
    bool isValid() const { return m_fd.load() > 0; }
    uint64_t epoch() const { return m_epoch.load(); }

    // Opens a new connection (blocks for the lookup and at most 2 s); empties
    // both queues first. True when it is established. The receive queue is
    // emptied without waiting for it: while a decoder holds it (perhaps on
    // this very thread, in a callback that connects), the decoder empties it
    // once done with the message it is at, and at the latest the first
    // receive step of the new connection does, before any of its bytes come
    // in. So a connect never waits for the poll thread. The socket counts as
    // open only once connected; a close() from another thread meanwhile
    // cancels the attempt, which then returns false. The attempt alone owns
    // its descriptor until then, so it never touches a number another thread
    // closed. A port outside 0..65535 fails as a host that does not resolve
    // does: after the old connection has ended and the queues were emptied.
    bool connect(const char* host, int port);
    // One receive step; false when the step closed the socket. With an epoch,
    // the step does nothing unless that connection is still the socket's.
    bool recvToQueue();
    bool recvToQueue(uint64_t epoch);
    // Bytes the last receive step brought, and whether it left the receive
    // queue without a free byte.
    int lastReceived() const { return m_lastReceived.load(); }
    bool lastReceiveFilled() const { return m_receiveFilled.load(); }
    // The receive queue has no free byte (read under its lock: a connect on
    // another thread may be emptying it).
    bool receiveQueueFull() const;
    // One send step; false when the step closed the socket. Unsent bytes stay
    // first in the send queue.
    bool sendFromQueue();
    bool sendFromQueue(uint64_t epoch);
    // Bytes the last send step handed to the system.
    int lastSent() const { return m_lastSent.load(); }
    // The last send step handed over bytes of a request whose reply may
    // follow at once: any request but a keep-alive.
    bool lastSendAwaitsReply() const { return m_lastSendAwaitsReply.load(); }
    // Inside a transaction of the send queue, just before it commits bytes:
    // they are a keep-alive, whose reply nobody waits for. They go out as any
    // request's do, but the poll loop does not spin for their reply (which
    // wakes it as any arriving bytes do).
    void markKeepAlive() { m_committingKeepAlive = true; }
    // The last send step left bytes behind because the system had no room:
    // the poll loop waits for the socket to become writable.
    bool sendBlocked() const { return m_sendBlocked.load(); }
    // Bytes may wait in the send queue: set by every committed request, cleared
    // by the send step that found the queue empty. A poll pass must not block
    // in its wait while this is set, or those bytes would wait with it.
    bool sendPending() const { return m_sendPending.load(); }
    // Closes the socket once, whichever thread gets here first, or cancels a
    // connect in progress; returns 0 then, -1 when there was nothing to close.
    // Leaves the queues alone.
    int close();
    // The same for the connection of that epoch only: a newer one is left alone.
    int close(uint64_t epoch);

    // The poll loop, around its readiness wait: beginWait() gives the
    // descriptor the wait may cover, and until endWait() a close from another
    // thread ends the connection at once but leaves that descriptor for
    // endWait() to close. No socket is closed under a wait on another thread,
    // which some Windows socket layers (wine's server among them) do not survive.
    int beginWait();
    void endWait();

    RingQueue* recvQueue() const { return m_recvQueue.get(); }
    RingQueue* sendQueue() const { return m_sendQueue.get(); }
    // The thread's last socket error means "try again on the next pass".
    static bool wouldBlock();

    // The wake-up of the poll task that must hear at once of a queued request,
    // a connect or a close on another thread: set by the engine while the
    // owner is registered (the task that has the connection for its passes),
    // null otherwise. Once it returns, no wake-up of the one it replaced is
    // in progress, so an engine that goes away after setting null is safe.
    void setWaker(PollWaker* waker);
    PollWaker* waker() const { return m_waker.load(); }

private:
    static bool isRetryable(int socketError);
    static void onSendCommitted(void* self);
    bool connectTo(const char* dotted, uint16_t port, uint64_t attempt);
    // The attempt's descriptor becomes the socket's, unless it was cancelled.
    bool publish(int fd, uint64_t attempt);
    // Closes the attempt's own descriptor, which nobody else ever saw.
    void abandon(int fd);
    bool cancelled(uint64_t attempt) const { return m_epoch.load() != attempt; }
    int closeIf(bool anyEpoch, uint64_t epoch);
    // Closes a descriptor taken from m_fd, or leaves it to endWait() while the
    // poll loop waits on it. Called with m_fdMutex held.
    int release(int fd);
    // Sets the poll task's wake-up, if the owner is registered.
    void wakePoll();

    // Exchanged, never just stored, by close(): a descriptor number the system
    // has handed to another socket meanwhile is never closed from here.
    std::atomic<int> m_fd;
    std::atomic<uint64_t> m_epoch{0};
    // The connection the receive queue's bytes belong to.
    std::atomic<uint64_t> m_recvEpoch{0};
    // Held around each recv/send, by close() and while a connect hands its
    // descriptor over, so a close from another thread never lands between a
    // step reading m_fd and using it (the number could meanwhile belong to
    // someone else's socket). A leaf lock, held only for one non-blocking call.
    QX::Mutex m_fdMutex;
    int m_connectingFd = -1;                  // guarded by m_fdMutex
    int m_waitedFd = -1;                      // guarded by m_fdMutex: in the poll loop's wait
    int m_retiredFd = -1;                     // guarded by m_fdMutex: closed, left to endWait()
    std::mutex m_wakeMutex;                   // leaf: a wake-up in progress keeps m_waker's engine from going
    std::atomic<PollWaker*> m_waker{nullptr}; // written under m_wakeMutex
    std::unique_ptr<RingQueue> m_recvQueue;
    std::unique_ptr<RingQueue> m_sendQueue;
    // Written by the receive and send steps only (the poll loop's thread).
    std::atomic<int> m_lastReceived{0};
    std::atomic<bool> m_receiveFilled{false};
    std::atomic<int> m_lastSent{0};
    std::atomic<bool> m_sendBlocked{false};
    std::atomic<bool> m_sendPending{false};
    std::atomic<bool> m_lastSendAwaitsReply{false};
    // Guarded by the send queue's lock: the transaction committing now is a
    // keep-alive; a request that awaits a reply was committed and has not
    // all gone out yet.
    bool m_committingKeepAlive = false;
    bool m_replyAwaited = false;
};

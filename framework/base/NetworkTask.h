#pragma once
#include "ConnectionList.h"
#include "PollWaker.h"
#include "Task.h"

#include <cstdint>
#include <vector>

class EngineCore;
class NetBusiness;

// The poll task of a NetEngine: one pass per run, then it queues itself again
// in the engine's second pool, so a worker runs it without end.
//
// A pass takes its connections, waits for readiness, then receives on those
// the wait found readable and sends where bytes are queued. For a short
// window after a request (any but a keep-alive) went out on one of the
// engine's connections the wait does not sleep, so the reply that follows
// is picked up at once; at any other time it blocks until a socket is
// ready or another thread wakes the task (a queued request, a registration,
// a close). Bytes that only arrive, a stream included, wake a blocked wait
// by themselves and so keep nothing spinning. An engine with nothing to poll
// blocks the same way until a connection is registered.
class NetworkTask : public QX::Task {
public:
    static constexpr int kMaxBatch = 64;
    static constexpr int kQuotaDivisor = 64;
    static constexpr uint32_t kIdleSleepMs = 1;
    // How long the wait spins after a request was sent. A reply that a
    // spinning wait finds is read without waking a blocked thread, which on
    // loopback takes as long as the round trip itself: with no window the
    // order round trip and the historical request's take about twice as long.
    // A loopback server's replies come within tens of microseconds, and any
    // window from 100 us on keeps the whole gain; a longer one also catches
    // slower servers' replies, but spins a core for its whole length after
    // every request whose reply comes later or never. 1 ms still catches the
    // reply of a server on the local network. A keep-alive (the trading
    // handle's 2-second heartbeat) opens no window: nobody waits for its
    // reply, and spinning for it would cost an idle handle about 0.05% of a
    // core, most of what it costs at all.
    static constexpr uint64_t kSpinWindowMicros = 1000;

    explicit NetworkTask(EngineCore* core);
    intptr_t run() override;
    void done(intptr_t result) override;

    // Takes this pass's connections (their busy mutexes now held by this
    // thread, and one reference each); reports and drops those whose
    // registration ended. False when none could be taken.
    bool collectClients();
    // Waits the pass's pause, serves and lets go of every taken connection;
    // false when the wait failed.
    bool pollClients();
    // One connection's share of the pass, for the connection of that epoch:
    // the receive step and decode loop when it may have bytes to read
    // (readable), the send step when it has bytes to send (and, for bytes a
    // full socket refused, the wait found it writable). True when bytes of
    // a request whose reply may follow went out (not a keep-alive's).
    bool processClient(NetBusiness* c, uint64_t epoch, bool readable, bool writable);
    static bool isWouldBlock();

    // Any thread may set it: the task's current or next wait ends at once.
    PollWaker& waker() { return m_waker; }

private:
    void endRegistration(TakenConnection c, bool removed);
    void idlePause();

    std::vector<uint64_t> m_ended; // kept for its capacity: a pass allocates nothing
    int m_fds[kMaxBatch + 1] = {}; // the taken sockets, and the wake-up channel last
    int m_writeFds[kMaxBatch] = {};
    int m_writerOf[kMaxBatch] = {}; // a taken socket's place in m_writeFds, or -1
    bool m_readable[kMaxBatch + 1] = {};
    bool m_writable[kMaxBatch] = {};
    TakenConnection m_batch[kMaxBatch];
    uint64_t m_epochs[kMaxBatch] = {};
    int m_taken = 0;
    bool m_walkedPastEnd = false; // this pass's walk reported an ended registration
    EngineCore* m_core;
    ConnectionList* m_connections;
    PollWaker m_waker;
};

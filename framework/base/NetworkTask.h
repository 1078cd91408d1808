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
// A pass takes its connections, waits for readiness, processes each taken
// connection and sends. Right after traffic the wait is the short one of a
// spinning loop, so a reply that follows a request is picked up at once; once
// a connection has been quiet for kSpinWindowMs the wait blocks until a socket
// is ready or another thread wakes the task (a queued request, a registration,
// a close), so an idle engine costs nothing. An engine with nothing to poll
// blocks the same way until a connection is registered.
class NetworkTask : public QX::Task {
public:
    static constexpr int kMaxBatch = 64;
    static constexpr int kQuotaDivisor = 64;
    // The wait of a pass inside the spin window: a zero wait, as a plain
    // spinning loop polls. A timed wait of even 1 us puts the thread to
    // sleep and back, which costs more than the whole pass.
    static constexpr int kWaitMicros = 0;
    static constexpr uint32_t kIdleSleepMs = 1;
    static constexpr uint64_t kSpinWindowMs = 2;

    explicit NetworkTask(EngineCore* core);
    intptr_t run() override;
    void done(intptr_t result) override;

    // Takes this pass's connections (their busy mutexes now held by this
    // thread, and one reference each); reports and drops those whose
    // registration ended. False when none could be taken.
    bool collectClients();
    // Waits the pass's pause, processes and lets go of every taken
    // connection; false when the wait failed.
    bool pollClients();
    // One connection's receive step, decode loop and send step, for the
    // connection of that epoch; true when bytes moved.
    bool processClient(NetBusiness* c, uint64_t epoch);
    static bool isWouldBlock();

    // Any thread may set it: the task's current or next wait ends at once.
    PollWaker& waker() { return m_waker; }

private:
    void endRegistration(TakenConnection c, bool removed);
    std::vector<uint64_t> m_ended;  // kept for its capacity: a pass allocates nothing
    void idlePause();
    bool spinning() const;

    int m_fds[kMaxBatch + 1] = {};  // the taken sockets, and the wake-up channel last
    int m_writeFds[kMaxBatch] = {};
    TakenConnection m_batch[kMaxBatch];
    uint64_t m_epochs[kMaxBatch] = {};
    int m_taken = 0;
    uint64_t m_lastTrafficMs = 0;
    EngineCore* m_core;
    ConnectionList* m_connections;
    PollWaker m_waker;
};

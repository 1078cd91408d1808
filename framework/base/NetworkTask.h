#pragma once
#include "Task.h"

#include <cstdint>

class ConnectionList;
class NetBusiness;
class NetEngine;

// The poll task of a NetEngine: one pass per run, then it queues itself again
// in the engine's second pool, so a worker runs it without end.
class NetworkTask : public QX::Task {
public:
    static constexpr int kMaxBatch = 64;
    static constexpr int kQuotaDivisor = 64;
    static constexpr int kWaitMicros = 1;
    static constexpr uint32_t kIdleSleepMs = 1;

    NetworkTask(NetEngine* engine, ConnectionList* list);
    intptr_t run() override;
    void done(intptr_t result) override;

    // Takes this pass's connections (their busy mutexes now held by this
    // thread); drops those found closed. False when none could be taken.
    bool collectClients();
    // Waits the pass's pause, processes and releases every taken connection;
    // false when the wait failed.
    bool pollClients();
    void processClient(NetBusiness* c);
    static bool isWouldBlock();

private:
    void dropClosed(NetBusiness* c);

    int m_fds[kMaxBatch] = {};
    int m_fdCount = 0;
    NetBusiness* m_batch[kMaxBatch + 1] = {};
    ConnectionList* m_connections;
    NetEngine* m_engine;
};

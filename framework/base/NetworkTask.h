#pragma once
#include "Task.h"

#include <cstdint>

class ConnectionList;
class NetBusiness;
class NetEngine;

// The poll task of a NetEngine: one pass per run, then it queues itself again.
class NetworkTask : public QX::Task {
public:
    static constexpr int kMaxBatch = 64;

    NetworkTask(NetEngine* engine, ConnectionList* list);
    intptr_t run() override;
    void done(intptr_t result) override;

    bool collectClients();
    bool pollClients();
    void processClient(NetBusiness* c);
    static bool isWouldBlock();

private:
    int m_maxFd = -1;
    int m_fds[kMaxBatch] = {};
    int m_fdCount = 0;
    NetBusiness* m_batch[kMaxBatch + 1] = {};
    ConnectionList* m_connections;
    NetEngine* m_engine;
};

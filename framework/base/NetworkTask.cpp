#include "NetworkTask.h"

#include "ConnectionList.h"
#include "Logger.h"
#include "NetBusiness.h"
#include "NetEngine.h"
#include "framework/Platform/Socket.h"
#include "framework/Platform/Time.h"

NetworkTask::NetworkTask(NetEngine* engine, ConnectionList* list)
    : m_connections(list), m_engine(engine)
{
}

intptr_t NetworkTask::run()
{
    // Pool workers are shared by all poll tasks of the engine; each thread
    // shortens its timer slack once, so the 1 us wait stays short.
    static thread_local bool slackLowered = false;
    if (!slackLowered) {
        QX::os::lowerTimerSlack();
        slackLowered = true;
    }
    const bool ok = collectClients() && pollClients();
    if (!ok)
        QX::os::sleepMs(kIdleSleepMs);
    return 0;
}

void NetworkTask::done(intptr_t /*result*/)
{
    m_engine->requeue(this);
}

bool NetworkTask::collectClients()
{
    m_fdCount = 0;
    for (NetBusiness*& entry : m_batch)
        entry = nullptr;

    NetBusiness* c = m_connections->next();
    if (c == nullptr)
        c = m_connections->first();
    if (c == nullptr)
        return false;

    int k = 0;
    while (c != nullptr) {
        const int fd = c->socket()->fd();
        if (fd > 0) {
            m_fds[k] = fd;
            m_batch[k++] = c;
            const int entries = m_connections->size();
            if (k >= kMaxBatch || (entries >= kQuotaDivisor && k >= entries / kQuotaDivisor))
                break;
        } else {
            dropClosed(c);
        }
        c = m_connections->next();
    }
    m_batch[k] = nullptr;
    m_fdCount = k;
    return true;
}

void NetworkTask::dropClosed(NetBusiness* c)
{
    // Off the list before the busy mutex goes, so a registration made from
    // onDisconnected (a reconnect) is a new entry that nothing here removes.
    const bool detached = m_engine->detachClosed(c);
    c->busyMutex()->unlock();
    if (!detached)
        return;  // open again, or someone else took it off and dropped its reference
    // The registration's reference, now ours, keeps c alive through the call.
    c->onDisconnected();
    c->release();
}

bool NetworkTask::pollClients()
{
    // Only the pause of the pass: every taken connection is processed.
    const int r = QX::os::waitReadable(m_fds, m_fdCount, kWaitMicros);
    for (int i = 0; m_batch[i] != nullptr; ++i) {
        NetBusiness* c = m_batch[i];
        processClient(c);
        c->busyMutex()->unlock();
    }
    return r >= 0;
}

void NetworkTask::processClient(NetBusiness* c)
{
    ClientSocket* s = c->socket();
    if (!s->isValid())
        return;
    RingQueue* q = s->recvQueue();
    const int before = q->usedBytes();
    s->recvToQueue();
    const int after = q->usedBytes();
    const int room = q->freeBytes();
    if (after != before || room == 0) {
        while (c->onReceive()) {
        }
        if (q->freeBytes() == 0) {
            // 解码失败，但是队列已满，说明编码数据大于队列大小，请检查编码函数是否有问题
            logError("\xbd\xe2\xc2\xeb\xca\xa7\xb0\xdc\xa3\xac\xb5\xab\xca\xc7\xb6\xd3\xc1\xd0\xd2\xd1"
                     "\xc2\xfa\xa3\xac\xcb\xb5\xc3\xf7\xb1\xe0\xc2\xeb\xca\xfd\xbe\xdd\xb4\xf3\xd3\xda"
                     "\xb6\xd3\xc1\xd0\xb4\xf3\xd0\xa1\xa3\xac\xc7\xeb\xbc\xec\xb2\xe9\xb1\xe0\xc2\xeb"
                     "\xba\xaf\xca\xfd\xca\xc7\xb7\xf1\xd3\xd0\xce\xca\xcc\xe2");
            s->close();
        }
    }
    s->sendFromQueue();
}

bool NetworkTask::isWouldBlock()
{
    return QX::os::lastSocketError() == QX::os::kWouldBlock;
}

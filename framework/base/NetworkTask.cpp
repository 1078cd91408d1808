#include "NetworkTask.h"

#include "ConnectionList.h"
#include "EngineCore.h"
#include "Logger.h"
#include "NetBusiness.h"
#include "framework/Platform/Socket.h"
#include "framework/Platform/Time.h"

NetworkTask::NetworkTask(EngineCore* core) : m_core(core), m_connections(&core->connections()) {}

intptr_t NetworkTask::run()
{
    // Pool workers are shared by all poll tasks of the engine; each thread
    // shortens its timer slack once, so the 1 us wait stays short.
    static thread_local bool slackLowered = false;
    if (!slackLowered) {
        QX::os::lowerTimerSlack();
        slackLowered = true;
    }
    if (!collectClients())
        idlePause();
    else if (!pollClients())
        QX::os::sleepMs(kIdleSleepMs);
    return 0;
}

void NetworkTask::done(intptr_t /*result*/)
{
    m_core->requeue(this);
}

// Nothing to take: the pass pauses instead of spinning. The pause lasts
// until something is registered (or, in an engine of several tasks, a
// connection another task held may come free), so an engine without
// connections costs nothing at all.
void NetworkTask::idlePause()
{
    const int channel = m_waker.fd();
    if (channel <= 0) {
        QX::os::sleepMs(kIdleSleepMs);  // no wake-up channel: the plain pause
        return;
    }
    const bool several = m_core->tasks().size() > 1 && m_connections->size() > 0;
    long long micros = 0;
    if (m_waker.arm(m_core->keptAwake()))
        micros = several ? static_cast<long long>(kIdleSleepMs) * 1000 : -1;
    QX::os::waitReady(&channel, 1, nullptr, 0, micros);
    m_waker.disarm();
}

bool NetworkTask::collectClients()
{
    m_taken = 0;
    for (NetBusiness*& entry : m_batch)
        entry = nullptr;

    NetBusiness* c = m_connections->next();
    if (c == nullptr)
        c = m_connections->first();
    if (c == nullptr)
        return false;

    int k = 0;
    while (c != nullptr) {
        const EngineCore::Ended ended = m_core->detachEnded(c, m_ended);
        if (ended == EngineCore::Ended::No) {
            m_fds[k] = c->socket()->beginWait();
            m_epochs[k] = c->servedEpoch();
            m_batch[k++] = c;
            const int entries = m_connections->size();
            if (k >= kMaxBatch || (entries >= kQuotaDivisor && k >= entries / kQuotaDivisor))
                break;
        } else {
            endRegistration(c, ended == EngineCore::Ended::Removed);
            // The walk has passed the entry, which may be listed for a new
            // connection by now: the next pass must come at once, not block.
            m_lastTrafficMs = QX::os::monotonicMs();
        }
        c = m_connections->next();
    }
    m_batch[k] = nullptr;
    m_taken = k;
    return true;
}

void NetworkTask::endRegistration(NetBusiness* c, bool removed)
{
    // Off the list (or renewed) before the busy mutex goes, so a registration
    // made from onDisconnected (a reconnect) is one that nothing here undoes.
    c->busyMutex()->unlock();
    for (const uint64_t epoch : m_ended) {
        c->m_endedEpoch.store(epoch);
        c->onDisconnected();
    }
    if (removed)
        c->release();  // the registration's
    c->release();      // the pass's
}

bool NetworkTask::spinning() const
{
    return QX::os::monotonicMs() - m_lastTrafficMs < kSpinWindowMs;
}

bool NetworkTask::pollClients()
{
    int writers = 0;
    // A pass that did not take every connection, or holds one with bytes
    // to send, must come back at once: its wait does not block.
    bool mayBlock = !spinning() && m_taken >= m_connections->size();
    for (int i = 0; i < m_taken; ++i) {
        const ClientSocket* s = m_batch[i]->socket();
        // Bytes that the last send step could not hand over wait for room.
        if (s->sendBlocked())
            m_writeFds[writers++] = m_fds[i];
        else if (s->sendPending())
            mayBlock = false;
    }
    int readers = m_taken;
    const int channel = m_waker.fd();
    if (channel > 0)
        m_fds[readers++] = channel;

    long long waitMicros = kWaitMicros;
    if (mayBlock)
        waitMicros = m_waker.arm(m_core->keptAwake()) ? -1 : 0;
    // Only the pause of the pass: every taken connection is processed.
    const int r = QX::os::waitReady(m_fds, readers, m_writeFds, writers, waitMicros);
    m_waker.disarm();
    for (int i = 0; i < m_taken; ++i)
        m_batch[i]->socket()->endWait();

    bool traffic = false;
    for (int i = 0; m_batch[i] != nullptr; ++i) {
        NetBusiness* c = m_batch[i];
        traffic = processClient(c, m_epochs[i]) || traffic;
        c->busyMutex()->unlock();
        c->release();  // the pass's; may be the last one
    }
    if (traffic)
        m_lastTrafficMs = QX::os::monotonicMs();
    return r >= 0;
}

bool NetworkTask::processClient(NetBusiness* c, uint64_t epoch)
{
    ClientSocket* s = c->socket();
    if (!s->isValid())
        return false;
    // What the steps saw is read from the steps themselves: the queues'
    // positions belong to whoever holds them, and a connect on another thread
    // may be emptying them.
    s->recvToQueue(epoch);
    const bool arrived = s->lastReceived() > 0;
    if (arrived || s->lastReceiveFilled()) {
        if (!c->onReceiveAll()) {
            // 解码失败，但是队列已满，说明编码数据大于队列大小，请检查编码函数是否有问题
            logError("\xbd\xe2\xc2\xeb\xca\xa7\xb0\xdc\xa3\xac\xb5\xab\xca\xc7\xb6\xd3\xc1\xd0\xd2\xd1"
                     "\xc2\xfa\xa3\xac\xcb\xb5\xc3\xf7\xb1\xe0\xc2\xeb\xca\xfd\xbe\xdd\xb4\xf3\xd3\xda"
                     "\xb6\xd3\xc1\xd0\xb4\xf3\xd0\xa1\xa3\xac\xc7\xeb\xbc\xec\xb2\xe9\xb1\xe0\xc2\xeb"
                     "\xba\xaf\xca\xfd\xca\xc7\xb7\xf1\xd3\xd0\xce\xca\xcc\xe2");
            s->close(epoch);
        }
    }
    s->sendFromQueue(epoch);
    return arrived || s->lastSent() > 0;
}

bool NetworkTask::isWouldBlock()
{
    return QX::os::lastSocketError() == QX::os::kWouldBlock;
}

#include "NetworkTask.h"

#include "ConnectionList.h"
#include "EngineCore.h"
#include "Logger.h"
#include "NetBusiness.h"
#include "framework/Platform/Socket.h"
#include "framework/Platform/Time.h"

NetworkTask::NetworkTask(EngineCore* core) : m_core(core), m_connections(&core->connections())
{
}

intptr_t NetworkTask::run()
{
    // One pass. Its wait spins (a zero timeout) only inside the window after
    // a request was sent and otherwise blocks until a socket is ready or the
    // task is woken. A timed pause of 1 ms comes only after a failed wait, or when a
    // task of an engine of several finds nothing to take.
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
        QX::os::sleepMs(kIdleSleepMs); // no wake-up channel: the plain pause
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
    m_walkedPastEnd = false;
    TakenConnection c = m_connections->nextOrFirst();
    if (!c)
        return false;

    // In an engine of several tasks only one that took every connection
    // blocks, so a connection's wake-up goes to the task that has it.
    const bool several = m_core->tasks().size() > 1;
    while (c) {
        const EngineCore::Ended ended = m_core->detachEnded(c.get(), m_ended);
        if (ended == EngineCore::Ended::No) {
            ClientSocket* s = c->socket();
            if (several && s->waker() != &m_waker)
                s->setWaker(&m_waker);
            m_fds[m_taken] = s->beginWait();
            m_epochs[m_taken] = c->servedEpoch();
            m_batch[m_taken++] = std::move(c);
            const int entries = m_connections->size();
            if (m_taken >= kMaxBatch || (entries >= kQuotaDivisor && m_taken >= entries / kQuotaDivisor))
                break;
        } else {
            endRegistration(std::move(c), ended == EngineCore::Ended::Removed);
            // The walk has passed the entry, which may be listed for a new
            // connection by now: the next pass must come at once, not block.
            m_walkedPastEnd = true;
        }
        c = m_connections->next();
    }
    return true;
}

void NetworkTask::endRegistration(TakenConnection c, bool removed)
{
    // Off the list (or renewed) before the busy mutex goes, so a registration
    // made from onDisconnected (a reconnect) is one that nothing here undoes.
    c.unlock();
    for (const uint64_t epoch : m_ended) {
        c->m_endedEpoch.store(epoch);
        c->onDisconnected();
    }
    if (removed)
        c->release(); // the registration's; the pass's goes with c
}

bool NetworkTask::pollClients()
{
    // A pass that did not take every connection, walked past an ended
    // registration, or holds one with bytes to send or a filled receive
    // queue must come back at once: its wait does not block. Nor does it
    // inside the spin window.
    bool mayBlock =
        !m_walkedPastEnd && m_taken >= m_connections->size() && QX::os::monotonicMicros() >= m_core->spinDeadline();
    int writers = 0;
    int filled = 0;
    for (int i = 0; i < m_taken; ++i) {
        const ClientSocket* s = m_batch[i]->socket();
        m_writerOf[i] = -1;
        // Bytes that the last send step could not hand over wait for room.
        if (s->sendBlocked()) {
            m_writerOf[i] = writers;
            m_writeFds[writers++] = m_fds[i];
        } else if (s->sendPending()) {
            mayBlock = false;
        }
        if (s->lastReceiveFilled()) {
            mayBlock = false;
            ++filled;
        }
    }
    int readers = m_taken;
    const int channel = m_waker.fd();
    if (channel > 0)
        m_fds[readers++] = channel;

    // When every connection's last receive filled its queue (a flood), each
    // is received on whatever the wait says (see readable below), and none
    // waits for room to send: the wait, which would not block, has nothing to
    // tell.
    int r = 0;
    if (filled < m_taken || writers > 0) {
        long long waitMicros = 0;
        if (mayBlock)
            waitMicros = m_waker.arm(m_core->keptAwake()) ? -1 : 0;
        r = QX::os::waitReady(m_fds, readers, m_writeFds, writers, waitMicros, m_readable, m_writable);
    }
    m_waker.disarm();
    for (int i = 0; i < m_taken; ++i)
        m_batch[i]->socket()->endWait();

    bool replyMayFollow = false;
    for (int i = 0; i < m_taken; ++i) {
        TakenConnection& c = m_batch[i];
        const ClientSocket* s = c->socket();
        // A connection the wait did not report has nothing to read, unless
        // its last receive step filled the queue: the system may hold more
        // than fitted, and the decoders may have left whole messages.
        const bool readable = m_readable[i] || s->lastReceiveFilled();
        const bool writable = m_writerOf[i] >= 0 && m_writable[m_writerOf[i]];
        replyMayFollow = processClient(c.get(), m_epochs[i], readable, writable) || replyMayFollow;
        c.reset(); // the pass's reference may be the last one
    }
    if (replyMayFollow)
        m_core->spinUntil(QX::os::monotonicMicros() + kSpinWindowMicros);
    return r >= 0;
}

bool NetworkTask::processClient(NetBusiness* c, uint64_t epoch, bool readable, bool writable)
{
    ClientSocket* s = c->socket();
    if (!s->isValid())
        return false;
    // What the steps saw is read from the steps themselves: the queues'
    // positions belong to whoever holds them, and a connect on another thread
    // may be emptying them.
    if (readable)
        s->recvToQueue(epoch);
    const bool arrived = readable && s->lastReceived() > 0;
    if (arrived || (readable && s->lastReceiveFilled())) {
        if (!c->onReceiveAll()) {
            // 解码失败，但是队列已满，说明编码数据大于队列大小，请检查编码函数是否有问题
            logError("\xbd\xe2\xc2\xeb\xca\xa7\xb0\xdc\xa3\xac\xb5\xab\xca\xc7\xb6\xd3\xc1\xd0\xd2\xd1"
                     "\xc2\xfa\xa3\xac\xcb\xb5\xc3\xf7\xb1\xe0\xc2\xeb\xca\xfd\xbe\xdd\xb4\xf3\xd3\xda"
                     "\xb6\xd3\xc1\xd0\xb4\xf3\xd0\xa1\xa3\xac\xc7\xeb\xbc\xec\xb2\xe9\xb1\xe0\xc2\xeb"
                     "\xba\xaf\xca\xfd\xca\xc7\xb7\xf1\xd3\xd0\xce\xca\xcc\xe2");
            s->close(epoch);
        }
    }
    // Bytes refused for lack of room go once the socket has room again; any
    // other are read as pending only now, so that a request queued during
    // the wait or by a callback just now goes out in this pass.
    if (s->sendBlocked() ? !writable : !s->sendPending())
        return false;
    s->sendFromQueue(epoch);
    return s->lastSendAwaitsReply();
}

bool NetworkTask::isWouldBlock()
{
    return QX::os::lastSocketError() == QX::os::kWouldBlock;
}

#include "ClientSocket.h"

#include "Logger.h"
#include "PollWaker.h"
#include "framework/Platform/Socket.h"
#include "framework/Platform/Time.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// How often a connect that waits for its server looks whether it was
// cancelled meanwhile.
constexpr uint32_t kConnectSliceMs = 10;

// Waits for a transaction that another thread has in progress on q.
void waitIdle(RingQueue& q)
{
    RingQueueTransaction idle(q);
    idle.commitIf(true);
}

void empty(RingQueue& q)
{
    RingQueueTransaction t(q);
    q.reset();
    t.commitIf(true);
}

} // namespace

ClientSocket::ClientSocket(int queueCapacity, int fd)
    : m_fd(fd),
      m_recvQueue(std::make_unique<RingQueue>(queueCapacity)),
      m_sendQueue(std::make_unique<RingQueue>(queueCapacity))
{
    QX::os::socketStartup();
    m_sendQueue->setCommitHook(&ClientSocket::onSendCommitted, this);
}

ClientSocket::~ClientSocket()
{
    m_fd.store(-1);
    waitIdle(*m_recvQueue);
    waitIdle(*m_sendQueue);
    if (m_retiredFd > 0)
        QX::os::closeSocket(m_retiredFd);
}

void ClientSocket::setWaker(PollWaker* waker)
{
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_waker.store(waker);
}

void ClientSocket::wakePoll()
{
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    if (PollWaker* waker = m_waker.load())
        waker->wake();
}

void ClientSocket::onSendCommitted(void* self)
{
    ClientSocket* const socket = static_cast<ClientSocket*>(self);
    socket->m_replyAwaited = socket->m_replyAwaited || !socket->m_committingKeepAlive;
    socket->m_committingKeepAlive = false;
    // Before the wake-up: a pass that read no pending bytes before its wait
    // is woken, one that reads after sees them.
    socket->m_sendPending.store(true);
    socket->wakePoll();
}

bool ClientSocket::connect(const char* host, int port)
{
    uint64_t attempt = 0;
    {
        QX::MutexLock use(m_fdMutex);
        const int open = m_fd.exchange(-1);
        if (open > 0) {
            logError("dis before conn");
            release(open);
        }
        // A new connection begins: whatever the socket had ends here, and an
        // attempt still running on another thread is cancelled.
        attempt = ++m_epoch;
    }
    wakePoll();
    empty(*m_sendQueue);
    if (m_recvQueue->requestReset())
        m_recvEpoch.store(attempt);
    if (port < 0 || port > 0xFFFF)
        return false;

    std::string dotted;
    if (!QX::os::resolveIPv4(host, dotted)) {
        logError("Host error");
        return false;
    }
    if (dotted.empty())
        dotted = "127.0.0.1";
    return connectTo(dotted.c_str(), static_cast<uint16_t>(port), attempt);
}

bool ClientSocket::connectTo(const char* dotted, uint16_t port, uint64_t attempt)
{
    const int fd = QX::os::tcpSocket();
    if (fd < 0) {
        logError("m_fd error code=%d", QX::os::lastSocketError());
        return false;
    }
    {
        QX::MutexLock use(m_fdMutex);
        if (cancelled(attempt)) {
            QX::os::closeSocket(fd);
            return false;
        }
        m_connectingFd = fd;
    }
    QX::os::setNonBlocking(fd);
    if (QX::os::connectIPv4(fd, dotted, port) >= 0)
        return publish(fd, attempt);

    const int connectError = QX::os::lastSocketError();
    // 客户端异步初始化连接失败=%d
    logError("\xbf\xcd\xbb\xa7\xb6\xcb\xd2\xec\xb2\xbd\xb3\xf5\xca\xbc\xbb\xaf\xc1\xac\xbd\xd3"
             "\xca\xa7\xb0\xdc=%d",
             connectError);
    if (connectError != QX::os::kWouldBlock && connectError != QX::os::kInProgress) {
        // Failed at once (refused, unreachable): nothing is pending to wait for.
        abandon(fd);
        return false;
    }

    // The wait is cut into slices, so that a close() from another thread
    // ends it soon instead of after the full 2 s.
    const uint64_t deadline = QX::os::monotonicMs() + kConnectTimeoutMs;
    int ready = 0;
    while (!cancelled(attempt)) {
        const uint64_t now = QX::os::monotonicMs();
        if (now >= deadline)
            break;
        ready = QX::os::waitWritable(fd, static_cast<uint32_t>(std::min<uint64_t>(deadline - now, kConnectSliceMs)));
        if (ready != 0)
            break;
    }
    if (cancelled(attempt)) {
        abandon(fd);
        return false;
    }
    if (ready <= 0) {
        // 客户端监select超时或者错误%d
        logError("\xbf\xcd\xbb\xa7\xb6\xcb\xbc\xe0"
                 "select"
                 "\xb3\xac\xca\xb1\xbb\xf2\xd5\xdf"
                 "\xb4\xed\xce\xf3%d",
                 QX::os::lastSocketError());
        abandon(fd);
        return false;
    }
    if (QX::os::pendingError(fd) == 0) {
        logAlert("\xbf\xcd\xbb\xa7\xb6\xcb\xc1\xac\xbd\xd3\xb3\xc9\xb9\xa6"); // 客户端连接成功
        return publish(fd, attempt);
    }
    // 客户端异步等待连接失败%d; the thread's last socket error, not the pending one
    logDebug("\xbf\xcd\xbb\xa7\xb6\xcb\xd2\xec\xb2\xbd\xb5\xc8\xb4\xfd\xc1\xac\xbd\xd3\xca\xa7"
             "\xb0\xdc%d",
             QX::os::lastSocketError());
    abandon(fd);
    return false;
}

bool ClientSocket::publish(int fd, uint64_t attempt)
{
    QX::MutexLock use(m_fdMutex);
    if (m_connectingFd == fd)
        m_connectingFd = -1;
    if (cancelled(attempt)) {
        QX::os::closeSocket(fd);
        return false;
    }
    m_fd.store(fd);
    return true;
}

void ClientSocket::abandon(int fd)
{
    QX::MutexLock use(m_fdMutex);
    if (m_connectingFd == fd)
        m_connectingFd = -1;
    QX::os::closeSocket(fd);
}

bool ClientSocket::recvToQueue()
{
    return recvToQueue(m_epoch.load());
}

bool ClientSocket::recvToQueue(uint64_t epoch)
{
    RingQueue& q = *m_recvQueue;
    int n = 0;
    int error = 0;
    m_lastReceived = 0;
    {
        // The room is read inside the transaction: the positions belong to
        // whoever holds the queue. The bytes go straight into the ring.
        RingQueueTransaction t(q);
        QX::MutexLock use(m_fdMutex);
        if (m_epoch.load() != epoch)
            return true; // that connection is gone; the next one is not ours to read
        if (m_recvEpoch.load() != epoch) {
            // Bytes of an earlier connection that its connect could not
            // empty away: they go before this connection's first arrive.
            q.reset();
            m_recvEpoch.store(epoch);
        }
        const RingQueue::Pieces room = q.room(kStepBytes);
        m_receiveFilled = room.firstLen == 0;
        if (room.firstLen == 0)
            return true; // full: the decoders must make room first
        n = QX::os::recvSome2(m_fd.load(), room.first, room.firstLen, room.second, room.secondLen);
        if (n < 0)
            error = QX::os::lastSocketError();
        if (n > 0) {
            q.wrote(n); // fits: n is at most the room
            m_lastReceived = n;
            m_receiveFilled = q.freeBytes() == 0;
        }
        t.commitIf(true);
    }
    if (n == 0 || (n < 0 && !isRetryable(error))) {
        close(epoch); // the peer closed the connection, or a hard error
        return false;
    }
    return true;
}

bool ClientSocket::receiveQueueFull() const
{
    RingQueueTransaction t(*m_recvQueue);
    t.commitIf(true);
    return m_recvQueue->freeBytes() == 0;
}

bool ClientSocket::sendFromQueue()
{
    return sendFromQueue(m_epoch.load());
}

bool ClientSocket::sendFromQueue(uint64_t epoch)
{
    RingQueue& q = *m_sendQueue;
    int len = 0;
    int n = 0;
    int error = 0;
    m_lastSent = 0;
    m_sendBlocked = false;
    m_lastSendAwaitsReply = false;
    {
        // Encoders on other threads write meanwhile; the amount is read
        // inside the transaction. The bytes leave straight from the ring, and
        // only those that went out are consumed: the rest stays first.
        RingQueueTransaction t(q);
        const RingQueue::Pieces stored = q.stored(kStepBytes);
        len = stored.firstLen + stored.secondLen;
        if (len <= 0) {
            m_sendPending.store(false); // under the queue's lock: a commit after it sets it again
            return true;
        }
        {
            QX::MutexLock use(m_fdMutex);
            if (m_epoch.load() != epoch)
                return true; // the bytes stay for their own connection
            n = QX::os::sendSome2(m_fd.load(), stored.first, stored.firstLen, stored.second, stored.secondLen);
            if (n < 0)
                error = QX::os::lastSocketError();
        }
        if (n > 0) {
            q.took(n);
            // A request sent in part still awaits its reply when the rest goes.
            m_lastSendAwaitsReply = m_replyAwaited;
            m_replyAwaited = m_replyAwaited && n < len;
        }
        t.commitIf(true);
    }
    m_lastSent = n > 0 ? n : 0;
    m_sendBlocked = n < len && (n > 0 || isRetryable(error));
    if (n > 0 || isRetryable(error))
        return true;
    close(epoch);
    return false;
}

int ClientSocket::close()
{
    return closeIf(true, 0);
}

int ClientSocket::close(uint64_t epoch)
{
    return closeIf(false, epoch);
}

int ClientSocket::closeIf(bool anyEpoch, uint64_t epoch)
{
    int result = -1;
    bool ended = false;
    {
        QX::MutexLock use(m_fdMutex);
        if (!anyEpoch && m_epoch.load() != epoch)
            return -1;
        const int fd = m_fd.exchange(-1);
        if (fd > 0) {
            result = release(fd);
            ended = true;
        } else if (m_connectingFd > 0) {
            // The attempt closes its own descriptor once it sees this.
            result = 0;
            ended = true;
        }
        if (ended)
            ++m_epoch;
    }
    if (ended)
        wakePoll();
    return result;
}

int ClientSocket::release(int fd)
{
    if (fd != m_waitedFd)
        return QX::os::closeSocket(fd);
    m_retiredFd = fd; // the wake that follows ends the wait soon
    return 0;
}

int ClientSocket::beginWait()
{
    QX::MutexLock use(m_fdMutex);
    m_waitedFd = m_fd.load();
    return m_waitedFd;
}

void ClientSocket::endWait()
{
    int retired = -1;
    {
        QX::MutexLock use(m_fdMutex);
        m_waitedFd = -1;
        std::swap(retired, m_retiredFd);
    }
    // Nobody else ever sees a retired number, so it is closed unlocked.
    if (retired > 0)
        QX::os::closeSocket(retired);
}

bool ClientSocket::isRetryable(int socketError)
{
    return socketError == QX::os::kWouldBlock || socketError == QX::os::kNoBuffers;
}

bool ClientSocket::wouldBlock()
{
    return isRetryable(QX::os::lastSocketError());
}

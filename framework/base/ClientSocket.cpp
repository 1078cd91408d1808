#include "ClientSocket.h"

#include "Logger.h"
#include "framework/Platform/Socket.h"

#include <algorithm>
#include <string>

namespace {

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
}

ClientSocket::~ClientSocket()
{
    m_fd.store(-1);
    waitIdle(*m_recvQueue);
    waitIdle(*m_sendQueue);
}

bool ClientSocket::connect(const char* host, uint16_t port)
{
    if (isValid()) {
        logError("dis before conn");
        close();
    }
    empty(*m_sendQueue);
    empty(*m_recvQueue);

    std::string dotted;
    if (!QX::os::resolveIPv4(host, dotted)) {
        logError("Host error");
        return false;
    }
    if (dotted.empty())
        dotted = "127.0.0.1";
    return connectTo(dotted.c_str(), port);
}

bool ClientSocket::connectTo(const char* dotted, uint16_t port)
{
    const int fd = QX::os::tcpSocket();
    m_fd.store(fd);
    if (fd < 0) {
        logError("m_fd error code=%d", QX::os::lastSocketError());
        return false;
    }
    QX::os::setNonBlocking(fd);
    if (QX::os::connectIPv4(fd, dotted, port) >= 0)
        return true;

    const int connectError = QX::os::lastSocketError();
    // 客户端异步初始化连接失败=%d
    logError("\xbf\xcd\xbb\xa7\xb6\xcb\xd2\xec\xb2\xbd\xb3\xf5\xca\xbc\xbb\xaf\xc1\xac\xbd\xd3"
             "\xca\xa7\xb0\xdc=%d",
             connectError);
    if (connectError != QX::os::kWouldBlock && connectError != QX::os::kInProgress) {
        // Failed at once (refused, unreachable): nothing is pending to wait for.
        close();
        return false;
    }

    if (QX::os::waitWritable(fd, kConnectTimeoutMs) <= 0) {
        // 客户端监select超时或者错误%d
        logError("\xbf\xcd\xbb\xa7\xb6\xcb\xbc\xe0" "select" "\xb3\xac\xca\xb1\xbb\xf2\xd5\xdf"
                 "\xb4\xed\xce\xf3%d",
                 QX::os::lastSocketError());
        close();
        return false;
    }
    if (QX::os::pendingError(fd) == 0) {
        logAlert("\xbf\xcd\xbb\xa7\xb6\xcb\xc1\xac\xbd\xd3\xb3\xc9\xb9\xa6");  // 客户端连接成功
        return true;
    }
    // 客户端异步等待连接失败%d; the thread's last socket error, not the pending one
    logDebug("\xbf\xcd\xbb\xa7\xb6\xcb\xd2\xec\xb2\xbd\xb5\xc8\xb4\xfd\xc1\xac\xbd\xd3\xca\xa7"
             "\xb0\xdc%d",
             QX::os::lastSocketError());
    close();
    return false;
}

bool ClientSocket::recvToQueue()
{
    RingQueue& q = *m_recvQueue;
    char buffer[kStepBytes];
    int n = 0;
    int error = 0;
    {
        // The room is read inside the transaction: the positions belong to
        // whoever holds the queue.
        RingQueueTransaction t(q);
        const int len = std::min(q.freeBytes(), kStepBytes);
        if (len <= 0)
            return true;  // full: the decoders must make room first
        {
            QX::MutexLock use(m_fdMutex);
            n = QX::os::recvSome(m_fd.load(), buffer, len);
            if (n < 0)
                error = QX::os::lastSocketError();
        }
        if (n > 0)
            q.write(buffer, n);  // fits: n is at most the free space
        t.commitIf(true);
    }
    if (n == 0 || (n < 0 && !isRetryable(error))) {
        close();  // the peer closed the connection, or a hard error
        return false;
    }
    return true;
}

bool ClientSocket::sendFromQueue()
{
    RingQueue& q = *m_sendQueue;
    char buffer[kStepBytes];
    int len = 0;
    int n = 0;
    int error = 0;
    {
        // Encoders on other threads write meanwhile; the amount is read
        // inside the transaction.
        RingQueueTransaction t(q);
        len = std::min(q.usedBytes(), kStepBytes);
        if (len <= 0)
            return true;
        q.read(buffer, len);
        {
            QX::MutexLock use(m_fdMutex);
            n = QX::os::sendSome(m_fd.load(), buffer, len);
            if (n < 0)
                error = QX::os::lastSocketError();
        }
        // A partial send puts all len bytes back; the n that went out are
        // taken again below, so the rest stays first in the queue.
        t.commitIf(n >= len);
    }
    if (n > 0 && n < len) {
        RingQueueTransaction t(q);
        q.read(buffer, n);
        t.commitIf(true);
    }
    if (n > 0 || isRetryable(error))
        return true;
    close();
    return false;
}

int ClientSocket::close()
{
    QX::MutexLock use(m_fdMutex);
    const int fd = m_fd.exchange(-1);
    if (fd <= 0)
        return -1;
    return QX::os::closeSocket(fd);
}

bool ClientSocket::isRetryable(int socketError)
{
    return socketError == QX::os::kWouldBlock || socketError == QX::os::kNoBuffers;
}

bool ClientSocket::wouldBlock()
{
    return isRetryable(QX::os::lastSocketError());
}

#include "sim/SimSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace sim {

namespace {

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sa;
}

// Pieces the tests cut must leave at once, not be merged by Nagle.
void setNoDelay(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// True also when poll reports an error or hang-up on fd, so the accept or recv that follows is
// what finds out. A timeout and a failed poll both give false.
bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

} // namespace

int listenLoopback(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return kNoSocket;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in sa = loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return kNoSocket;
    }
    return fd;
}

uint16_t localPort(int fd)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    // The kernel stores the port in network byte order.
    return ntohs(sa.sin_port);
}

int acceptConnection(int listenFd, int timeoutMs)
{
    if (!waitFor(listenFd, POLLIN, timeoutMs))
        return kNoSocket;
    const int fd = ::accept(listenFd, nullptr, nullptr);
    if (fd < 0)
        return kNoSocket;
    setNoDelay(fd);
    return fd;
}

int connectLoopback(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return kNoSocket;
    const sockaddr_in sa = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return kNoSocket;
    }
    setNoDelay(fd);
    return fd;
}

int recvSome(int fd, char* buf, int len, int timeoutMs)
{
    if (!waitFor(fd, POLLIN, timeoutMs))
        return kRecvTimeout;
    ssize_t n;
    do {
        n = ::recv(fd, buf, static_cast<size_t>(len), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // Nothing to read after all counts as a quiet wait, so the caller just polls again.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return kRecvTimeout;
        std::fprintf(stderr, "sim: recv failed, errno %d\n", errno);
        return kRecvError;
    }
    // Zero means the peer closed its side and equals kRecvClosed.
    return static_cast<int>(n);
}

bool sendAll(int fd, const char* data, size_t len)
{
    while (len > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would by default end the process. One send may take only part of the data, hence
        // the loop.
        const ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

void limitUnsent(int fd, int bytes)
{
    ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, sizeof bytes);
}

void shutdownSocket(int fd)
{
    // Lets callers pass the fd of a session that is already closed.
    if (fd != kNoSocket)
        ::shutdown(fd, SHUT_RDWR);
}

void closeSocket(int fd)
{
    if (fd != kNoSocket)
        ::close(fd);
}

} // namespace sim

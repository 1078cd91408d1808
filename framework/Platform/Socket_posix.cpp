/*
 * Carries out the IPv4 socket calls on POSIX sockets and reports failures in Winsock numbers. A
 * failure is normally recorded by fail(), which translates errno into the thread-local value that
 * lastSocketError() returns; a success does not reset it, so it means something only right after a
 * failed call. Descriptors from tcpSocket() and acceptOne() pass through keepOffZero() before a
 * caller sees them. Transfers and accepts are repeated after EINTR, while waitReadable() and
 * waitReady() report an interruption as nothing ready.
 */
#include "Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace QX {
namespace os {

namespace {

// Only the calls of this file set it, as only socket calls set
// WSAGetLastError: logging or file I/O in between cannot change the number a
// caller reports.
thread_local int t_lastError = 0;

// A number without an entry passes through unchanged, so callers can also meet a plain errno
// value. EAGAIN has a label of its own only where it differs from EWOULDBLOCK, since duplicate
// case labels do not compile.
int toWinsock(int e)
{
    switch (e) {
    case 0: return 0;
    case EWOULDBLOCK:
#if EAGAIN != EWOULDBLOCK
    case EAGAIN:
#endif
    case EINPROGRESS: // Winsock reports a pending non-blocking connect so
        return kWouldBlock;
    case EALREADY: return kAlreadyPending;
    case EINTR: return kInterrupted;
    case EBADF:
    case ENOTSOCK: return kNotSocket;
    case EINVAL: return kInvalidArgument;
    case EMFILE: return 10024;        // WSAEMFILE
    case EACCES: return 10013;        // WSAEACCES
    case EMSGSIZE: return 10040;      // WSAEMSGSIZE
    case EAFNOSUPPORT: return 10047;  // WSAEAFNOSUPPORT
    case EADDRINUSE: return 10048;    // WSAEADDRINUSE
    case EADDRNOTAVAIL: return 10049; // WSAEADDRNOTAVAIL
    case ENETDOWN: return 10050;      // WSAENETDOWN
    case ENETUNREACH: return 10051;   // WSAENETUNREACH
    case ECONNABORTED: return kConnAborted;
    case ECONNRESET: return kConnReset;
    case ENOBUFS: return kNoBuffers;
    case EISCONN: return 10056; // WSAEISCONN
    case ENOTCONN: return kNotConnected;
    case EPIPE:
    case ESHUTDOWN: return kShutdown;
    case ETIMEDOUT: return kTimedOut;
    case ECONNREFUSED: return kConnRefused;
    case EHOSTDOWN: return 10064;    // WSAEHOSTDOWN
    case EHOSTUNREACH: return 10065; // WSAEHOSTUNREACH
    default: return e;
    }
}

// Call it before anything else can change errno. The constant -1 lets callers record and return a
// failure in one expression.
int fail()
{
    t_lastError = toWinsock(errno);
    return -1;
}

// Descriptor 0 reads as "no socket" to the callers; move it out of the way.
int keepOffZero(int fd)
{
    if (fd != 0)
        return fd;
    // Takes the lowest free number from 1 up and sets close-on-exec, which a plain dup would leave
    // off. Descriptor 0 is closed afterwards even if this fails, so it does not leak.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
    // close() may overwrite errno, and the caller's fail() needs the value fcntl left when moved
    // is -1.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
}

// addr is expected in network byte order already, port in host order.
sockaddr_in ipv4Address(in_addr_t addr, uint16_t port)
{
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addr;
    return sa;
}

bool firstIPv4(const char* host, std::string& dotted)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    // Restricting the lookup to AF_INET is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
        // getaddrinfo reports through its return value rather than errno, so fail() would record
        // an unrelated number.
        t_lastError = kHostNotFound;
        return false;
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* sa = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    dotted = text;
    return true;
}

} // namespace

void socketStartup()
{
}

bool resolveIPv4(const char* host, std::string& dotted)
{
    if (host != nullptr && *host != '\0')
        return firstIPv4(host, dotted);
    // This computer, as the Windows lookup of an empty name gives it.
    char name[256] = {};
    // The last byte is held back so that name stays terminated even if it is cut short. When
    // either step fails, control falls through to loopback, so an empty host always resolves,
    // though kHostNotFound may remain as the last error.
    if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' && firstIPv4(name, dotted))
        return true;
    dotted = "127.0.0.1";
    return true;
}

int tcpSocket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail();
    const int kept = keepOffZero(fd);
    if (kept < 0)
        return fail();
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ::setsockopt(kept, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    return kept;
}

void setNonBlocking(int fd)
{
    // The current flags are read first so that setting O_NONBLOCK keeps the others.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        fail();
}

void setNoDelay(int fd)
{
    const int on = 1;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) < 0)
        fail();
}

void setSendBuffer(int fd, int bytes)
{
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) < 0)
        fail();
}

void setRecvBuffer(int fd, int bytes)
{
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) < 0)
        fail();
}

int connectIPv4(int fd, const char* dotted, uint16_t port)
{
    const sockaddr_in sa = ipv4Address(::inet_addr(dotted), port);
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } while (r < 0 && errno == EINTR);
    // A non-blocking connect still under way also returns -1, with EINPROGRESS recorded as
    // kWouldBlock; waitWritable() and then pendingError() give its outcome.
    return r < 0 ? fail() : 0;
}

int waitWritable(int fd, uint32_t ms)
{
    pollfd p = {fd, POLLOUT, 0};
    // poll takes a signed int and reads a negative one as no limit, so UINT32_MAX is capped to
    // INT_MAX, nearly 25 days.
    const int timeout = ms > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
    // An interrupted wait is not resumed: it returns -1 with kInterrupted.
    const int r = ::poll(&p, 1, timeout);
    return r < 0 ? fail() : r;
}

int pendingError(int fd)
{
    int error = -1;
    socklen_t len = sizeof error;
    // Reading SO_ERROR also clears it, so a second call does not see the same error again.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0) {
        fail();
        return -1;
    }
    return toWinsock(error);
}

int recvSome(int fd, char* buf, int len)
{
    ssize_t n;
    do {
        // With len above 0, a result of 0 means that the peer has ended its sending side, not that
        // an error occurred.
        n = ::recv(fd, buf, static_cast<size_t>(len), 0);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? fail() : static_cast<int>(n);
}

int sendSome(int fd, const char* buf, int len)
{
    ssize_t n;
    do {
        n = ::send(fd, buf, static_cast<size_t>(len), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? fail() : static_cast<int>(n);
}

int recvSome2(int fd, char* first, int firstLen, char* second, int secondLen)
{
    iovec pieces[2] = {{first, static_cast<size_t>(firstLen)}, {second, static_cast<size_t>(secondLen)}};
    msghdr message{};
    message.msg_iov = pieces;
    // An empty second piece is left out. The first is filled before the second is touched: with
    // pieces of 100 and 50 bytes, a return of 120 means 100 bytes in first and 20 in second.
    message.msg_iovlen = secondLen > 0 ? 2 : 1;
    ssize_t n;
    do {
        n = ::recvmsg(fd, &message, 0);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? fail() : static_cast<int>(n);
}

int sendSome2(int fd, const char* first, int firstLen, const char* second, int secondLen)
{
    iovec pieces[2] = {{const_cast<char*>(first), static_cast<size_t>(firstLen)},
                       {const_cast<char*>(second), static_cast<size_t>(secondLen)}};
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = secondLen > 0 ? 2 : 1;
    ssize_t n;
    do {
        // sendmsg rather than writev, because writev takes no flags and could raise SIGPIPE.
        n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? fail() : static_cast<int>(n);
}

int shutdownSocket(int fd)
{
    return ::shutdown(fd, SHUT_RDWR) < 0 ? fail() : 0;
}

int closeSocket(int fd)
{
    // No retry on EINTR: on Linux the descriptor is gone either way.
    return ::close(fd) < 0 ? fail() : 0;
}

int lastSocketError()
{
    return t_lastError;
}

int bindAny(int fd, uint16_t port)
{
    const sockaddr_in sa = ipv4Address(htonl(INADDR_ANY), port);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) < 0 ? fail() : 0;
}

int bindLoopback(int fd, uint16_t port)
{
    const sockaddr_in sa = ipv4Address(htonl(INADDR_LOOPBACK), port);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) < 0 ? fail() : 0;
}

int listenOn(int fd, int backlog)
{
    return ::listen(fd, backlog) < 0 ? fail() : 0;
}

int acceptOne(int fd, void* ipv4Addr16, int* addrLen)
{
    sockaddr_in peer;
    socklen_t len = sizeof peer;
    int s;
    do {
        // Close-on-exec is set together with the accept, leaving no gap in which a fork and exec
        // on another thread could inherit the descriptor. On Linux the new socket does not inherit
        // O_NONBLOCK from fd.
        s = ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    } while (s < 0 && errno == EINTR);
    if (s < 0)
        return fail();
    s = keepOffZero(s);
    if (s < 0)
        return fail();
    // The caller's buffer must hold the full 16 bytes; addrLen is only written, never read as a
    // capacity.
    if (ipv4Addr16 != nullptr)
        std::memcpy(ipv4Addr16, &peer, sizeof peer);
    if (addrLen != nullptr)
        *addrLen = static_cast<int>(sizeof peer);
    return s;
}

uint16_t localPort(int fd)
{
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) < 0) {
        fail();
        return 0;
    }
    return ntohs(sa.sin_port);
}

int waitReadable(const int* fds, int count, int micros)
{
    pollfd set[kMaxWaitSockets];
    // Descriptors past the limit are ignored, and a negative count is treated as an empty set.
    const int n = count < kMaxWaitSockets ? (count < 0 ? 0 : count) : kMaxWaitSockets;
    for (int i = 0; i < n; ++i)
        set[i] = pollfd{fds[i], POLLIN, 0};
    // ppoll keeps the nanoseconds: a 1 us wait stays 1 us (poll would round
    // it to 0 ms, a busy spin).
    const timespec ts = {micros / 1000000, static_cast<long>(micros % 1000000) * 1000};
    // For example, 1500000 micros is passed as 1 s and 500000000 ns.
    const int r = ::ppoll(set, static_cast<nfds_t>(n), &ts, nullptr);
    if (r < 0) {
        if (errno == EINTR)
            return 0;
        return fail();
    }
    return r;
}

namespace {

void markAll(bool* ready, int count, bool value)
{
    for (int i = 0; ready != nullptr && i < count; ++i)
        ready[i] = value;
}

} // namespace

int waitReady(const int* readFds, int readCount, const int* writeFds, int writeCount, long long micros, bool* readReady,
              bool* writeReady)
{
    // The write entries follow the read entries directly, starting at index reads: with 3 read and
    // 2 write descriptors, 0 to 2 are reads and 3 to 4 are writes.
    pollfd set[2 * kMaxReadySockets];
    const int reads = readCount < kMaxReadySockets ? (readCount < 0 ? 0 : readCount) : kMaxReadySockets;
    const int writes = writeCount < kMaxReadySockets ? (writeCount < 0 ? 0 : writeCount) : kMaxReadySockets;
    nfds_t n = 0;
    // A negative descriptor is skipped by ppoll and comes back with no events.
    for (int i = 0; i < reads; ++i)
        set[n++] = pollfd{readFds[i] > 0 ? readFds[i] : -1, POLLIN, 0};
    for (int i = 0; i < writes; ++i)
        set[n++] = pollfd{writeFds[i] > 0 ? writeFds[i] : -1, POLLOUT, 0};
    const timespec ts = {static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
    // A negative micros leaves unusable values in ts, but the null pointer passed instead means no
    // time limit.
    const int r = ::ppoll(set, n, micros < 0 ? nullptr : &ts, nullptr);
    if (r < 0 && errno != EINTR) {
        // The full counts are used, so descriptors past the watched limit read ready as well.
        markAll(readReady, readCount, true);
        markAll(writeReady, writeCount, true);
        return fail();
    }
    // POLLERR, POLLHUP and POLLNVAL come whether asked for or not: the step
    // that follows meets the error and closes.
    markAll(readReady, readCount, false);
    markAll(writeReady, writeCount, false);
    if (r <= 0)
        return 0; // timed out, or interrupted: nothing is ready
    for (int i = 0; readReady != nullptr && i < reads; ++i)
        readReady[i] = set[i].revents != 0;
    for (int i = 0; writeReady != nullptr && i < writes; ++i)
        writeReady[i] = set[reads + i].revents != 0;
    // Counts entries, so a descriptor that is ready in both sets counts twice.
    return r;
}

} // namespace os
} // namespace QX

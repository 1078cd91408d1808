#include "sim/SimSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>

namespace sim {

namespace {

void startup()
{
    // A static local is initialised once even when several threads arrive together, so WSAStartup
    // runs a single time. If it fails, the socket call that follows fails too and the caller gets
    // kNoSocket.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    static_cast<void>(started);
}

SOCKET asSocket(int fd)
{
    return static_cast<SOCKET>(fd);
}

// Relies on socket handles fitting into an int, which holds for Windows handles even in 64-bit
// processes.
int asInt(SOCKET s)
{
    return s == INVALID_SOCKET ? kNoSocket : static_cast<int>(s);
}

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sa;
}

// Pieces the tests cut must leave at once, not be merged by Nagle.
void setNoDelay(SOCKET s)
{
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

bool waitReadable(SOCKET s, int timeoutMs)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Splits milliseconds into seconds and microseconds: 1250 becomes 1 and 250000, 50 becomes 0
    // and 50000. Winsock ignores the first argument of select, and a select error gives false just
    // like a timeout.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return ::select(0, &set, nullptr, nullptr, &tv) > 0;
}

} // namespace

// SO_REUSEADDR is not set here, unlike in the posix source: on Windows it would let a second
// socket bind a port that is still in use.
int listenLoopback(uint16_t port)
{
    startup();
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    const sockaddr_in sa = loopback(port);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(s, 64) != 0) {
        ::closesocket(s);
        return kNoSocket;
    }
    return asInt(s);
}

uint16_t localPort(int fd)
{
    sockaddr_in sa{};
    int len = sizeof sa;
    if (::getsockname(asSocket(fd), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

int acceptConnection(int listenFd, int timeoutMs)
{
    if (!waitReadable(asSocket(listenFd), timeoutMs))
        return kNoSocket;
    const SOCKET s = ::accept(asSocket(listenFd), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    setNoDelay(s);
    return asInt(s);
}

int connectLoopback(uint16_t port)
{
    startup();
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    const sockaddr_in sa = loopback(port);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        ::closesocket(s);
        return kNoSocket;
    }
    setNoDelay(s);
    return asInt(s);
}

int recvSome(int fd, char* buf, int len, int timeoutMs)
{
    if (!waitReadable(asSocket(fd), timeoutMs))
        return kRecvTimeout;
    const int n = ::recv(asSocket(fd), buf, len, 0);
    if (n == SOCKET_ERROR) {
        // Readiness that turns out not to be (seen under wine) is a quiet
        // poll, not the end of the connection.
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK || error == WSAEINTR)
            return kRecvTimeout;
        std::fprintf(stderr, "sim: recv failed, error %d\n", error);
        return kRecvError;
    }
    // Zero is an orderly close by the peer and equals kRecvClosed.
    return n;
}

bool sendAll(int fd, const char* data, size_t len)
{
    while (len > 0) {
        // Winsock's send takes an int length, so a size_t is cut into chunks of at most 268435456
        // bytes. 600000000 bytes go as two full chunks and one of 63129088, if each send takes its
        // whole chunk.
        const int chunk = len > 0x10000000 ? 0x10000000 : static_cast<int>(len);
        const int n = ::send(asSocket(fd), data, chunk, 0);
        if (n <= 0)
            return false;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

void limitUnsent(int, int)
{
}

void shutdownSocket(int fd)
{
    // A descriptor already reset to kNoSocket is ignored.
    if (fd != kNoSocket)
        ::shutdown(asSocket(fd), SD_BOTH);
}

void closeSocket(int fd)
{
    if (fd != kNoSocket)
        ::closesocket(asSocket(fd));
}

} // namespace sim

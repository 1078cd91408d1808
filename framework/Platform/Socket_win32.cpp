/*
 * Puts Winsock behind plain int descriptors, so callers handle neither SOCKET nor its error
 * constants. A call turns its int back into a SOCKET, runs one Winsock function and reports
 * failure as -1, leaving the reason in the thread's last error for lastSocketError(). Winsock is
 * started on demand by tcpSocket() and resolveIPv4(); the other calls take a descriptor and rely
 * on that having happened. The waits are built on select(), whose sets are filled afresh for each
 * call because it overwrites them.
 */
#include "Socket.h"

// The poll pass watches up to 64 connections and its wake-up socket in one
// select(); Winsock's sets hold 64 unless told otherwise before its header.
#define FD_SETSIZE 256
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>

namespace QX {
namespace os {

namespace {

// Socket handles of this process fit an int; INVALID_SOCKET becomes -1.
int toInt(SOCKET s)
{
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
SOCKET toSocket(int fd)
{
    // Going through unsigned int keeps a 64-bit SOCKET from being sign-extended: a handle
    // 0x80000004, negative as an int, comes back as the same value.
    return static_cast<SOCKET>(static_cast<unsigned int>(fd));
}

// addr is already in network byte order, while port is in host order and is swapped here.
sockaddr_in ipv4Address(unsigned long addr, uint16_t port)
{
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addr;
    return sa;
}

// Splits a span into whole seconds and the rest: 2500000 gives 2 s and 500000 us.
timeval microseconds(long long micros)
{
    timeval tv;
    tv.tv_sec = static_cast<long>(micros / 1000000);
    tv.tv_usec = static_cast<long>(micros % 1000000);
    return tv;
}

int result(int r)
{
    return r == SOCKET_ERROR ? -1 : r;
}

} // namespace

void socketStartup()
{
    // A static local is initialised once even when threads race here; the later ones wait until
    // WSAStartup has returned.
    static const bool started = [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data); // the result is ignored, as everywhere
        return true;
    }();
    (void)started;
}

bool resolveIPv4(const char* host, std::string& dotted)
{
    socketStartup();
    const bool thisComputer = host == nullptr || *host == '\0';
    // gethostbyname and inet_ntoa keep their results per thread in Winsock.
    const hostent* he = gethostbyname(thisComputer ? "" : host);
    if (he == nullptr || he->h_addr_list == nullptr || he->h_addr_list[0] == nullptr) {
        if (!thisComputer)
            return false;
        dotted = "127.0.0.1";
        return true;
    }
    in_addr addr;
    std::memcpy(&addr, he->h_addr_list[0], sizeof addr);
    const char* text = inet_ntoa(addr);
    dotted = text != nullptr ? text : "";
    return true;
}

int tcpSocket()
{
    socketStartup();
    return toInt(socket(AF_INET, SOCK_STREAM, 0));
}

void setNonBlocking(int fd)
{
    u_long mode = 1;
    ioctlsocket(toSocket(fd), FIONBIO, &mode);
}

void setNoDelay(int fd)
{
    const BOOL on = TRUE;
    setsockopt(toSocket(fd), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

void setSendBuffer(int fd, int bytes)
{
    setsockopt(toSocket(fd), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

void setRecvBuffer(int fd, int bytes)
{
    setsockopt(toSocket(fd), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

// On a non-blocking socket -1 is also the normal start of a connect: lastSocketError() tells one
// in progress from a refusal, then waitWritable() and pendingError() give the outcome.
int connectIPv4(int fd, const char* dotted, uint16_t port)
{
    const sockaddr_in sa = ipv4Address(inet_addr(dotted), port);
    return result(connect(toSocket(fd), reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
}

// Returns 0 on timeout and -1 when select fails. A positive result means only that the connect has
// ended, well or badly, so pendingError() must decide.
int waitWritable(int fd, uint32_t ms)
{
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(toSocket(fd), &writable);
    // Winsock reports a failed connect in the exception set only; watching it
    // too ends the wait at the failure, as poll() does on POSIX.
    FD_SET(toSocket(fd), &failed);
    // Widened before multiplying: 5000000 ms is 5000000000 us, more than 32 bits hold.
    timeval tv = microseconds(static_cast<long long>(ms) * 1000);
    return result(select(0, nullptr, &writable, &failed, &tv));
}

int pendingError(int fd)
{
    int error = -1;
    int len = sizeof error;
    if (getsockopt(toSocket(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0)
        return -1;
    return error;
}

// 0 means the peer closed its side; -1 may just mean that nothing has arrived yet.
int recvSome(int fd, char* buf, int len)
{
    return result(recv(toSocket(fd), buf, len, 0));
}

int sendSome(int fd, const char* buf, int len)
{
    return result(send(toSocket(fd), buf, len, 0));
}

// One call fills first completely before it touches second, which suits free room that wraps round
// a ring. With lengths 100 and 50, 120 received bytes put 100 in first and 20 in second.
int recvSome2(int fd, char* first, int firstLen, char* second, int secondLen)
{
    WSABUF pieces[2] = {{static_cast<ULONG>(firstLen), first}, {static_cast<ULONG>(secondLen), second}};
    DWORD received = 0;
    // WSARecv reads flags as well as writing it, so it must start at zero.
    DWORD flags = 0;
    if (WSARecv(toSocket(fd), pieces, secondLen > 0 ? 2 : 1, &received, &flags, nullptr, nullptr) != 0)
        return -1;
    return static_cast<int>(received);
}

int sendSome2(int fd, const char* first, int firstLen, const char* second, int secondLen)
{
    WSABUF pieces[2] = {{static_cast<ULONG>(firstLen), const_cast<char*>(first)},
                        {static_cast<ULONG>(secondLen), const_cast<char*>(second)}};
    DWORD sent = 0;
    if (WSASend(toSocket(fd), pieces, secondLen > 0 ? 2 : 1, &sent, 0, nullptr, nullptr) != 0)
        return -1;
    // May be less than both lengths together on a non-blocking socket; the caller keeps the rest.
    return static_cast<int>(sent);
}

int shutdownSocket(int fd)
{
    return result(shutdown(toSocket(fd), SD_BOTH));
}

int closeSocket(int fd)
{
    return result(closesocket(toSocket(fd)));
}

// Read it straight after the failed call, since another Winsock call on this thread may replace
// the code.
int lastSocketError()
{
    return WSAGetLastError();
}

int bindAny(int fd, uint16_t port)
{
    const sockaddr_in sa = ipv4Address(htonl(INADDR_ANY), port);
    return result(bind(toSocket(fd), reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
}

// Port 0 lets the system choose a free port, which localPort() then reads back.
int bindLoopback(int fd, uint16_t port)
{
    const sockaddr_in sa = ipv4Address(htonl(INADDR_LOOPBACK), port);
    return result(bind(toSocket(fd), reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
}

int listenOn(int fd, int backlog)
{
    return result(listen(toSocket(fd), backlog));
}

// ipv4Addr16 must have room for a whole sockaddr_in, 16 bytes. addrLen is only written, and both
// stay untouched on failure.
int acceptOne(int fd, void* ipv4Addr16, int* addrLen)
{
    sockaddr_in peer;
    int len = sizeof peer;
    const int s = toInt(accept(toSocket(fd), reinterpret_cast<sockaddr*>(&peer), &len));
    if (s < 0)
        return -1;
    if (ipv4Addr16 != nullptr)
        std::memcpy(ipv4Addr16, &peer, sizeof peer);
    if (addrLen != nullptr)
        *addrLen = len;
    return s;
}

uint16_t localPort(int fd)
{
    sockaddr_in sa;
    int len = sizeof sa;
    if (getsockname(toSocket(fd), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

// Tells how many sockets are ready, not which; entries past kMaxWaitSockets are not watched.
int waitReadable(const int* fds, int count, int micros)
{
    fd_set readable;
    FD_ZERO(&readable);
    for (int i = 0; i < count && i < kMaxWaitSockets; ++i)
        FD_SET(toSocket(fds[i]), &readable);
    timeval tv = microseconds(micros);
    return result(select(0, &readable, nullptr, nullptr, &tv));
}

namespace {

void markAll(bool* ready, int count, bool value)
{
    for (int i = 0; ready != nullptr && i < count; ++i)
        ready[i] = value;
}

} // namespace

// Negative micros waits without limit and 0 only polls. The result counts set entries, so a socket
// ready for both reading and writing counts twice.
int waitReady(const int* readFds, int readCount, const int* writeFds, int writeCount, long long micros, bool* readReady,
              bool* writeReady)
{
    fd_set readable;
    fd_set writable;
    fd_set failed; // a failed connect shows here only
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    const int reads = readCount < kMaxReadySockets ? (readCount < 0 ? 0 : readCount) : kMaxReadySockets;
    const int writes = writeCount < kMaxReadySockets ? (writeCount < 0 ? 0 : writeCount) : kMaxReadySockets;
    // A closed socket's -1 in a set would fail the whole select (WSAENOTSOCK).
    int watched = 0;
    for (int i = 0; i < reads; ++i) {
        if (readFds[i] > 0) {
            FD_SET(toSocket(readFds[i]), &readable);
            ++watched;
        }
    }
    for (int i = 0; i < writes; ++i) {
        if (writeFds[i] > 0) {
            FD_SET(toSocket(writeFds[i]), &writable);
            FD_SET(toSocket(writeFds[i]), &failed);
            ++watched;
        }
    }
    markAll(readReady, readCount, false);
    markAll(writeReady, writeCount, false);
    // Sleep takes milliseconds, so the span is rounded up: 1500 us sleeps 2 ms. An unlimited wait
    // returns at once here, as nothing could end it.
    if (watched == 0) {
        // Winsock refuses a select over no socket at all.
        if (micros > 0)
            Sleep(static_cast<DWORD>((micros + 999) / 1000));
        return 0;
    }
    timeval tv = microseconds(micros < 0 ? 0 : micros);
    const int r = result(select(0, &readable, &writable, &failed, micros < 0 ? nullptr : &tv));
    // select does not say which socket failed, so every entry is marked ready and the caller's
    // next step on each one meets the error itself.
    if (r < 0) {
        markAll(readReady, readCount, true);
        markAll(writeReady, writeCount, true);
        return -1;
    }
    if (r == 0)
        return 0;
    // select leaves in each set only what is ready; a reset or closed
    // connection shows as readable, a failed one in the failed set.
    for (int i = 0; readReady != nullptr && i < reads; ++i)
        readReady[i] = readFds[i] > 0 && FD_ISSET(toSocket(readFds[i]), &readable);
    for (int i = 0; writeReady != nullptr && i < writes; ++i) {
        const SOCKET s = toSocket(writeFds[i]);
        writeReady[i] = writeFds[i] > 0 && (FD_ISSET(s, &writable) || FD_ISSET(s, &failed));
    }
    return r;
}

} // namespace os
} // namespace QX

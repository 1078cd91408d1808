#pragma once
// IPv4 TCP sockets. Errors are reported with the Windows Sockets numbers on
// every platform, so callers and log lines read the same everywhere.
// Descriptors are plain ints; a descriptor is never 0, which callers read as
// "no socket".
#include <cstdint>
#include <string>

namespace QX {
namespace os {

enum SocketError : int {
    kInterrupted = 10004,     // WSAEINTR
    kNotSocket = 10038,       // WSAENOTSOCK
    kWouldBlock = 10035,      // WSAEWOULDBLOCK; also a pending non-blocking connect
    kInProgress = 10036,      // WSAEINPROGRESS
    kAlreadyPending = 10037,  // WSAEALREADY
    kInvalidArgument = 10022, // WSAEINVAL
    kConnAborted = 10053,     // WSAECONNABORTED
    kConnReset = 10054,       // WSAECONNRESET
    kNoBuffers = 10055,       // WSAENOBUFS
    kNotConnected = 10057,    // WSAENOTCONN
    kShutdown = 10058,        // WSAESHUTDOWN
    kTimedOut = 10060,        // WSAETIMEDOUT
    kConnRefused = 10061,     // WSAECONNREFUSED
    kHostNotFound = 11001,    // WSAHOST_NOT_FOUND
};

// Most sockets one readiness wait watches (the size of a Windows fd_set).
constexpr int kMaxWaitSockets = 64;

void socketStartup(); // idempotent; result ignored as the callers do

// Resolves a host name or dotted address to the dotted text of its first IPv4
// address (thread-safe). A null or empty host means this computer (loopback
// when the lookup has nothing better). False when nothing resolves; the text
// may come out empty, which callers replace by loopback.
bool resolveIPv4(const char* host, std::string& dotted);

// A new TCP socket, close-on-exec, never numbered 0; -1 on failure.
int tcpSocket();
void setNonBlocking(int fd);
void setNoDelay(int fd);
void setSendBuffer(int fd, int bytes);
void setRecvBuffer(int fd, int bytes);

// Returns 0 when connected at once, -1 otherwise (lastSocketError() tells).
int connectIPv4(int fd, const char* dotted, uint16_t port);
// Waits at most ms for a connecting fd to finish: >0 done (connected or
// failed, pendingError() tells), 0 timeout, <0 error.
int waitWritable(int fd, uint32_t ms);
// The pending SO_ERROR as a Windows number; -1 when it cannot be read.
int pendingError(int fd);

// recv/send of at most len bytes; -1 on error. send never raises SIGPIPE.
int recvSome(int fd, char* buf, int len);
int sendSome(int fd, const char* buf, int len);
// The same over two pieces of memory in turn (a ring's two halves): one
// system call, as if they were one buffer. A piece may be empty.
int recvSome2(int fd, char* first, int firstLen, char* second, int secondLen);
int sendSome2(int fd, const char* first, int firstLen, const char* second, int secondLen);
int shutdownSocket(int fd); // both directions; wakes calls blocked on fd
int closeSocket(int fd);    // 0 on success, -1 on failure
// The calling thread's last socket error, set only by the calls of this
// header (WSAGetLastError on Windows).
int lastSocketError();

// Listening side.
int bindAny(int fd, uint16_t port);
int bindLoopback(int fd, uint16_t port);
int listenOn(int fd, int backlog);
// The accepted descriptor (close-on-exec, never 0) or -1; ipv4Addr16, when
// not null, receives the peer's 16-byte IPv4 socket address.
int acceptOne(int fd, void* ipv4Addr16, int* addrLen);
// The local port a socket is bound to; 0 when unknown.
uint16_t localPort(int fd);

// Waits at most `micros` microseconds (0: do not wait) for any of the first
// kMaxWaitSockets of fds to become readable; works for any descriptor number,
// and a wait of 1 microsecond never turns into a zero wait. Returns the
// number of ready descriptors, 0 on timeout, -1 on failure.
int waitReadable(const int* fds, int count, int micros);

// Most descriptors one waitReady watches in each of its two sets.
constexpr int kMaxReadySockets = 2 * kMaxWaitSockets;

// Waits for any of readFds to become readable or any of writeFds writable, at
// most `micros` microseconds (0: do not wait; below 0: no time limit). At
// most kMaxReadySockets of each set are watched; a descriptor below 1 is not
// watched and never ready. Returns the number of ready descriptors, 0 on
// timeout, -1 on failure.
//
// readReady and writeReady, when not null, receive one entry per descriptor
// of their set: whether the wait reported it ready (an error or a hang-up
// counts, as the next receive or send step finds it). After a failure every
// entry reads ready, so that a caller serving what is ready serves everything.
int waitReady(const int* readFds, int readCount, const int* writeFds, int writeCount, long long micros,
              bool* readReady = nullptr, bool* writeReady = nullptr);

} // namespace os
} // namespace QX

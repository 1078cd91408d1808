#pragma once
// IPv4 TCP sockets. Errors are reported with the Windows Sockets numbers on
// every platform, so callers and log lines read the same everywhere.
#include <cstdint>
#include <string>

namespace QX {
namespace os {

enum SocketError : int {
    kWouldBlock = 10035,     // WSAEWOULDBLOCK
    kInProgress = 10036,     // WSAEINPROGRESS
    kNoBuffers = 10055,      // WSAENOBUFS
    kNotConnected = 10057,   // WSAENOTCONN
    kTimedOut = 10060,       // WSAETIMEDOUT
    kConnRefused = 10061,    // WSAECONNREFUSED
    kConnReset = 10054,      // WSAECONNRESET
    kNotSocket = 10038,      // WSAENOTSOCK
    kHostNotFound = 11001,   // WSAHOST_NOT_FOUND
};

void socketStartup();  // idempotent; result ignored as the callers do

// Resolves a host name or dotted address to the dotted text of its first IPv4
// address (thread-safe). False when nothing resolves.
bool resolveIPv4(const char* host, std::string& dotted);

// A new TCP socket, never numbered 0 (0 reads as "no socket"); -1 on failure.
int tcpSocket();
void setNonBlocking(int fd);
// Returns 0 when connected at once, -1 otherwise (lastSocketError() tells).
int connectIPv4(int fd, const char* dotted, uint16_t port);
// Waits at most ms for fd to become writable: >0 ready, 0 timeout, <0 error.
int waitWritable(int fd, uint32_t ms);
// The pending SO_ERROR as a Windows number; -1 when it cannot be read.
int pendingError(int fd);
// recv/send of at most len bytes; -1 on error. send never raises SIGPIPE.
int recvSome(int fd, char* buf, int len);
int sendSome(int fd, const char* buf, int len);
int closeSocket(int fd);  // 0 on success, -1 on failure
int lastSocketError();

// Listening side.
int bindAny(int fd, uint16_t port);
int listenOn(int fd, int backlog);
int acceptOne(int fd, void* ipv4Addr16, int* addrLen);

// Waits at most `micros` microseconds (0 means "do not wait") for any of fds
// to become readable; works for any descriptor number. Returns the number of
// ready descriptors, 0 on timeout, -1 on failure.
int waitReadable(const int* fds, int count, int micros);

} // namespace os
} // namespace QX

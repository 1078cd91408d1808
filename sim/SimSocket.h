#pragma once
// The few blocking TCP calls the simulated server and the benchmark's plain
// socket floor need, on 127.0.0.1 only. One posix and one win32 source.
#include <cstddef>
#include <cstdint>

namespace sim {

constexpr int kNoSocket = -1;

// Listens on 127.0.0.1:port (0 = ephemeral); kNoSocket on failure.
int listenLoopback(uint16_t port);
uint16_t localPort(int fd);
// Waits at most timeoutMs for a connection; kNoSocket when none came.
int acceptConnection(int listenFd, int timeoutMs);
// Connects to 127.0.0.1:port; kNoSocket on failure.
int connectLoopback(uint16_t port);

enum RecvResult : int { kRecvClosed = 0, kRecvError = -1, kRecvTimeout = -2 };
// Bytes received (> 0), or a RecvResult.
int recvSome(int fd, char* buf, int len, int timeoutMs);
bool sendAll(int fd, const char* data, size_t len);
// From now on a send on fd returns once at most about `bytes` of what it was
// given are still unsent, so the kernel sends the rest from the sending
// thread as the peer's window opens, not from the peer's reads. Where the
// system has no such limit it does nothing.
void limitUnsent(int fd, int bytes);
// Ends both directions; a thread waiting on fd wakes up. fd stays allocated.
void shutdownSocket(int fd);
void closeSocket(int fd);

} // namespace sim

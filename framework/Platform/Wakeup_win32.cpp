#include "Wakeup.h"

#include "Socket.h"

#include <winsock2.h>
#include <windows.h>

namespace QX {
namespace os {

namespace {

SOCKET toSocket(int fd)
{
    return static_cast<SOCKET>(static_cast<unsigned int>(fd));
}

// select() watches sockets only, so the channel is a connected pair of
// loopback sockets: one byte written to one end makes the other readable.
bool makePair(int& readFd, int& writeFd)
{
    const int listener = tcpSocket();
    if (listener < 0)
        return false;
    bool ok = bindLoopback(listener, 0) == 0 && listenOn(listener, 1) == 0;
    const uint16_t port = ok ? localPort(listener) : 0;
    int writer = ok ? tcpSocket() : -1;
    ok = writer >= 0 && connectIPv4(writer, "127.0.0.1", port) == 0;
    const int reader = ok ? acceptOne(listener, nullptr, nullptr) : -1;
    closeSocket(listener);
    if (!ok || reader < 0) {
        if (writer >= 0)
            closeSocket(writer);
        return false;
    }
    setNonBlocking(reader);
    setNonBlocking(writer);
    setNoDelay(writer);
    readFd = reader;
    writeFd = writer;
    return true;
}

} // namespace

Wakeup::Wakeup()
{
    if (!makePair(m_readFd, m_writeFd))
        m_readFd = m_writeFd = -1;
}

Wakeup::~Wakeup()
{
    if (m_readFd > 0)
        closeSocket(m_readFd);
    if (m_writeFd > 0)
        closeSocket(m_writeFd);
}

void Wakeup::signal()
{
    const char one = 1;
    // WSAEWOULDBLOCK: the pipe is full of signals, the reader wakes anyway.
    send(toSocket(m_writeFd), &one, 1, 0);
}

void Wakeup::drain()
{
    char bytes[64];
    while (recv(toSocket(m_readFd), bytes, sizeof bytes, 0) == static_cast<int>(sizeof bytes)) {
    }
}

} // namespace os
} // namespace QX

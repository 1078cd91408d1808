/*
 * Runs a small TCP server on a background thread that does the accepting, reading and writing,
 * while test threads change flags and buffers under m_mutex or wait on m_changed. Each pass of
 * serve() works through serviceRound() with the lock held, then releases it and wakes the waiters,
 * so a queued send or close request is carried out by the server thread and not by the caller.
 * Connections are numbered in the order they were accepted and stay in m_clients after their
 * socket closes, so an index keeps its meaning. PendingTarget builds on a server that does not
 * accept and fills its backlog.
 */
#include "TestServer.h"

#include "framework/Platform/Socket.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace qxtest {

namespace os = QX::os;

Bytes& Bytes::i32(int32_t v)
{
    // Shifting the unsigned copy gives negative values a fixed byte pattern: -2 becomes 0xFFFFFFFE
    // and is written as FE FF FF FF.
    const uint32_t u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8)
        m_data.push_back(static_cast<uint8_t>(u >> shift));
    return *this;
}

Bytes& Bytes::str(const std::string& s)
{
    i32(static_cast<int32_t>(s.size()));
    return raw(s.data(), s.size());
}

Bytes& Bytes::raw(const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    m_data.insert(m_data.end(), p, p + n);
    return *this;
}

Bytes& Bytes::append(const ByteVector& more)
{
    m_data.insert(m_data.end(), more.begin(), more.end());
    return *this;
}

TestServer::TestServer() : TestServer(Options{})
{
}

TestServer::TestServer(const Options& options) : m_options(options)
{
    os::socketStartup();
    m_listenFd = os::tcpSocket();
    if (m_listenFd < 0)
        throw std::runtime_error("test server: no socket");
    if (options.recvBuffer > 0)
        os::setRecvBuffer(m_listenFd, options.recvBuffer); // inherited by accepted sockets
    // Port 0 lets the system pick a free port; localPort() reads the choice back below, once the
    // socket is bound.
    const int bound = options.anyInterface ? os::bindAny(m_listenFd, 0) : os::bindLoopback(m_listenFd, 0);
    if (bound != 0 || os::listenOn(m_listenFd, options.backlog) != 0)
        throw std::runtime_error("test server: cannot listen");
    // acceptPending() loops until no connection is left, with m_mutex held; on a blocking socket
    // it would hang there and lock out every test call.
    os::setNonBlocking(m_listenFd);
    m_port = os::localPort(m_listenFd);
    // Started last, because serve() at once uses the socket and options set up above.
    m_thread = std::thread([this] { serve(); });
}

TestServer::~TestServer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    // The thread must have ended before the sockets it works on are closed. It sees m_stop at the
    // start of its next round.
    m_thread.join();
    for (Client& c : m_clients) {
        if (c.fd > 0)
            os::closeSocket(c.fd);
    }
    if (m_listenFd > 0)
        os::closeSocket(m_listenFd);
}

TestServer::Options PendingTarget::neverAccepting()
{
    TestServer::Options options;
    options.accepting = false;
    options.backlog = 0;
    return options;
}

PendingTarget::PendingTarget() : m_server(neverAccepting())
{
    for (int i = 0; i < 16 && !m_ready; ++i) {
        const int fd = os::tcpSocket();
        if (fd <= 0)
            break;
        m_fillers.push_back(fd);
        os::setNonBlocking(fd);
        os::connectIPv4(fd, "127.0.0.1", m_server.port());
        // A connect that settles within the wait has taken a backlog place, so another filler is
        // tried. The first one to stay unsettled shows that the backlog is full and ends the loop.
        m_ready = os::waitWritable(fd, 300) == 0;
    }
}

PendingTarget::~PendingTarget()
{
    for (int fd : m_fillers)
        os::closeSocket(fd);
}

uint16_t TestServer::closedPort()
{
    os::socketStartup();
    const int fd = os::tcpSocket();
    os::bindLoopback(fd, 0);
    const uint16_t port = os::localPort(fd);
    os::closeSocket(fd);
    return port;
}

size_t TestServer::clientCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clients.size();
}

// The condition runs with m_mutex held, so it may read m_clients directly but must not call a
// locking method such as clientCount(), which would deadlock. On timeout the result is the
// condition's last value.
template <class Condition>
bool TestServer::waitUntil(uint32_t timeoutMs, Condition condition) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
}

bool TestServer::waitForClients(size_t n, uint32_t timeoutMs) const
{
    return waitUntil(timeoutMs, [&] { return m_clients.size() >= n; });
}

// Only appends to the queue; the server thread does the sending. byteByByte applies to the whole
// connection, including bytes queued earlier and not yet sent. The connection must already be
// accepted, or at() throws.
void TestServer::send(size_t i, const ByteVector& bytes, bool byteByByte)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Client& c = m_clients.at(i);
    c.out.insert(c.out.end(), bytes.begin(), bytes.end());
    c.byteByByte = byteByByte;
}

// True means that the socket took all bytes, not that the peer has read them. If the connection
// closes first, outPos stays behind and the wait times out.
bool TestServer::waitAllSent(size_t i, uint32_t timeoutMs) const
{
    return waitUntil(timeoutMs, [&] {
        const Client& c = m_clients.at(i);
        return c.outPos == c.out.size();
    });
}

ByteVector TestServer::received(size_t i) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clients.at(i).in;
}

// Checks i against the size first, so a test may wait on a connection that has not been accepted
// yet.
bool TestServer::waitReceived(size_t i, size_t n, uint32_t timeoutMs) const
{
    return waitUntil(timeoutMs, [&] { return i < m_clients.size() && m_clients[i].in.size() >= n; });
}

// Also true after a receive error such as a reset. The close is noticed only by reading, so not
// while setReading(false) is in force, and closeClient() does not set the flag.
bool TestServer::waitPeerClosed(size_t i, uint32_t timeoutMs) const
{
    return waitUntil(timeoutMs, [&] { return i < m_clients.size() && m_clients[i].peerClosed; });
}

void TestServer::closeClient(size_t i)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clients.at(i).closeRequested = true;
}

void TestServer::setReading(bool reading)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reading = reading;
}

// The listener is closed in the server thread's next round and is not opened again, so a later
// startAccepting() has no effect.
void TestServer::stopAccepting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopAccepting = true;
}

void TestServer::startAccepting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options.accepting = true;
    // A backlog kept small to leave connects pending is widened: retries of
    // two pending connects that arrive together would otherwise drop one,
    // whose next retry may come only after its connect gave up.
    if (m_listenFd > 0 && m_options.backlog < kAcceptingBacklog)
        os::listenOn(m_listenFd, kAcceptingBacklog);
}

void TestServer::serve()
{
    for (;;) {
        // Descriptors are copied under the lock so that the pause below can run without it.
        std::vector<int> fds;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
            serviceRound();
            // Only what would be served: a backlog left waiting or unread
            // bytes would end every pause at once.
            if (m_options.accepting && m_listenFd > 0)
                fds.push_back(m_listenFd);
            for (const Client& c : m_clients) {
                if (c.fd > 0 && m_reading)
                    fds.push_back(c.fd);
            }
        }
        m_changed.notify_all();
        // A short pause that ends early when something arrives.
        if (fds.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        else
            os::waitReadable(fds.data(), static_cast<int>(fds.size()), 2000);
    }
}

// Called with m_mutex held. Reading comes before writing, so a connection found closed is not
// written to in the same round.
void TestServer::serviceRound()
{
    if (m_stopAccepting && m_listenFd > 0) {
        os::closeSocket(m_listenFd);
        m_listenFd = -1;
    }
    if (m_options.accepting && m_listenFd > 0)
        acceptPending();
    for (Client& c : m_clients) {
        if (c.fd <= 0)
            continue;
        if (m_reading)
            readFrom(c);
        writeTo(c);
        if (c.closeRequested && c.outPos == c.out.size()) {
            os::closeSocket(c.fd);
            c.fd = -1;
        }
    }
}

void TestServer::acceptPending()
{
    for (;;) {
        const int fd = os::acceptOne(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            return;
        os::setNonBlocking(fd);
        os::setNoDelay(fd);
        Client c;
        c.fd = fd;
        m_clients.push_back(std::move(c));
    }
}

void TestServer::readFrom(Client& c)
{
    char buf[65536];
    for (;;) {
        const int n = os::recvSome(c.fd, buf, sizeof buf);
        if (n > 0) {
            c.in.insert(c.in.end(), buf, buf + n);
            continue;
        }
        // 0 is the peer's orderly close. An error closes the connection too, unless it only says
        // that nothing more has arrived yet.
        if (n == 0 || os::lastSocketError() != os::kWouldBlock) {
            c.peerClosed = true;
            os::closeSocket(c.fd);
            c.fd = -1;
        }
        return;
    }
}

void TestServer::writeTo(Client& c)
{
    while (c.fd > 0 && c.outPos < c.out.size()) {
        const size_t left = c.out.size() - c.outPos;
        // One byte per round keeps the pieces apart on the wire.
        const int len = c.byteByByte ? 1 : static_cast<int>(left < 65536 ? left : 65536);
        const int n = os::sendSome(c.fd, reinterpret_cast<const char*>(c.out.data() + c.outPos), len);
        if (n <= 0)
            return;
        // A partial send just moves the position: if 4 of 10 bytes go out, the next attempt starts
        // at offset 4 with 6 left.
        c.outPos += static_cast<size_t>(n);
        if (c.byteByByte)
            return;
    }
}

} // namespace qxtest

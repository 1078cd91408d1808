#include "sim/SimServer.h"

#include "sim/SimSocket.h"

namespace sim {

namespace {
constexpr int kPollMs = 50; // how often the server's threads look at the stop flag
// A stream's unsent bytes at a time: well under one of a reader's receives.
constexpr int kStreamUnsentBytes = 16 * 1024;
} // namespace

// Held through shared_ptr by the session list, the connection's thread and callers in progress, so
// it outlives its socket and its record stays readable after the close.
struct SimServer::Session {
    explicit Session(int socketFd) : fd(socketFd) {}

    // fd is written only by the connection's own thread, under sendMutex; so
    // other threads read it under sendMutex and that thread reads it freely.
    std::mutex sendMutex;
    int fd;
    std::atomic<bool> closeRequested{false};
    // Guarded by the server's m_mutex.
    std::string received;
    // Stays false when this side ended the connection.
    bool peerClosed = false;
};

SimServer::SimServer(Options options) : m_options(options), m_greet(options.greet), m_listenFd(kNoSocket)
{
}

SimServer::~SimServer()
{
    // A subclass has normally stopped the server already; a second stop finds no thread to join
    // and m_listenFd at kNoSocket, so it does nothing more.
    stop();
}

bool SimServer::start()
{
    m_listenFd = listenLoopback(m_options.port);
    if (m_listenFd == kNoSocket)
        return false;
    // Read back from the socket, because with port 0 the system picks the number.
    m_port = localPort(m_listenFd);
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void SimServer::stop()
{
    // The accept thread ends first, so no session can be added after the loop below has gone
    // through the list.
    m_stopping = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& s : m_sessions) {
            std::lock_guard<std::mutex> sendLock(s->sendMutex);
            // Set before the shutdown, so the thread it wakes does not take the hang-up for the
            // peer's.
            s->closeRequested = true;
            shutdownSocket(s->fd);
        }
        // The threads are moved out and joined without m_mutex: a session thread may still need
        // that lock in update(), and joining under it would deadlock.
        threads.swap(m_sessionThreads);
    }
    for (std::thread& t : threads)
        t.join();
    closeSocket(m_listenFd);
    m_listenFd = kNoSocket;
}

void SimServer::acceptLoop()
{
    while (!m_stopping) {
        const int fd = acceptConnection(m_listenFd, kPollMs);
        if (fd == kNoSocket)
            continue;
        auto s = std::make_shared<Session>(fd);
        const int greetDelayMs = m_greet ? m_greetDelayMs.load() : 0;
        // The session is published before its greeting leaves (a client that
        // has read the greeting finds the session), but under its send lock,
        // so nothing a test sends on it can overtake the greeting.
        std::unique_lock<std::mutex> greetFirst(s->sendMutex, std::defer_lock);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            greetFirst.lock(); // after m_mutex, in the order stop() takes them
            const int index = static_cast<int>(m_sessions.size());
            m_sessions.push_back(s);
            m_sessionThreads.emplace_back([this, s, index, greetDelayMs] { serve(s, index, greetDelayMs); });
            m_changed.notify_all();
        }
        if (m_greet && greetDelayMs <= 0) {
            const std::string bytes = firstBytes();
            if (!bytes.empty())
                sendAll(s->fd, bytes.data(), bytes.size());
        }
    }
}

void SimServer::serve(const std::shared_ptr<Session>& s, int index, int greetDelayMs)
{
    if (greetDelayMs > 0) {
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(greetDelayMs);
        while (!m_stopping && !s->closeRequested && std::chrono::steady_clock::now() < due)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::string bytes = firstBytes();
        if (!bytes.empty())
            sendOn(*s, bytes);
    }
    std::string pending;
    std::string buffer(64 * 1024, '\0');
    bool hangUp = false;
    while (!m_stopping && !hangUp) {
        const int n = recvSome(s->fd, &buffer[0], static_cast<int>(buffer.size()), kPollMs);
        if (n == kRecvTimeout) {
            hangUp = s->closeRequested;
            continue;
        }
        if (n <= 0) {
            update([&] { s->peerClosed = !s->closeRequested; });
            break;
        }
        update([&] { s->received.append(buffer, 0, static_cast<size_t>(n)); });
        pending.append(buffer, 0, static_cast<size_t>(n));
        hangUp = !takeMessages(pending, index);
    }
    std::lock_guard<std::mutex> sendLock(s->sendMutex);
    closeSocket(s->fd);
    s->fd = kNoSocket;
}

// Sessions are not removed from the list when they close, so a number keeps naming the same
// connection. Null when there is no such connection.
std::shared_ptr<SimServer::Session> SimServer::session(int connection) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sessions.empty())
        return nullptr;
    if (connection < 0)
        return m_sessions.back();
    if (static_cast<size_t>(connection) >= m_sessions.size())
        return nullptr;
    return m_sessions[static_cast<size_t>(connection)];
}

bool SimServer::sendOn(Session& s, const std::string& bytes, bool stream)
{
    std::lock_guard<std::mutex> lock(s.sendMutex);
    if (s.fd == kNoSocket)
        return false;
    if (stream)
        limitUnsent(s.fd, kStreamUnsentBytes);
    return sendAll(s.fd, bytes.data(), bytes.size());
}

bool SimServer::send(const std::string& bytes, int connection)
{
    const auto s = session(connection);
    return s && sendOn(*s, bytes);
}

bool SimServer::sendStream(const std::string& bytes, int connection)
{
    const auto s = session(connection);
    return s && sendOn(*s, bytes, true);
}

bool SimServer::sendPieces(const std::string& bytes, const std::vector<size_t>& cuts, int pauseMs, int connection)
{
    const auto s = session(connection);
    if (!s)
        return false;
    size_t from = 0;
    for (size_t cut : cuts) {
        if (cut <= from || cut >= bytes.size())
            continue;
        if (!sendOn(*s, bytes.substr(from, cut - from)))
            return false;
        from = cut;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return sendOn(*s, bytes.substr(from));
}

void SimServer::closeConnection(int connection)
{
    const auto s = session(connection);
    if (!s)
        return;
    std::lock_guard<std::mutex> lock(s->sendMutex);
    s->closeRequested = true;
    shutdownSocket(s->fd); // the connection's own thread closes it
}

size_t SimServer::connectionCount() const
{
    return locked([&] { return m_sessions.size(); });
}

std::string SimServer::received(int connection) const
{
    const auto s = session(connection);
    return s ? locked([&] { return s->received; }) : std::string();
}

bool SimServer::peerClosed(int connection) const
{
    const auto s = session(connection);
    return s && locked([&] { return s->peerClosed; });
}

bool SimServer::waitForConnections(size_t count, int timeoutMs) const
{
    return waitUntil(timeoutMs, [&] { return m_sessions.size() >= count; });
}

bool SimServer::waitForReceived(size_t bytes, int connection, int timeoutMs) const
{
    const auto s = session(connection);
    return s && waitUntil(timeoutMs, [&] { return s->received.size() >= bytes; });
}

bool SimServer::waitForPeerClosed(int connection, int timeoutMs) const
{
    const auto s = session(connection);
    return s && waitUntil(timeoutMs, [&] { return s->peerClosed; });
}

} // namespace sim

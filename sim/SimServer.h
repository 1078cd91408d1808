#pragma once
// The machinery every simulated server shares: it listens on 127.0.0.1,
// accepts any number of connections, serves each on its own thread, records
// every byte received, and lets a test send raw bytes (whole, or cut in pieces
// with pauses between them), hang up and wait for what it expects. What the
// bytes mean is the subclass's: it is handed the bytes not yet taken.
//
// Connections are numbered from 0 in the order accepted; -1 names the latest.
//
// The connection threads call the subclass's virtual operations, so every
// concrete server calls stop() in its destructor, before its members go.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class SimServer {
public:
    struct Options {
        uint16_t port = 0; // 0: ephemeral
        bool greet = true; // false: the test sends its own first bytes
    };

    explicit SimServer(Options options);
    virtual ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    bool start(); // listens and accepts; false when the port cannot be bound
    void stop();  // hangs up every connection and joins every thread
    uint16_t port() const { return m_port; }
    // For the connections accepted from now on; a server that has no greeting
    // sends none either way.
    void setGreet(bool greet) { m_greet = greet; }
    // For the connections accepted from now on: the greeting leaves this long
    // after the accept, as from a server some way off (0: at once). Bytes
    // the test sends meanwhile may go before it.
    void setGreetDelay(int delayMs) { m_greetDelayMs = delayMs; }

    bool send(const std::string& bytes, int connection = -1);
    // The same for a long stream, sent as a back-end on a machine of its own
    // sends it: little is left unsent at a time, so that the reader's thread
    // does only the reader's kernel work (see limitUnsent).
    bool sendStream(const std::string& bytes, int connection = -1);
    // Sends bytes cut at the given offsets, pausing pauseMs between pieces.
    bool sendPieces(const std::string& bytes, const std::vector<size_t>& cuts, int pauseMs, int connection = -1);
    void closeConnection(int connection = -1);

    size_t connectionCount() const;
    std::string received(int connection = -1) const;
    bool peerClosed(int connection = -1) const;

    // Each waits at most timeoutMs for its condition.
    bool waitForConnections(size_t count, int timeoutMs = 5000) const;
    bool waitForReceived(size_t bytes, int connection = -1, int timeoutMs = 5000) const;
    bool waitForPeerClosed(int connection = -1, int timeoutMs = 5000) const;

    // Names the server in its log lines.
    virtual const char* name() const = 0;

protected:
    // The bytes a new connection gets before anything else; empty: none.
    virtual std::string firstBytes() const { return std::string(); }
    // On the connection's thread, with every byte received and not yet taken:
    // erases the whole messages at the front and answers them. False hangs up.
    virtual bool takeMessages(std::string& pending, int connection) = 0;

    // Runs change under the server's lock, then wakes every waiter.
    template <class Change>
    void update(Change change)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        change();
        m_changed.notify_all();
    }
    template <class Read>
    auto locked(Read read) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return read();
    }
    // Waits, under the server's lock, until condition holds.
    template <class Condition>
    bool waitUntil(int timeoutMs, Condition condition) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
    }

private:
    struct Session;

    void acceptLoop();
    // greetDelayMs > 0: the session greets that long after it began.
    void serve(const std::shared_ptr<Session>& session, int index, int greetDelayMs);
    std::shared_ptr<Session> session(int connection) const;
    bool sendOn(Session& session, const std::string& bytes, bool stream = false);

    Options m_options;
    std::atomic<bool> m_greet;
    std::atomic<int> m_greetDelayMs{0};
    uint16_t m_port = 0;
    int m_listenFd;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::shared_ptr<Session>> m_sessions;
    std::vector<std::thread> m_sessionThreads;
};

} // namespace sim

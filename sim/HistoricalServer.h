#pragma once
// A simulated historical-data server on 127.0.0.1 for tests, the demo and the
// benchmark. Each connection first gets the greeting, then every request is
// answered by the default rules of SimProtocol.h unless a scripted handler
// takes it. Tests can also send raw bytes (whole or in pieces with pauses),
// read back every byte and request received, and hang up on demand.
//
// Connections are numbered from 0 in the order accepted; -1 names the latest.
#include "sim/SimProtocol.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class HistoricalServer {
public:
    struct Options {
        uint16_t port = 0;  // 0: ephemeral
        bool greet = true;  // false: the test sends its own first bytes
    };
    // Called on the connection's thread for every parsed request; returns
    // true when it answered, false to let the default rules answer.
    using RequestHandler = std::function<bool(const Request&, int connection)>;

    HistoricalServer();
    explicit HistoricalServer(Options options);
    ~HistoricalServer();
    HistoricalServer(const HistoricalServer&) = delete;
    HistoricalServer& operator=(const HistoricalServer&) = delete;

    bool start();  // listens and accepts; false when the port cannot be bound
    void stop();   // hangs up every connection and joins every thread
    uint16_t port() const { return m_port; }

    void setRequestHandler(RequestHandler handler);

    bool send(const std::string& bytes, int connection = -1);
    // Sends bytes cut at the given offsets, pausing pauseMs between pieces.
    bool sendPieces(const std::string& bytes, const std::vector<size_t>& cuts, int pauseMs,
                    int connection = -1);
    void closeConnection(int connection = -1);

    size_t connectionCount() const;
    std::string received(int connection = -1) const;
    std::vector<Request> requests() const;  // of every connection, in arrival order
    bool peerClosed(int connection = -1) const;

    // Each waits at most timeoutMs for its condition.
    bool waitForConnections(size_t count, int timeoutMs = 5000) const;
    bool waitForRequests(size_t count, int timeoutMs = 5000) const;
    bool waitForReceived(size_t bytes, int connection = -1, int timeoutMs = 5000) const;
    bool waitForPeerClosed(int connection = -1, int timeoutMs = 5000) const;

private:
    struct Session;

    void acceptLoop();
    void serve(const std::shared_ptr<Session>& session, int index);
    std::shared_ptr<Session> session(int connection) const;
    bool sendOn(Session& session, const std::string& bytes);
    template <class Condition>
    bool waitUntil(int timeoutMs, Condition condition) const;

    Options m_options;
    uint16_t m_port = 0;
    int m_listenFd;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::shared_ptr<Session>> m_sessions;
    std::vector<std::thread> m_sessionThreads;
    std::vector<Request> m_requests;
    RequestHandler m_handler;
};

} // namespace sim

#pragma once
// A scripted TCP server on 127.0.0.1 for socket and engine tests: accepts
// connections, sends the bytes a test gives it (whole or one byte at a time),
// records what it receives, closes on request and can stop accepting. It
// encodes with its own little-endian writer, never with the library's Coder.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qxtest {

using ByteVector = std::vector<uint8_t>;

// Little-endian wire writer of the tests' own.
class Bytes {
public:
    Bytes& i32(int32_t v);
    Bytes& str(const std::string& s); // int32 length, then the bytes
    Bytes& raw(const void* data, size_t n);
    Bytes& append(const ByteVector& more);
    const ByteVector& data() const { return m_data; }
    operator const ByteVector&() const { return m_data; }

private:
    ByteVector m_data;
};

class TestServer {
public:
    static constexpr int kAcceptingBacklog = 128;

    struct Options {
        bool anyInterface = false; // listen on every interface, not only loopback
        bool accepting = true;     // false: never accept (the backlog fills up)
        int backlog = kAcceptingBacklog;
        int recvBuffer = 0; // SO_RCVBUF of accepted sockets; 0 leaves the default
    };

    TestServer();
    explicit TestServer(const Options& options);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    uint16_t port() const { return m_port; }

    size_t clientCount() const;
    bool waitForClients(size_t n, uint32_t timeoutMs = 10000) const;

    // Queues bytes for the i-th accepted connection.
    void send(size_t i, const ByteVector& bytes, bool byteByByte = false);
    bool waitAllSent(size_t i, uint32_t timeoutMs = 10000) const;

    ByteVector received(size_t i) const;
    bool waitReceived(size_t i, size_t n, uint32_t timeoutMs = 10000) const;
    // The client side closed connection i.
    bool waitPeerClosed(size_t i, uint32_t timeoutMs = 10000) const;

    // Closes connection i once the bytes queued for it went out.
    void closeClient(size_t i);
    // While false, nothing is read, so the peer's sends back up.
    void setReading(bool reading);
    void stopAccepting();
    // For a server built not accepting: accepts from now on, the backlog first.
    void startAccepting();

    // A loopback port on which nothing listens.
    static uint16_t closedPort();

private:
    struct Client {
        int fd = -1;
        ByteVector out;
        size_t outPos = 0;
        bool byteByByte = false;
        ByteVector in;
        bool peerClosed = false;
        bool closeRequested = false;
    };

    void serve();
    void serviceRound();
    void acceptPending();
    void readFrom(Client& c);
    void writeTo(Client& c);
    template <class Condition>
    bool waitUntil(uint32_t timeoutMs, Condition condition) const;

    Options m_options;
    int m_listenFd = -1;
    uint16_t m_port = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Client> m_clients;
    bool m_reading = true;
    bool m_stopAccepting = false;
    bool m_stop = false;
    std::thread m_thread;
};

// A loopback port where a connect stays pending: a listener that never
// accepts, its backlog filled by connections of its own. Where the system
// never leaves a loopback connect pending, ready() is false.
class PendingTarget {
public:
    PendingTarget();
    ~PendingTarget();
    PendingTarget(const PendingTarget&) = delete;
    PendingTarget& operator=(const PendingTarget&) = delete;

    bool ready() const { return m_ready; }
    uint16_t port() const { return m_server.port(); }
    // The listener accepts from now on: a connect still pending completes
    // with the system's next retry of it (about a second on Linux). The
    // fillers are accepted too; they never send and never close.
    void startAccepting() { m_server.startAccepting(); }
    const TestServer& server() const { return m_server; }

private:
    static TestServer::Options neverAccepting();

    TestServer m_server;
    std::vector<int> m_fillers;
    bool m_ready = false;
};

} // namespace qxtest

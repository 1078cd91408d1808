// Benchmarks of the historical-data library over loopback against the
// simulated server, each beside the floor of a plain socket moving the same
// bytes:
//   (a) bars decoded per second from a stream of bar replies of 100 bars each;
//   (b) time from QUMLEReqHistoricalData to its reply's callback, median and
//       99th percentile, against a plain request/reply ping-pong of the same sizes.
// Usage: qumle_bench [messages=2000] [round-trips=3000]
#include "qumle/qumle.h"
#include "sim/HistoricalServer.h"
#include "sim/SimSocket.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBarsPerMessage = 100;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Contract benchContract() {
    Contract c;
    c.contractId = 1001;
    std::strcpy(c.symbol, "IF2406");
    std::strcpy(c.secType, "FUT");
    std::strcpy(c.exchange, "CFFEX");
    std::strcpy(c.currency, "CNY");
    return c;
}

sim::SimContract simContract() {
    sim::SimContract c;
    c.contractId = 1001;
    c.symbol = "IF2406";
    c.secType = "FUT";
    c.exchange = "CFFEX";
    c.currency = "CNY";
    return c;
}

// What the callbacks count; they run on the library's network thread.
struct Counters {
    std::atomic<long long> bars{0};
    std::atomic<long long> replies{0};
    std::atomic<bool> connected{false};
};

Counters& countersOf(void* handle) { return *static_cast<Counters*>(QUMLEUserData(handle)); }

void onConnected(void* handle) { countersOf(handle).connected = true; }

void onBars(void* handle, int32_t, const std::vector<BarData>* bars, int32_t) {
    Counters& c = countersOf(handle);
    c.bars.fetch_add(static_cast<long long>(bars->size()), std::memory_order_relaxed);
    c.replies.fetch_add(1, std::memory_order_release);
}

template <class Condition>
bool spinUntil(Condition condition, double timeoutSeconds = 60) {
    const Clock::time_point start = Clock::now();
    while (!condition()) {
        if (secondsSince(start) > timeoutSeconds) return false;
        std::this_thread::yield();
    }
    return true;
}

// A handle connected to server, greeting read.
class Client {
public:
    explicit Client(const sim::HistoricalServer& server) : m_handle(QUMLECreate()) {
        QUMLECallbacks callbacks = {};
        callbacks.connected = &onConnected;
        callbacks.historicalData = &onBars;
        QUMLEBindUserData(m_handle, &counters);
        QUMLESetCallback(m_handle, &callbacks);
        m_ok = QUMLEConnect(m_handle, "127.0.0.1", server.port()) == 1 &&
               spinUntil([&] { return counters.connected.load(); });
    }
    ~Client() {
        QUMLEDisconnect(m_handle);
        QUMLEDestory(m_handle);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool ok() const { return m_ok; }
    void* handle() const { return m_handle; }
    Counters counters;

private:
    void* m_handle;
    bool m_ok = false;
};

// (a) through the library: the server streams the replies, the callbacks
// count the bars.
double libraryBarsPerSecond(const std::string& stream, long long bars) {
    sim::HistoricalServer server;
    if (!server.start()) return 0;
    Client client(server);
    if (!client.ok()) return 0;
    const Clock::time_point start = Clock::now();
    std::thread sender([&] { server.send(stream); });
    const bool done = spinUntil([&] { return client.counters.bars.load() >= bars; });
    const double seconds = secondsSince(start);
    sender.join();
    return done ? static_cast<double>(bars) / seconds : 0;
}

// Reads until `bytes` arrived. Each floor takes the plain socket at its best:
// blocking reads move bulk data fastest, while polling without sleeping (as
// the library's network thread does) answers a single reply soonest.
size_t receive(int fd, std::vector<char>& buffer, size_t bytes, bool spin) {
    size_t received = 0;
    const Clock::time_point start = Clock::now();
    while (received < bytes && secondsSince(start) < 60) {
        const int n = sim::recvSome(fd, buffer.data(), static_cast<int>(buffer.size()), spin ? 0 : 1000);
        if (n == sim::kRecvTimeout) continue;
        if (n <= 0) break;
        received += static_cast<size_t>(n);
    }
    return received;
}

// (a) floor: the same bytes read by a plain socket.
double plainBarsPerSecond(const std::string& stream, long long bars) {
    sim::HistoricalServer::Options options;
    options.greet = false;
    sim::HistoricalServer server(options);
    if (!server.start()) return 0;
    const int fd = sim::connectLoopback(server.port());
    if (fd == sim::kNoSocket || !server.waitForConnections(1)) return 0;
    std::vector<char> buffer(49152);
    const Clock::time_point start = Clock::now();
    std::thread sender([&] { server.send(stream); });
    const size_t received = receive(fd, buffer, stream.size(), false);
    const double seconds = secondsSince(start);
    sim::closeSocket(fd);
    sender.join();
    return received == stream.size() ? static_cast<double>(bars) / seconds : 0;
}

struct Latency {
    double median = 0;
    double p99 = 0;
};

Latency summarize(std::vector<double> micros) {
    Latency l;
    if (micros.empty()) return l;
    std::sort(micros.begin(), micros.end());
    l.median = micros[micros.size() / 2];
    l.p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    return l;
}

// (b) through the library: one request of one bar at a time.
Latency libraryRoundTrip(int rounds) {
    sim::HistoricalServer server;
    if (!server.start()) return Latency();
    Client client(server);
    if (!client.ok()) return Latency();
    const Contract contract = benchContract();
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        const long long before = client.counters.replies.load();
        const Clock::time_point start = Clock::now();
        if (QUMLEReqHistoricalData(client.handle(), i, &contract, 1, 0, 0, 0, 0) != 1) break;
        if (!spinUntil([&] { return client.counters.replies.load(std::memory_order_acquire) > before; })) {
            break;
        }
        micros.push_back(secondsSince(start) * 1e6);
    }
    return summarize(micros);
}

// (b) floor: the same request bytes and the same reply from the same server,
// over a plain socket.
Latency plainRoundTrip(int rounds, size_t& requestBytes, size_t& replyBytes) {
    sim::HistoricalServer::Options options;
    options.greet = false;
    sim::HistoricalServer server(options);
    if (!server.start()) return Latency();
    const int fd = sim::connectLoopback(server.port());
    if (fd == sim::kNoSocket) return Latency();
    sim::ByteWriter request;
    request.i32(1).i32(sim::kBarRequest).i32(0);
    sim::writeContract(request, simContract());
    request.i32(1).i32(0).i32(0).i32(0).i32(0);
    requestBytes = request.size();
    replyBytes = sim::barReply(0, simContract(), 1, 0).size();
    std::vector<char> buffer(65536);
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        const Clock::time_point start = Clock::now();
        if (!sim::sendAll(fd, request.bytes().data(), request.size())) break;
        if (receive(fd, buffer, replyBytes, true) < replyBytes) break;
        micros.push_back(secondsSince(start) * 1e6);
    }
    sim::closeSocket(fd);
    return summarize(micros);
}

}  // namespace

int main(int argc, char** argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3000;

    const std::string reply = sim::barReply(7, simContract(), kBarsPerMessage, 0);
    std::string stream;
    stream.reserve(reply.size() * static_cast<size_t>(messages));
    for (int i = 0; i < messages; ++i) stream += reply;
    const long long bars = static_cast<long long>(messages) * kBarsPerMessage;

    // Warm up both paths once, then measure.
    libraryBarsPerSecond(reply, kBarsPerMessage);
    const double viaLibrary = libraryBarsPerSecond(stream, bars);
    const double viaSocket = plainBarsPerSecond(stream, bars);

    size_t requestBytes = 0;
    size_t replyBytes = 0;
    const Latency libraryLatency = libraryRoundTrip(rounds);
    const Latency socketLatency = plainRoundTrip(rounds, requestBytes, replyBytes);

    std::printf("\n(a) bars per second, %d replies of %d bars (%zu bytes each, %.1f MB)\n",
                messages, kBarsPerMessage, reply.size(), stream.size() / 1e6);
    std::printf("    qumle handle       %14.0f bars/s\n", viaLibrary);
    std::printf("    plain socket floor %14.0f bars/s\n", viaSocket);
    std::printf("    ratio library/floor %8.3f\n", viaSocket > 0 ? viaLibrary / viaSocket : 0.0);
    std::printf("\n(b) request to reply callback, %d round trips (%zu-byte request, %zu-byte reply)\n",
                rounds, requestBytes, replyBytes);
    std::printf("    qumle handle       median %9.1f us   p99 %9.1f us\n", libraryLatency.median,
                libraryLatency.p99);
    std::printf("    plain ping-pong    median %9.1f us   p99 %9.1f us\n", socketLatency.median,
                socketLatency.p99);
    std::printf("    ratio library/floor median %6.2f   p99 %6.2f\n",
                socketLatency.median > 0 ? libraryLatency.median / socketLatency.median : 0.0,
                socketLatency.p99 > 0 ? libraryLatency.p99 / socketLatency.p99 : 0.0);
    const bool ok = viaLibrary > 0 && viaSocket > 0 && libraryLatency.median > 0 &&
                    socketLatency.median > 0;
    return ok ? 0 : 1;
}

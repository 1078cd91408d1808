// Benchmarks of the historical-data library over loopback against the
// simulated server, each figure the median of several runs with their spread,
// printed beside floors measured in the same run:
//   (a) bars decoded per second from a stream of replies of 100 bars, beside
//       the same bytes copied through a plain socket and decoded by a plain
//       decoder in memory;
//   (b) time from QUMLEReqHistoricalData to its reply's callback, beside a
//       plain spinning client against the same server, a plain ping-pong of
//       the same sizes with both ends spinning, and one with both blocking;
//   (c) decoding cost per bar of replies of 100 and 450 bars arriving whole
//       and in 1,448-byte pieces, through the client's own dispatcher;
//   (d) the CPU time of an idle connected handle, per second, against the
//       server as a program of its own;
//   (e) the CPU time per second of a handle receiving a steady stream of 100,
//       1,000 and 10,000 bars a second (replies of one bar), beside a plain
//       blocking reader of the same stream, each minus the process's CPU with
//       neither; the server runs as a program of its own.
// Usage: qumle_bench [runs=5] [messages=2000] [round-trips=2000] [sections=abcde] [stream-seconds=2]
#include "BenchSupport.h"
#include "framework/base/Logger.h"
#include "framework/base/RingQueue.h"
#include "qumle/QUMLEImp.h"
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

using namespace bench;

namespace {

constexpr int kBarsPerMessage = 100;
constexpr size_t kPieceBytes = 1448; // one TCP segment of a typical path
// The ticker id whose bar requests qumle_sim_server follows by a steady
// stream, and the rates of (e).
constexpr int kStreamTicker = 990;
constexpr int kStreamRates[] = {100, 1000, 10000};

Contract benchContract()
{
    Contract c;
    c.contractId = 1001;
    std::strcpy(c.symbol, "IF2406");
    std::strcpy(c.secType, "FUT");
    std::strcpy(c.exchange, "CFFEX");
    std::strcpy(c.currency, "CNY");
    return c;
}

sim::SimContract simContract()
{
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

Counters& countersOf(void* handle)
{
    return *static_cast<Counters*>(QUMLEUserData(handle));
}
void onConnected(void* handle)
{
    countersOf(handle).connected = true;
}
void onBars(void* handle, int32_t, const std::vector<BarData>* bars, int32_t)
{
    Counters& c = countersOf(handle);
    c.bars.fetch_add(static_cast<long long>(bars->size()), std::memory_order_relaxed);
    c.replies.fetch_add(1, std::memory_order_release);
}

// A handle connected to the server on port, greeting read.
class Client {
public:
    explicit Client(const sim::HistoricalServer& server) : Client(server.port()) {}
    explicit Client(uint16_t port) : m_handle(QUMLECreate())
    {
        QUMLECallbacks callbacks = {};
        callbacks.connected = &onConnected;
        callbacks.historicalData = &onBars;
        QUMLEBindUserData(m_handle, &counters);
        QUMLESetCallback(m_handle, &callbacks);
        m_ok = QUMLEConnect(m_handle, "127.0.0.1", port) == 1 && spinUntil([&] { return counters.connected.load(); });
    }
    ~Client()
    {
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

// ---- (a) bars per second ---------------------------------------------------

double libraryBarsPerSecond(const std::string& stream, long long bars)
{
    sim::HistoricalServer server;
    if (!server.start())
        return 0;
    Client client(server);
    if (!client.ok())
        return 0;
    const Clock::time_point start = Clock::now();
    std::thread sender([&] { server.sendStream(stream); });
    // The waiting thread sleeps: a spinning one would compete with the
    // network thread it measures.
    bool done = false;
    while (!(done = client.counters.bars.load() >= bars) && secondsSince(start) < 60)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    const double seconds = secondsSince(start);
    sender.join();
    return done ? static_cast<double>(bars) / seconds : 0;
}

double copyFloorBarsPerSecond(const std::string& stream, long long bars)
{
    sim::HistoricalServer::Options options;
    options.greet = false;
    sim::HistoricalServer server(options);
    if (!server.start())
        return 0;
    const double seconds = plainCopySeconds(server, stream);
    return seconds > 0 ? static_cast<double>(bars) / seconds : 0;
}

// A plain decoder of the same bytes: straight little-endian copies into the
// records, no queue, no transactions.
class PlainDecoder : public PlainReader {
public:
    using PlainReader::PlainReader;

    void message(std::vector<BarData>& bars)
    {
        skip(12); // version, code, tickerId
        const int32_t count = (skip(4), i32());
        bars.clear();
        bars.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            BarData& b = bars.emplace_back();
            skip(4);
            const int32_t cv = i32();
            if (cv >= 1)
                b.contract.contractId = i32();
            text(b.contract.symbol);
            text(b.contract.secType);
            text(b.contract.exchange);
            text(b.contract.currency);
            b.dateTime = i32();
            copy(&b.open, 8);
            copy(&b.high, 8);
            copy(&b.low, 8);
            copy(&b.close, 8);
            copy(&b.ystClose, 8);
            copy(&b.volume, 8);
            copy(&b.iTurover, 8);
            b.matchItems = i32();
        }
        skip(4); // sendFlag
    }
};

double plainDecoderBarsPerSecond(const std::string& stream, long long bars)
{
    std::vector<BarData> decoded;
    long long total = 0;
    const Clock::time_point start = Clock::now();
    PlainDecoder d(stream.data(), stream.size());
    while (!d.atEnd()) {
        d.message(decoded);
        total += static_cast<long long>(decoded.size());
    }
    const double seconds = secondsSince(start);
    return total == bars ? static_cast<double>(bars) / seconds : 0;
}

// ---- (b) request to callback --------------------------------------------------

std::string barRequest(int32_t tickerId = 0)
{
    sim::ByteWriter request;
    request.i32(1).i32(sim::kBarRequest).i32(tickerId);
    sim::writeContract(request, simContract());
    request.i32(1).i32(0).i32(0).i32(0).i32(0);
    return request.bytes();
}

Latency libraryRoundTrip(int rounds)
{
    sim::HistoricalServer server;
    if (!server.start())
        return Latency();
    Client client(server);
    if (!client.ok())
        return Latency();
    const Contract contract = benchContract();
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        const long long before = client.counters.replies.load();
        const Clock::time_point start = Clock::now();
        if (QUMLEReqHistoricalData(client.handle(), i, &contract, 1, 0, 0, 0, 0) != 1)
            break;
        if (!spinUntil([&] { return client.counters.replies.load(std::memory_order_acquire) > before; }))
            break;
        micros.push_back(secondsSince(start) * 1e6);
    }
    return latencyOf(micros);
}

// The same request bytes to the same server, answered by the same reply,
// read by a plain client that spins on its socket.
Latency spinningClientRoundTrip(int rounds, size_t replyBytes)
{
    sim::HistoricalServer::Options options;
    options.greet = false;
    sim::HistoricalServer server(options);
    if (!server.start())
        return Latency();
    const int fd = sim::connectLoopback(server.port());
    if (fd == sim::kNoSocket)
        return Latency();
    const Latency l = plainSpinningClient(fd, barRequest(), replyBytes, rounds);
    sim::closeSocket(fd);
    return l;
}

// ---- (c) cost per bar, whole and in pieces ------------------------------------

class NullWrapper : public qumle::EWrapper {
public:
    void disconnected() override {}
    void connected() override {}
    void error(int32_t, int32_t, const std::string&) override {}
    void historicalData(int32_t, const std::vector<BarData>& bars, int32_t) override { delivered += bars.size(); }
    void historicalTickData(int32_t, const std::vector<TickData>&, int32_t) override {}
    size_t delivered = 0;
};

// Feeds reply into the client's receive queue in pieces of `piece` bytes and
// runs its dispatcher after each, as the poll loop does; ns per bar.
double nanosPerBar(const std::string& reply, int bars, size_t piece, int repetitions)
{
    // As a handle does: the dispatcher's log lines go to a file too.
    logConfig("logfile", "qumle_bench_decode.log");
    auto* wrapper = new NullWrapper;
    wrapper->addRef();
    auto* client = new QUMLEImp(wrapper);
    client->addRef();
    RingQueue& queue = *client->socket()->recvQueue();
    {
        // The client reads replies once it has read the server's greeting.
        const std::string hello = sim::greeting();
        RingQueueTransaction t(queue);
        t.commitIf(queue.write(hello.data(), static_cast<int>(hello.size())));
    }
    client->onReceive();
    const Clock::time_point start = Clock::now();
    for (int r = 0; r < repetitions; ++r) {
        for (size_t at = 0; at < reply.size(); at += piece) {
            {
                RingQueueTransaction t(queue);
                t.commitIf(queue.write(reply.data() + at, static_cast<int>(std::min(piece, reply.size() - at))));
            }
            while (client->onReceive()) {
            }
        }
    }
    const double seconds = secondsSince(start);
    const bool complete = wrapper->delivered == static_cast<size_t>(bars) * static_cast<size_t>(repetitions);
    client->release();
    wrapper->release();
    return complete ? seconds * 1e9 / (static_cast<double>(bars) * repetitions) : 0;
}

// ---- (d) an idle connected handle ------------------------------------------------

// The server runs as a program of its own: its thread that serves the
// connection wakes twenty times a second, which would count here as the
// handle's.
double idleHandleCpuShare()
{
    SimProgram server(QUMLE_SIM_SERVER, {}, "PORT");
    if (!server.ok())
        return -1;
    const double without = quietestShareWhileIdle(0.5, 3);
    Client client(server.port("PORT"));
    if (!client.ok())
        return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // past the spin after the greeting
    const double with = cpuShareWhileIdle(2.0);
    return with - without;
}

// ---- (e) a steady stream -----------------------------------------------------------

// Shares of one core, this process's CPU minus its own with neither reader.
StreamRun streamCpu(int rate, double seconds)
{
    StreamRun run;
    SimProgram server(QUMLE_SIM_SERVER, {"--stream", std::to_string(kStreamTicker), std::to_string(rate)}, "PORT");
    if (!server.ok()) {
        std::fprintf(stderr, "qumle_bench: qumle_sim_server did not start (" QUMLE_SIM_SERVER ")\n");
        return run;
    }
    const double without = quietestShareWhileIdle(0.5, 3);
    const double barBytes = static_cast<double>(sim::barReply(kStreamTicker, simContract(), 1, 0).size());
    {
        // The plain reader's request is the library's, for one bar.
        PlainStreamReader reader(server.port("PORT"), barRequest(kStreamTicker));
        const long long greeting = static_cast<long long>(sim::greeting().size());
        if (!reader.ok() || !sleepUntil([&] { return reader.bytes() > greeting; }, 5)) {
            std::fprintf(stderr, "qumle_bench: the plain reader received no streamed bar\n");
            return run;
        }
        settleStream();
        const StreamShare share = measureStream(seconds, [&] { return reader.bytes(); });
        run.plain = share.cpu - without;
        run.plainReceived = share.perSecond / barBytes;
    }
    Client client(server.port("PORT"));
    const Contract contract = benchContract();
    if (!client.ok() || QUMLEReqHistoricalData(client.handle(), kStreamTicker, &contract, 1, 0, 0, 0, 0) != 1 ||
        !sleepUntil([&] { return client.counters.bars.load() > 1; }, 5)) {
        std::fprintf(stderr, "qumle_bench: the handle received no streamed bar\n");
        return run;
    }
    settleStream();
    const StreamShare share = measureStream(seconds, [&] { return client.counters.bars.load(); });
    run.handle = share.cpu - without;
    run.handleReceived = share.perSecond;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const int messages = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 2000;
    const std::string sections = argc > 4 ? argv[4] : "abcde";
    const double streamSeconds = std::max(0.5, argc > 5 ? std::atof(argv[5]) : 2.0);
    const auto wanted = [&](char section) { return sections.find(section) != std::string::npos; };

    const std::string reply = sim::barReply(7, simContract(), kBarsPerMessage, 0);
    std::string stream;
    stream.reserve(reply.size() * static_cast<size_t>(messages));
    for (int i = 0; i < messages; ++i)
        stream += reply;
    const long long bars = static_cast<long long>(messages) * kBarsPerMessage;
    const size_t requestBytes = barRequest().size();
    const size_t replyBytes = sim::barReply(0, simContract(), 1, 0).size();

    const int runsA = wanted('a') ? runs : 0;
    const int runsB = wanted('b') ? runs : 0;
    const int runsC = wanted('c') ? runs : 0;
    if (runsA > 0)
        libraryBarsPerSecond(reply, kBarsPerMessage); // warm-up
    const Spread viaLibrary = repeat(runsA, [&] { return libraryBarsPerSecond(stream, bars); });
    const Spread copyFloor = repeat(runsA, [&] { return copyFloorBarsPerSecond(stream, bars); });
    const Spread decodeFloor = repeat(runsA, [&] { return plainDecoderBarsPerSecond(stream, bars); });

    const LatencySpread library = repeatLatency(runsB, [&] { return libraryRoundTrip(rounds); });
    const LatencySpread spinningClient =
        repeatLatency(runsB, [&] { return spinningClientRoundTrip(rounds, replyBytes); });
    const LatencySpread spinning =
        repeatLatency(runsB, [&] { return plainPingPong(requestBytes, replyBytes, rounds, true); });
    const LatencySpread blocking =
        repeatLatency(runsB, [&] { return plainPingPong(requestBytes, replyBytes, rounds, false); });

    struct PieceCase {
        int bars;
        Spread whole;
        Spread pieces;
    };
    std::vector<PieceCase> pieceCases;
    for (int n : {100, 450}) {
        const std::string r = sim::barReply(3, simContract(), n, 0);
        const int reps = 200000 / n;
        pieceCases.push_back({n, repeat(runsC, [&] { return nanosPerBar(r, n, r.size(), reps); }),
                              repeat(runsC, [&] { return nanosPerBar(r, n, kPieceBytes, reps); })});
    }
    const Spread idle = repeat(wanted('d') ? 3 : 0, idleHandleCpuShare);

    // (e): every run measures the plain reader and the handle against one
    // server, so their ratio is of one run. A run that failed is left out.
    const int streamRuns = wanted('e') ? std::min(runs, 3) : 0;
    const std::vector<RateFigures> rates =
        streamFigures(std::vector<int>(std::begin(kStreamRates), std::end(kStreamRates)), streamRuns,
                      [&](int rate) { return streamCpu(rate, streamSeconds); });

    if (wanted('a')) {
        std::printf("\n(a) bars per second, %d replies of %d bars (%zu bytes each, %.1f MB)\n", messages,
                    kBarsPerMessage, reply.size(), static_cast<double>(stream.size()) / 1e6);
        printFigure("qumle handle", viaLibrary, "bars/s");
        printFigure("copy floor (plain socket, same bytes)", copyFloor, "bars/s");
        printFigure("plain decoder of the same bytes", decodeFloor, "bars/s");
        printRatio("handle / copy floor", ratio(viaLibrary.median, copyFloor.median), "(target >= 0.35, goal 0.5)");
        printRatio("handle / plain decoder", ratio(viaLibrary.median, decodeFloor.median), "");
    }

    if (wanted('b')) {
        std::printf("\n(b) request to reply callback, %d round trips per run (%zu-byte request, %zu-byte reply)\n",
                    rounds, requestBytes, replyBytes);
        printLatency("qumle handle", library);
        printLatency("plain spinning client, same server", spinningClient);
        printLatency("plain ping-pong, both ends spinning", spinning);
        printLatency("plain ping-pong, both ends blocking", blocking);
        printRatio("handle / spinning client, median", ratio(library.median.median, spinningClient.median.median),
                   "(target <= 1.5)");
        printRatio("handle / spinning client, p99", ratio(library.p99.median, spinningClient.p99.median),
                   "(target <= 2)");
        // The ping-pong's server spins too, which the simulated one does not:
        // a floor of the transport, shown beside the target rather than under it.
        printRatio("handle / spinning ping-pong, median", ratio(library.median.median, spinning.median.median), "");
    }

    if (wanted('c')) {
        std::printf("\n(c) decoding cost per bar, through the client's dispatcher\n");
        for (const PieceCase& c : pieceCases) {
            char label[64];
            std::snprintf(label, sizeof label, "%d bars, whole", c.bars);
            printFigure(label, c.whole, "ns/bar");
            std::snprintf(label, sizeof label, "%d bars, in %zu-byte pieces", c.bars, kPieceBytes);
            printFigure(label, c.pieces, "ns/bar");
            std::snprintf(label, sizeof label, "%d bars, pieces / whole", c.bars);
            printRatio(label, ratio(c.pieces.median, c.whole.median), "(target <= 1.5 for 450)");
        }
    }

    if (wanted('d')) {
        std::printf("\n(d) an idle connected handle, the server in a process of its own\n");
        printFigure("CPU time per second, share of one core", idle, "");
        printRatio("as a percentage of one core", idle.median * 100, "(target < 1)");
    }

    if (wanted('e')) {
        const size_t barBytes = sim::barReply(kStreamTicker, simContract(), 1, 0).size();
        std::printf("\n(e) one handle receiving a steady stream of bars (replies of one bar, %zu bytes), beside a\n"
                    "    plain blocking reader of the same stream (it waits for readability, receives, decodes\n"
                    "    nothing); the server in a process of its own; this process's CPU per second over %.1f s,\n"
                    "    minus its own with neither, as a percentage of one core; %d runs a rate\n"
                    "    (a run that failed is left out, and said on stderr)\n",
                    barBytes, streamSeconds, streamRuns);
        printCpus();
        printStreamFigures(rates, "bars", "qumle handle");
    }

    const bool ok = (!wanted('a') || (viaLibrary.median > 0 && copyFloor.median > 0)) &&
                    (!wanted('b') || (library.median.median > 0 && spinningClient.median.median > 0)) &&
                    (!wanted('d') || idle.median >= 0) &&
                    (!wanted('e') || std::all_of(rates.begin(), rates.end(), [](const RateFigures& r) {
                        return r.handleReceived.median > 0 && r.plainReceived.median > 0;
                    }));
    return ok ? 0 : 1;
}

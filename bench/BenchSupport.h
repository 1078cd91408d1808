#pragma once
// What the benchmarks share: repeated runs summarised as median and spread,
// latency samples, plain-socket floors (request/reply ping-pongs with both
// ends spinning or both blocking, a plain reader of a stream), the CPU time of
// a stretch, the simulated back-end as a program of its own, and the lines
// they print.
#include "framework/Platform/ChildProcess.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {
class SimServer;
}

namespace bench {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start);

// A figure measured several times: its median and the range of the runs.
struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};
Spread spreadOf(std::vector<double> values);
Spread repeat(int runs, const std::function<double()>& run);

// Latency samples in microseconds: median and 99th percentile.
struct Latency {
    double median = 0;
    double p99 = 0;
};
Latency latencyOf(std::vector<double> micros);

// The median of each of several runs' median and 99th percentile.
struct LatencySpread {
    Spread median;
    Spread p99;
};
LatencySpread repeatLatency(int runs, const std::function<Latency()>& run);

// Spins (yielding) until condition holds; false after timeoutSeconds.
bool spinUntil(const std::function<bool()>& condition, double timeoutSeconds = 60);

// A plain request/reply exchange over loopback between a client and a
// server thread of its own, neither of them the library: rounds requests of
// requestBytes, each answered by replyBytes. With spin, both ends poll their
// sockets without sleeping; otherwise both block in their reads.
Latency plainPingPong(size_t requestBytes, size_t replyBytes, int rounds, bool spin);

// Sends request and spins on the socket until replyBytes came back, rounds
// times, over a connection the caller opened to a server.
Latency plainSpinningClient(int fd, const std::string& request, size_t replyBytes, int rounds);

// Process CPU time per second of wall time over the next `seconds`: the CPU
// an idle stretch costs, as a share of one core. The calling thread sleeps
// through the whole stretch, so that its own wake-ups cost nothing.
double cpuShareWhileIdle(double seconds);
// The process's own share while neither reader runs, to be taken from what
// a reader's stretch cost: the least of `stretches` idle stretches of
// `seconds` each, since what passes now and then (the teardown of a run
// before) only ever adds to a stretch.
double quietestShareWhileIdle(double seconds, int stretches);

// What a stretch of a running stream cost: the process's CPU time per second
// of wall time, and the messages that count() saw arrive per second.
struct StreamShare {
    double cpu = -1;
    double perSecond = 0;
};
// Over the next `seconds`, sleeping through them as cpuShareWhileIdle does.
StreamShare measureStream(double seconds, const std::function<long long()>& count);
// The stretch a stream is left to run before it is measured: the readers'
// first messages, and a login's traffic, pass meanwhile.
constexpr double kStreamSettleSeconds = 0.3;
void settleStream();
// Sleeps in steps of 10 ms until condition holds (not for measured
// stretches); false after timeoutSeconds.
bool sleepUntil(const std::function<bool()>& condition, double timeoutSeconds);

// Receives until `bytes` arrived (spinning or blocking); bytes received.
size_t receiveAll(int fd, std::vector<char>& buffer, size_t bytes, bool spin);

// Seconds for stream, sent by the started server, to reach a plain client
// that reads it through a plain socket as fast as it can; 0 on failure.
double plainCopySeconds(sim::SimServer& server, const std::string& stream);
// The same, with the client handing what it has received to take, which
// returns the bytes it used from the front (whole messages); the rest waits
// for the next receive.
double plainReadSeconds(sim::SimServer& server, const std::string& stream,
                        const std::function<size_t(const char*, size_t)>& take);

// A plain client of a stream from a server on 127.0.0.1: it connects, sends
// request, and a thread of its own blocks until bytes are readable, receives
// them and counts them, decoding nothing, until destroyed.
class PlainStreamReader {
public:
    PlainStreamReader(uint16_t port, const std::string& request);
    ~PlainStreamReader();
    PlainStreamReader(const PlainStreamReader&) = delete;
    PlainStreamReader& operator=(const PlainStreamReader&) = delete;

    bool ok() const { return m_ok; }
    long long bytes() const { return m_bytes.load(std::memory_order_relaxed); }

private:
    int m_fd;
    bool m_ok = false;
    std::atomic<long long> m_bytes{0};
    std::thread m_reader;
};

// A simulated back-end run as a program of its own, so that its threads' CPU
// time is not this process's. The program prints "NAME <port>" lines, the one
// named `last` last; a thread of ours then counts every further line by its
// text. Its end of input ends it.
class SimProgram {
public:
    SimProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& last);
    ~SimProgram();
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    // Every port line up to the last was read.
    bool ok() const { return m_ok; }
    // 0 for a name it did not print.
    uint16_t port(const std::string& name) const;
    int lines(const std::string& text);
    bool waitForLines(const std::string& text, int count, int timeoutMs);

private:
    void countLines();

    QX::os::ChildProcess m_program;
    std::map<std::string, uint16_t> m_ports;
    bool m_ok = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, int> m_lines;
    std::thread m_reader;
};

// Straight little-endian reads from memory with no checks: the floor the
// library's decoders are set against.
class PlainReader {
public:
    PlainReader(const char* data, size_t size) : m_p(data), m_end(data + size) {}
    bool atEnd() const { return m_p >= m_end; }

    void skip(size_t n) { m_p += n; }
    void copy(void* out, size_t n)
    {
        std::memcpy(out, m_p, n);
        m_p += n;
    }
    int32_t i32()
    {
        int32_t v;
        copy(&v, 4);
        return v;
    }
    // A text into its fixed field, cut to fit, the rest zeroed.
    template <size_t N>
    void text(char (&field)[N])
    {
        const int32_t n = i32();
        const size_t length = n > 0 ? static_cast<size_t>(n) : 0;
        const size_t kept = std::min(length, N - 1);
        std::memcpy(field, m_p, kept);
        std::memset(field + kept, 0, N - kept);
        m_p += length;
    }

private:
    const char* m_p;
    const char* const m_end;
};

// Printing: a figure with its spread, and a ratio line (one value, or the
// median and range of per-run values).
void printFigure(const char* label, const Spread& s, const char* unit);
void printLatency(const char* label, const LatencySpread& l);
// a / b, or 0 when b is not positive.
double ratio(double a, double b);
void printRatio(const char* label, double value, const char* target);
void printRatio(const char* label, const Spread& s, const char* target);

// (e) of both benchmarks: one run's CPU (share of one core) of the handle and
// of the plain reader, and the messages each received per second.
struct StreamRun {
    double handle = -1;
    double plain = -1;
    double handleReceived = 0;
    double plainReceived = 0;
};

// One rate's figures over its runs, in percent of a core; received as a
// share of the rate.
struct RateFigures {
    int rate;
    int runs;
    Spread handle, plain, ratio, handleReceived, plainReceived;
};

// Measures each rate `runs` times; a run in which either reader received
// nothing failed (it says so on stderr) and is left out.
std::vector<RateFigures> streamFigures(const std::vector<int>& rates, int runs,
                                       const std::function<StreamRun(int rate)>& measure);
// Prints them as "<rate> <unit>/s: <handle> ..." with their targets.
void printStreamFigures(const std::vector<RateFigures>& rates, const char* unit, const char* handle);

// "CPUs this process may run on: N (of M)" and how to restrict it.
void printCpus();

} // namespace bench

#pragma once
// What the benchmarks share: repeated runs summarised as median and spread,
// latency samples, plain-socket floors (request/reply ping-pongs with both
// ends spinning or both blocking), the CPU time of an idle stretch, and the
// lines they print.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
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
// an idle stretch costs, as a share of one core.
double cpuShareWhileIdle(double seconds);

// Receives until `bytes` arrived (spinning or blocking); bytes received.
size_t receiveAll(int fd, std::vector<char>& buffer, size_t bytes, bool spin);

// Seconds for stream, sent by the started server, to reach a plain client
// that reads it through a plain socket as fast as it can; 0 on failure.
double plainCopySeconds(sim::SimServer& server, const std::string& stream);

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

// Printing: a figure with its spread, and a ratio line.
void printFigure(const char* label, const Spread& s, const char* unit);
void printLatency(const char* label, const LatencySpread& l);
void printRatio(const char* label, double value, const char* target);

} // namespace bench

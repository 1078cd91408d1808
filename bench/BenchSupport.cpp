/*
 * Timing and plain-socket helpers that turn repeated measurements into printable figures. Samples
 * are taken on a steady clock, sorted and reduced to a median with either a range or a 99th
 * percentile, and a failed measurement comes back as zeros. The socket exchanges share one receive
 * loop that counts bytes without keeping them, so they measure transport and no decoding. Threads
 * started here borrow the caller's locals and are joined before the function returns.
 */
#include "BenchSupport.h"

#include "framework/Platform/Time.h"
#include "sim/SimServer.h"
#include "sim/SimSocket.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace bench {

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's order survives. An even count takes the upper middle value:
// four runs give index 2, the third smallest. No values give zeros, which is how a skipped section
// comes out.
Spread spreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    s.median = values[values.size() / 2];
    s.low = values.front();
    s.high = values.back();
    return s;
}

Spread repeat(int runs, const std::function<double()>& run)
{
    std::vector<double> values;
    for (int i = 0; i < runs; ++i)
        values.push_back(run());
    return spreadOf(values);
}

Latency latencyOf(std::vector<double> micros)
{
    Latency l;
    if (micros.empty())
        return l;
    std::sort(micros.begin(), micros.end());
    l.median = micros[micros.size() / 2];
    // 2000 samples pick index 1980; 20 samples pick index 19, so for short runs this is simply the
    // largest sample.
    l.p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    return l;
}

// Percentiles are taken within each run and then spread across runs, so one disturbed run widens
// the range instead of mixing its samples into the others.
LatencySpread repeatLatency(int runs, const std::function<Latency()>& run)
{
    std::vector<double> medians;
    std::vector<double> p99s;
    for (int i = 0; i < runs; ++i) {
        const Latency l = run();
        medians.push_back(l.median);
        p99s.push_back(l.p99);
    }
    return LatencySpread{spreadOf(medians), spreadOf(p99s)};
}

bool spinUntil(const std::function<bool()>& condition, double timeoutSeconds)
{
    const Clock::time_point start = Clock::now();
    while (!condition()) {
        // Checked only after the condition failed, so even a zero timeout tests the condition
        // once.
        if (secondsSince(start) > timeoutSeconds)
            return false;
        std::this_thread::yield();
    }
    return true;
}

size_t receiveAll(int fd, std::vector<char>& buffer, size_t bytes, bool spin)
{
    size_t received = 0;
    const Clock::time_point start = Clock::now();
    while (received < bytes && secondsSince(start) < 60) {
        // Each read overwrites the buffer from its start and may take more than is still missing,
        // so the result can exceed the bytes asked for. That suits request/reply use, where the
        // peer sends nothing further until answered.
        const int n = sim::recvSome(fd, buffer.data(), static_cast<int>(buffer.size()), spin ? 0 : 1000);
        // Tested before the general failure check, so a quiet socket is retried until the 60
        // seconds run out.
        if (n == sim::kRecvTimeout)
            continue;
        if (n <= 0)
            break;
        received += static_cast<size_t>(n);
    }
    return received;
}

Latency plainPingPong(size_t requestBytes, size_t replyBytes, int rounds, bool spin)
{
    // Port 0 lets the system pick a free port, which is read back for the client.
    const int listener = sim::listenLoopback(0);
    if (listener == sim::kNoSocket)
        return Latency();
    const uint16_t port = sim::localPort(listener);
    std::thread server([&] {
        const int fd = sim::acceptConnection(listener, 5000);
        if (fd == sim::kNoSocket)
            return;
        std::vector<char> buffer(65536);
        const std::string reply(replyBytes, 'r');
        for (int i = 0; i < rounds; ++i) {
            if (receiveAll(fd, buffer, requestBytes, spin) < requestBytes)
                break;
            if (!sim::sendAll(fd, reply.data(), reply.size()))
                break;
        }
        sim::closeSocket(fd);
    });
    const int fd = sim::connectLoopback(port);
    std::vector<double> micros;
    if (fd != sim::kNoSocket) {
        const std::string request(requestBytes, 'q');
        std::vector<char> buffer(65536);
        for (int i = 0; i < rounds; ++i) {
            const Clock::time_point start = Clock::now();
            if (!sim::sendAll(fd, request.data(), request.size()))
                break;
            if (receiveAll(fd, buffer, replyBytes, spin) < replyBytes)
                break;
            micros.push_back(secondsSince(start) * 1e6);
        }
        // Closing before the join ends the server's receive if the client left its loop early.
        sim::closeSocket(fd);
    }
    // The thread uses the listener and this function's parameters by reference, so it must finish
    // before the listener closes.
    server.join();
    sim::closeSocket(listener);
    return latencyOf(micros);
}

Latency plainSpinningClient(int fd, const std::string& request, size_t replyBytes, int rounds)
{
    std::vector<char> buffer(65536);
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        const Clock::time_point start = Clock::now();
        if (!sim::sendAll(fd, request.data(), request.size()))
            break;
        if (receiveAll(fd, buffer, replyBytes, true) < replyBytes)
            break;
        micros.push_back(secondsSince(start) * 1e6);
    }
    return latencyOf(micros);
}

double cpuShareWhileIdle(double seconds)
{
    const uint64_t cpuBefore = QX::os::processCpuMicros();
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = secondsSince(start);
    // Divides by measured time, since a sleep may overrun: 15000 microseconds of CPU over 1.5
    // seconds give 0.01. Every thread of the process counts, so the result can pass 1.
    return static_cast<double>(QX::os::processCpuMicros() - cpuBefore) / 1e6 / wall;
}

void printFigure(const char* label, const Spread& s, const char* unit)
{
    std::printf("    %-44s %12.4g %-8s (runs %.4g .. %.4g)\n", label, s.median, unit, s.low, s.high);
}

void printLatency(const char* label, const LatencySpread& l)
{
    std::printf("    %-44s median %8.1f us (%.1f .. %.1f)   p99 %8.1f us (%.1f .. %.1f)\n", label,
                l.median.median, l.median.low, l.median.high, l.p99.median, l.p99.low, l.p99.high);
}

void printRatio(const char* label, double value, const char* target)
{
    std::printf("    %-44s %8.3f   %s\n", label, value, target);
}

double plainCopySeconds(sim::SimServer& server, const std::string& stream)
{
    const int fd = sim::connectLoopback(server.port());
    if (fd == sim::kNoSocket)
        return 0;
    if (!server.waitForConnections(1)) {
        sim::closeSocket(fd);
        return 0;
    }
    std::vector<char> buffer(49152);
    const Clock::time_point start = Clock::now();
    // Sending needs its own thread: a stream larger than the socket buffers would block until
    // someone reads.
    std::thread sender([&] { server.send(stream); });
    const size_t received = receiveAll(fd, buffer, stream.size(), false);
    const double seconds = secondsSince(start);
    sim::closeSocket(fd);
    sender.join();
    return received == stream.size() ? seconds : 0;
}

} // namespace bench

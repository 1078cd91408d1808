/*
 * Times transfers, measures CPU use and message rates, and prints the results for the benchmarks.
 * Repeated runs are reduced to a median with its extremes, and latencies also to a 99th
 * percentile. Plain socket clients supply the baseline figures that a handle's figures are divided
 * by. The other end is a local thread, a SimServer or a child program; the child first announces
 * its ports as output lines, after which a reader thread counts its further lines.
 */
#include "BenchSupport.h"

#include "framework/Platform/Process.h"
#include "framework/Platform/Time.h"
#include "sim/SimServer.h"
#include "sim/SimSocket.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace bench {

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's samples keep their order. With an even count the upper
// middle value is the median: 1, 2, 3, 4 gives 3. No samples give a default Spread.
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
    // 1000 samples pick index 990, so nine samples lie above it. With 100 samples or fewer this is
    // simply the largest one.
    l.p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    return l;
}

// Medians and 99th percentiles are spread separately, so the two middle figures may come from
// different runs.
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

// Yields instead of sleeping, which notices the change without a sleep's delay but keeps a core
// busy. The condition is tested before the clock, so one that already holds succeeds even with a
// timeout of 0.
bool spinUntil(const std::function<bool()>& condition, double timeoutSeconds)
{
    const Clock::time_point start = Clock::now();
    while (!condition()) {
        if (secondsSince(start) > timeoutSeconds)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Only counts: each read overwrites the buffer from its start. The result can exceed bytes when
// more data was waiting, and is smaller when the connection ended or 60 seconds passed, so a
// smaller result is the sign of failure.
size_t receiveAll(int fd, std::vector<char>& buffer, size_t bytes, bool spin)
{
    size_t received = 0;
    const Clock::time_point start = Clock::now();
    while (received < bytes && secondsSince(start) < 60) {
        // Spinning polls with no wait; otherwise the read blocks for a second at most, so the
        // 60-second limit is still looked at on a silent connection.
        const int n = sim::recvSome(fd, buffer.data(), static_cast<int>(buffer.size()), spin ? 0 : 1000);
        if (n == sim::kRecvTimeout)
            continue;
        if (n <= 0)
            break;
        received += static_cast<size_t>(n);
    }
    return received;
}

// The two sides strictly take turns: a reply leaves only after the whole request has come, and the
// next request only after the whole reply. A read that takes all waiting bytes therefore cannot
// swallow part of a later message.
Latency plainPingPong(size_t requestBytes, size_t replyBytes, int rounds, bool spin)
{
    // Port 0 lets the system choose a free port, which is read back below. Listening starts before
    // the client connects, so the connection can queue even if the server thread has not reached
    // its accept.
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
        // Closed before the join, so that a server still waiting for a request sees the connection
        // end and does not sit out its 60 seconds.
        sim::closeSocket(fd);
    }
    server.join();
    sim::closeSocket(listener);
    return latencyOf(micros);
}

// Uses a connection that the caller opened and leaves it open. A broken round ends the loop
// without adding a sample, so the figures cover completed rounds only.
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
    // CPU time of the whole process over measured wall time: 500000 microseconds of CPU in 2
    // seconds gives 0.25. Several busy threads can take it above 1. The wall time is measured
    // because a sleep may last longer than asked.
    return static_cast<double>(QX::os::processCpuMicros() - cpuBefore) / 1e6 / wall;
}

// Passing activity in the process can only add CPU time, so the smallest share comes nearest to
// the idle cost. The first stretch lies outside the loop and is measured even when stretches is
// below 1.
double quietestShareWhileIdle(double seconds, int stretches)
{
    double least = cpuShareWhileIdle(seconds);
    for (int i = 1; i < stretches; ++i)
        least = std::min(least, cpuShareWhileIdle(seconds));
    return least;
}

void settleStream()
{
    std::this_thread::sleep_for(std::chrono::duration<double>(kStreamSettleSeconds));
}

// count must return a running total, as only its growth is used: from 500 to 2500 in 2 seconds
// gives 1000 per second. Both calls of count lie outside the CPU readings, so counting is not
// charged to the stream.
StreamShare measureStream(double seconds, const std::function<long long()>& count)
{
    const long long countBefore = count();
    const uint64_t cpuBefore = QX::os::processCpuMicros();
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = secondsSince(start);
    const uint64_t cpuAfter = QX::os::processCpuMicros();
    StreamShare share;
    share.cpu = static_cast<double>(cpuAfter - cpuBefore) / 1e6 / wall;
    share.perSecond = static_cast<double>(count() - countBefore) / wall;
    return share;
}

// Costs far less CPU than spinUntil, but may notice the change some 10 ms late.
bool sleepUntil(const std::function<bool()>& condition, double timeoutSeconds)
{
    const Clock::time_point start = Clock::now();
    while (!condition()) {
        if (secondsSince(start) > timeoutSeconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

PlainStreamReader::PlainStreamReader(uint16_t port, const std::string& request) : m_fd(sim::connectLoopback(port))
{
    if (m_fd == sim::kNoSocket || !sim::sendAll(m_fd, request.data(), request.size()))
        return;
    // Reached only when both the connection and the request succeeded. Otherwise no thread is
    // started, which is why the destructor asks whether it is joinable.
    m_ok = true;
    m_reader = std::thread([this] {
        std::vector<char> buffer(65536);
        for (;;) {
            // Waits a second at most, so that an idle stream costs next to
            // nothing; the destructor's shutdown ends the wait at once.
            const int n = sim::recvSome(m_fd, buffer.data(), static_cast<int>(buffer.size()), 1000);
            if (n == sim::kRecvTimeout)
                continue;
            if (n <= 0)
                return;
            // Relaxed order is enough, since the counter publishes no other data.
            m_bytes.fetch_add(n, std::memory_order_relaxed);
        }
    });
}

PlainStreamReader::~PlainStreamReader()
{
    // The order matters: shutdown wakes the reader, the join waits until it has stopped using the
    // descriptor, and only then is it closed. Closing earlier could let the system reuse the
    // number under a running read.
    sim::shutdownSocket(m_fd);
    if (m_reader.joinable())
        m_reader.join();
    sim::closeSocket(m_fd);
}

// Blocks until the program has printed the line for last or its output ends; in the second case
// m_ok stays false. A line such as "feed 5001" stores port 5001 under feed, and a line without a
// space is skipped.
SimProgram::SimProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& last)
    : m_program(program, arguments)
{
    std::string line;
    while (!m_ok && m_program.readLine(line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        const std::string name = line.substr(0, space);
        m_ports[name] = static_cast<uint16_t>(std::atoi(line.c_str() + space + 1));
        m_ok = name == last;
    }
    // Started only after the loop above, so that two threads do not read the output at once. The
    // lines read there are not in the counts.
    m_reader = std::thread([this] { countLines(); });
}

SimProgram::~SimProgram()
{
    // The join returns only when the program's output ends, so its input has to be ended first.
    // finish comes last because the reader uses m_program until then.
    m_program.endInput();
    m_reader.join(); // its output ends as it ends
    m_program.finish();
}

uint16_t SimProgram::port(const std::string& name) const
{
    const auto found = m_ports.find(name);
    return found != m_ports.end() ? found->second : 0;
}

// Counts lines equal to the whole text, not lines containing it. Asking for an unseen text adds it
// with a count of 0, so even this read needs the lock.
int SimProgram::lines(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines[text];
}

// Lines that arrived before the call count as well: to wait for one more after two have come, ask
// for 3.
bool SimProgram::waitForLines(const std::string& text, int count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_lines[text] >= count; });
}

void SimProgram::countLines()
{
    std::string line;
    while (m_program.readLine(line)) {
        {
            // The inner scope frees the lock before the waiters are woken and before the next
            // read, which may block for long.
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_lines[line];
        }
        m_changed.notify_all();
    }
}

void printFigure(const char* label, const Spread& s, const char* unit)
{
    std::printf("    %-44s %12.4g %-8s (runs %.4g .. %.4g)\n", label, s.median, unit, s.low, s.high);
}

void printLatency(const char* label, const LatencySpread& l)
{
    std::printf("    %-44s median %8.1f us (%.1f .. %.1f)   p99 %8.1f us (%.1f .. %.1f)\n", label, l.median.median,
                l.median.low, l.median.high, l.p99.median, l.p99.low, l.p99.high);
}

void printRatio(const char* label, double value, const char* target)
{
    std::printf("    %-44s %8.3f   %s\n", label, value, target);
}

void printRatio(const char* label, const Spread& s, const char* target)
{
    std::printf("    %-44s %8.3f   (runs %.3f .. %.3f)   %s\n", label, s.median, s.low, s.high, target);
}

// The taskset hint is left out when exactly 4 CPUs are usable.
void printCpus()
{
    const int usable = QX::os::usableCpuCount();
    const unsigned online = std::thread::hardware_concurrency();
    const char* const how = usable == 4 ? "" : " For 4 CPUs run the benchmark as `taskset -c 0-3 <benchmark> ...`.";
    std::printf("    CPUs this process may run on: %d (of %u); the back-end program inherits them and runs on the\n"
                "    same CPUs.%s\n",
                usable, online, how);
}

namespace {

// Connects a plain client to the started server, then times read(fd) while a
// thread of its own has the server send stream; read returns the bytes it
// took. The seconds, or 0 when not all of the stream came.
double timedPlainRead(sim::SimServer& server, const std::string& stream, const std::function<size_t(int fd)>& read)
{
    const int fd = sim::connectLoopback(server.port());
    if (fd == sim::kNoSocket)
        return 0;
    // Waiting for the server to have the connection keeps the time of accepting it out of the
    // measurement.
    if (!server.waitForConnections(1)) {
        sim::closeSocket(fd);
        return 0;
    }
    const Clock::time_point start = Clock::now();
    // Needs its own thread: a stream larger than the socket buffers blocks its sender until
    // somebody reads.
    std::thread sender([&] { server.sendStream(stream); });
    const size_t taken = read(fd);
    const double seconds = secondsSince(start);
    // Closed before the join, so a sender still blocked after the read gave up gets an error and
    // can end.
    sim::closeSocket(fd);
    sender.join();
    return taken == stream.size() ? seconds : 0;
}

} // namespace

// Receives the stream and drops it, with the same buffer size as plainReadSeconds, so the
// difference between the two shows what take and the moving of leftovers cost.
double plainCopySeconds(sim::SimServer& server, const std::string& stream)
{
    std::vector<char> buffer(49152);
    return timedPlainRead(server, stream, [&](int fd) { return receiveAll(fd, buffer, stream.size(), false); });
}

double plainReadSeconds(sim::SimServer& server, const std::string& stream,
                        const std::function<size_t(const char*, size_t)>& take)
{
    std::vector<char> buffer(49152);
    return timedPlainRead(server, stream, [&](int fd) {
        size_t held = 0; // bytes received and not yet taken, at the buffer's front
        size_t taken = 0;
        const Clock::time_point start = Clock::now();
        while (taken < stream.size() && secondsSince(start) < 60) {
            const int n = sim::recvSome(fd, buffer.data() + held, static_cast<int>(buffer.size() - held), 1000);
            if (n == sim::kRecvTimeout)
                continue;
            if (n <= 0)
                break;
            held += static_cast<size_t>(n);
            // take returns how many of the held bytes it used, which must not exceed held. If it
            // uses 80 of 100, the other 20 move to the front and the next receive continues at
            // offset 20, so a message split between two receives is seen whole.
            const size_t used = take(buffer.data(), held);
            taken += used;
            held -= used;
            std::memmove(buffer.data(), buffer.data() + used, held);
        }
        return taken;
    });
}

// A divisor of 0, such as the time of a failed read, gives 0 instead of infinity.
double ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

std::vector<RateFigures> streamFigures(const std::vector<int>& rates, int runs,
                                       const std::function<StreamRun(int rate)>& measure)
{
    std::vector<RateFigures> figures;
    for (const int rate : rates) {
        std::vector<double> handle, plain, ratios, handleReceived, plainReceived;
        for (int i = 0; i < runs; ++i) {
            const StreamRun run = measure(rate);
            // A run in which either side received nothing is dropped, so the reported number of
            // runs can be smaller than runs.
            if (run.handleReceived <= 0 || run.plainReceived <= 0)
                continue;
            handle.push_back(run.handle * 100);
            plain.push_back(run.plain * 100);
            // The ratio is taken within one run, so both shares saw the same conditions. Received
            // figures are fractions of the rate: 990 per second at a rate of 1000 gives 0.99.
            ratios.push_back(ratio(run.handle, run.plain));
            handleReceived.push_back(run.handleReceived / rate);
            plainReceived.push_back(run.plainReceived / rate);
        }
        figures.push_back({rate, static_cast<int>(handle.size()), spreadOf(handle), spreadOf(plain), spreadOf(ratios),
                           spreadOf(handleReceived), spreadOf(plainReceived)});
    }
    return figures;
}

void printStreamFigures(const std::vector<RateFigures>& rates, const char* unit, const char* handle)
{
    for (const RateFigures& r : rates) {
        char label[64];
        std::snprintf(label, sizeof label, "%d %s/s: %s (%d runs)", r.rate, unit, handle, r.runs);
        printFigure(label, r.handle, "% core");
        std::snprintf(label, sizeof label, "%d %s/s: plain blocking reader", r.rate, unit);
        printFigure(label, r.plain, "% core");
        std::snprintf(label, sizeof label, "%d %s/s: handle received / sent", r.rate, unit);
        printRatio(label, r.handleReceived, "");
        std::snprintf(label, sizeof label, "%d %s/s: plain reader received / sent", r.rate, unit);
        printRatio(label, r.plainReceived, "");
        std::snprintf(label, sizeof label, "%d %s/s: handle / plain reader", r.rate, unit);
        // The ratio's target is printed from 1000 per second upwards, the limits on the share of a
        // core only at exactly 100 and 1000; other rates show bare figures.
        printRatio(label, r.ratio, r.rate >= 1000 ? "(target <= 1.5x plain)" : "");
        std::snprintf(label, sizeof label, "%d %s/s: handle, %% of a core", r.rate, unit);
        printRatio(label, r.handle.median, r.rate == 100 ? "(target <= 0.5)" : r.rate == 1000 ? "(target <= 2)" : "");
    }
}

} // namespace bench

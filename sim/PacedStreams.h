#pragma once
// Streams of messages sent at a steady rate, each on a thread of its own: what
// the simulated programs send when a benchmark asks for a market-data stream
// (ticks or bars) at so many messages per second. Message i is due i/rate
// seconds after the stream starts; one that falls behind catches up at once,
// so the rate holds over any stretch longer than a few periods.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

class PacedStreams {
public:
    // Sends one message; false ends the stream (its connection has ended).
    using Send = std::function<bool()>;

    PacedStreams() = default;
    ~PacedStreams();
    PacedStreams(const PacedStreams&) = delete;
    PacedStreams& operator=(const PacedStreams&) = delete;

    // Starts a stream of perSecond messages a second (refused once stopped).
    void start(double perSecond, Send send);
    // Ends every stream and joins its thread; no stream starts after it.
    void stop();

private:
    void run(double perSecond, const Send& send);

    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace sim

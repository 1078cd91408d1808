#pragma once
#include <functional>
#include <map>

// Per-key event rate meter: publishes the count of each completed period.
// Not thread-safe; calls on one object are serialised by the caller.
class Watcher {
public:
    struct State {
        int value = 0;       // count of the last complete period
        int period = 100000; // clock ticks (ms) per period
        int count = 0;       // events in the current period
        int elapsed = 0;     // ticks accumulated in the current period
        int last = 0;        // clock reading at the last start or add
    };

    // Milliseconds since the process started; injectable so that periods can
    // be tested without waiting.
    using Clock = std::function<long()>;

    Watcher();
    explicit Watcher(Clock clock);

    void setPeriod(int key, int period);
    void start(int key);
    void add(int key, int n);
    int value(int key);

private:
    int now() const;

    Clock m_clock;
    std::map<int, State> m_states;
};

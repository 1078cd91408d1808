#pragma once
#include <map>

// Per-key event rate meter: publishes the count of each completed period.
// Not thread-safe; calls on one object are serialised by the caller.
class Watcher {
public:
    struct State {
        int value = 0;
        int period = 100000;
        int count = 0;
        int elapsed = 0;
        int last = 0;
    };

    void setPeriod(int key, int period);
    void start(int key);
    void add(int key, int n);
    int value(int key);

protected:
    // The clock in milliseconds since the process started; tests may replace it.
    virtual int now() const;

public:
    virtual ~Watcher() = default;

private:
    std::map<int, State> m_states;
};

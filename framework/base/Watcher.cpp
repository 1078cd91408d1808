#include "Watcher.h"

#include "framework/Platform/Time.h"

#include <utility>

Watcher::Watcher() : m_clock(&QX::os::processClockMs)
{
}

Watcher::Watcher(Clock clock) : m_clock(std::move(clock))
{
}

int Watcher::now() const
{
    return static_cast<int>(m_clock());
}

void Watcher::setPeriod(int key, int period)
{
    m_states[key].period = period;
}

void Watcher::start(int key)
{
    m_states[key].last = now();
}

void Watcher::add(int key, int n)
{
    State& s = m_states[key];
    const int t = now();
    s.count += n;
    s.elapsed += t - s.last;
    s.last = t;
    // Equal is not enough; the overshoot is not carried into the next period.
    if (s.elapsed > s.period) {
        // With a period of 1000, an add at elapsed 1000 publishes nothing; one at 1001 publishes a
        // count including its own n.
        s.value = s.count;
        s.count = 0;
        s.elapsed = 0;
    }
}

int Watcher::value(int key)
{
    return m_states[key].value;
}

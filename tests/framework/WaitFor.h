#pragma once
// Waiting for a condition in tests: generous limits, no timing assertions.
#include "framework/Platform/Time.h"

#include <cstdint>

namespace qxtest {

template <class Condition>
bool waitFor(Condition condition, uint32_t timeoutMs = 10000)
{
    const uint64_t deadline = QX::os::monotonicMs() + timeoutMs;
    while (!condition()) {
        if (QX::os::monotonicMs() >= deadline)
            return condition();
        QX::os::sleepMs(1);
    }
    return true;
}

} // namespace qxtest

#pragma once
#include <cstdint>

namespace QX {

// A unit of work for a ThreadPool. The worker calls run(), then done() with
// run()'s result; after done() returns the worker no longer touches the task,
// so done() may delete it or post it again.
class Task {
public:
    Task() = default;
    virtual ~Task() = default;
    virtual intptr_t run() { return 0; }
    virtual void done(intptr_t /*result*/) {}
};

} // namespace QX

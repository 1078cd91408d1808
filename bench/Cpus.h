#pragma once
// How many CPUs this process may run on (its affinity, as `taskset` sets it),
// which the benchmarks print beside figures that depend on it. The library's
// OS layer has no such call, and the benchmarks must not change it; so, as the
// simulated back-end does for its sockets, they keep this one call in a pair
// of sources of their own.
namespace bench {

// 0 when the system does not say.
int usableCpus();

} // namespace bench

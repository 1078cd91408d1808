/*
 * Counts the CPUs in the calling thread's affinity mask, which pid 0 selects.
 */
#include "Cpus.h"

#include <sched.h>

namespace bench {

int usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    return CPU_COUNT(&set);
}

} // namespace bench

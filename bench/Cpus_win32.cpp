/*
 * Counts the set bits of the process affinity mask.
 */
#include "Cpus.h"

#include <windows.h>

namespace bench {

int usableCpus()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return 0;
    int count = 0;
    // Each pass clears the lowest set bit: 12, 8, 0 counts 2.
    for (; process != 0; process &= process - 1)
        ++count;
    return count;
}

} // namespace bench

#include "WorkThread.h"

#include "ThreadPool.h"

namespace QX {

uint32_t WorkThread::run()
{
    // m_running is tested before every pop, so a worker that outlived its
    // pool's destructor ends here without touching the pool again.
    while (m_running) {
        Task* const task = m_pool->popTask();
        if (!task)
            break;
        const intptr_t result = task->run();
        task->done(result);
    }
    return 0;
}

} // namespace QX

/*
 * Ids are appended at the back and taken from the front under one mutex, and a taker polls instead
 * of being woken by add().
 */
#include "kvex/OrderIdPool.h"

#include "framework/Platform/Time.h"

void OrderIdPool::add(const std::vector<int32_t>& ids)
{
    QX::MutexLock lock(m_mutex);
    m_ids.insert(m_ids.end(), ids.begin(), ids.end());
}

size_t OrderIdPool::size() const
{
    QX::MutexLock lock(m_mutex);
    return m_ids.size();
}

template <typename Id>
void OrderIdPool::takeInto(int n, std::vector<Id>* out)
{
    if (out == nullptr)
        return;
    for (int waits = 0;; ++waits) {
        {
            QX::MutexLock lock(m_mutex);
            // The sign is tested first, because a negative n cast to size_t would become a huge
            // count. With n = 0 this succeeds at once.
            if (n >= 0 && m_ids.size() >= static_cast<size_t>(n)) {
                const auto first = m_ids.begin();
                const auto last = first + n;
                out->insert(out->end(), first, last);
                m_ids.erase(first, last);
                return;
            }
        }
        // Tested after the look, so 100 sleeps give 101 looks.
        if (waits == kWaits || m_waitsEnded.load())
            return;
        QX::os::sleepMs(kWaitMs);
    }
}

void OrderIdPool::take(int n, std::vector<int32_t>* out)
{
    takeInto(n, out);
}

void OrderIdPool::take(int n, std::vector<long>* out)
{
    takeInto(n, out);
}

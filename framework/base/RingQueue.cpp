#include "RingQueue.h"

#include "Logger.h"

#include <algorithm>
#include <cstring>

RingQueue::RingQueue(int capacity)
    : m_buffer(new char[capacity]),
      m_write(m_buffer.get()),
      m_read(m_buffer.get()),
      m_begin(m_buffer.get()),
      m_end(m_buffer.get() + capacity),
      m_savedWrite(m_buffer.get()),
      m_savedRead(m_buffer.get())
{
}

RingQueue::~RingQueue() = default;

void RingQueue::reset()
{
    // Cleared first: a request that comes meanwhile stays, and costs one
    // more reset at the latest as the first receive step of the connection
    // that asked for it begins, before any of its bytes come in.
    m_resetRequested.store(false);
    m_write = m_read = m_savedWrite = m_savedRead = m_begin;
    // Bytes parked for the old stream must not be sent on the new one.
    m_overflow.clear();
    m_savedOverflow = 0;
    ++m_resets;
    m_consumed = 0;
}

bool RingQueue::requestReset()
{
    // Set before the attempt: a holder that keeps the attempt out is still
    // inside, and finds the request at its next keep().
    m_resetRequested.store(true);
    if (!m_mutex.tryLock(0))
        return false;
    // The mutex is recursive: a transaction of this thread's own may be the
    // one in progress (a callback run by a decoder), and must not be pulled
    // from under it.
    const bool idle = !m_inTransaction;
    if (idle)
        reset();
    m_mutex.unlock();
    return idle;
}

void RingQueue::setCommitHook(CommitHook hook, void* context)
{
    QX::MutexLock lock(m_mutex);
    m_commitHook = hook;
    m_commitContext = context;
}

void RingQueue::lock()
{
    m_mutex.lock();
    m_inTransaction = true;
    m_keptWrites = false;
    if (m_resetRequested.load())
        reset();
    m_savedWrite = m_write;
    m_savedRead = m_read;
    m_savedOverflow = m_overflow.size();
}

bool RingQueue::resetAsRequested()
{
    reset();
    return false;
}

void RingQueue::unlock(bool rollback)
{
    if (rollback) {
        m_write = m_savedWrite;
        m_read = m_savedRead;
        // Blocks parked by this transaction go with it; older ones keep
        // their place.
        while (m_overflow.size() > m_savedOverflow)
            m_overflow.pop_back();
    } else {
        m_consumed += static_cast<uint64_t>(distance(m_savedRead, m_read));
    }
    const bool wrote = m_keptWrites || m_write != m_savedWrite || m_overflow.size() > m_savedOverflow;
    // The transaction is settled: what it read may now be overwritten.
    m_savedWrite = m_write;
    m_savedRead = m_read;
    drainOverflow();
    m_savedOverflow = m_overflow.size();
    m_inTransaction = false;
    // Still under the mutex: once it is released the bytes may be sent, the
    // answer delivered, and a callback may free the queue's owner, which
    // waits for the mutex before it goes. The hook takes only leaf locks.
    if (wrote && m_commitHook)
        m_commitHook(m_commitContext);
    m_mutex.unlock();
}

// Moves parked bytes into whatever room the transaction left, oldest first,
// so they keep their place in the stream ahead of any later write.
void RingQueue::drainOverflow()
{
    int room = freeBytes();
    if (room <= 0 || m_overflow.empty())
        return;
    m_notDraining = false;
    while (room > 0 && !m_overflow.empty()) {
        ByteArray& front = *m_overflow.front();
        const int n = std::min(room, front.remaining());
        write(front.current(), n);
        if (n == front.remaining())
            m_overflow.pop_front();
        else
            front.advance(n);
        room -= n;
    }
    m_notDraining = true;
}

void RingQueue::copyInWrapping(const char* data, int len)
{
    const int first = std::min(len, static_cast<int>(m_end - m_write));
    std::memcpy(m_write, data, first);
    m_write += first;
    if (m_write == m_end)
        m_write = m_begin;
    if (first < len) {
        std::memcpy(m_begin, data + first, len - first);
        m_write = m_begin + (len - first);
    }
}

void RingQueue::copyOutWrapping(char* out, int len)
{
    const int first = std::min(len, static_cast<int>(m_end - m_read));
    std::memcpy(out, m_read, first);
    m_read += first;
    if (m_read == m_end)
        m_read = m_begin;
    if (first < len) {
        std::memcpy(out + first, m_begin, len - first);
        m_read = m_begin + (len - first);
    }
}

RingQueue::Pieces RingQueue::room(int max)
{
    Pieces p;
    int n = std::min(freeBytes(), max);
    if (n <= 0 || (m_notDraining && !m_overflow.empty()))
        return p;
    p.first = m_write;
    p.firstLen = std::min(n, static_cast<int>(m_end - m_write));
    if (p.firstLen < n) {
        p.second = m_begin;
        p.secondLen = n - p.firstLen;
    }
    return p;
}

RingQueue::Pieces RingQueue::stored(int max)
{
    Pieces p;
    const int n = std::min(usedBytes(), max);
    if (n <= 0)
        return p;
    p.first = m_read;
    p.firstLen = std::min(n, static_cast<int>(m_end - m_read));
    if (p.firstLen < n) {
        p.second = m_begin;
        p.secondLen = n - p.firstLen;
    }
    return p;
}

void RingQueue::wrote(int n)
{
    m_write += n;
    if (m_write >= m_end)
        m_write -= capacity();
}

void RingQueue::readTextWrapping(char* out, int length, int kept)
{
    if (kept > 0)
        copyOut(out, kept);
    skip(length - kept);
    // Nothing from the first NUL on: the field stays zeroed there.
    const char* nul = static_cast<const char*>(std::memchr(out, '\0', static_cast<size_t>(kept)));
    if (nul != nullptr)
        std::memset(out + (nul - out), 0, static_cast<size_t>(kept - (nul - out)));
}

bool RingQueue::enqueueDynamic(const void* data, int len)
{
    if (len < 0) {
        // "enqueueDynamic 编码字符串大小为负数"
        logError("%s", "enqueueDynamic "
                       "\xb1\xe0\xc2\xeb\xd7\xd6\xb7\xfb\xb4\xae\xb4\xf3\xd0\xa1\xce\xaa\xb8\xba\xca\xfd");
        return false;
    }
    if (len == 0)
        return true;
    if (m_overflow.empty() && writableBytes() >= len)
        return write(data, len);
    // Parked whole: a block never straddles the ring and the list.
    m_overflow.push_back(std::make_unique<ByteArray>(data, len));
    return true;
}

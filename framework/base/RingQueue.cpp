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
    m_write = m_read = m_savedWrite = m_savedRead = m_begin;
}

int RingQueue::freeBytes() const { return capacity() - usedBytes() - 1; }

// Bytes read in the current transaction stay in the buffer until it commits,
// because a rollback hands them out again; a write in the same transaction
// must not overwrite them. Without reads this equals freeBytes().
int RingQueue::writableBytes() const
{
    return capacity() - 1 - distance(m_savedRead, m_write);
}

int RingQueue::maxBytes() const { return capacity() - 1; }

void RingQueue::lock()
{
    m_mutex.lock();
    m_savedWrite = m_write;
    m_savedRead = m_read;
}

void RingQueue::unlock(bool rollback)
{
    if (rollback) {
        m_write = m_savedWrite;
        m_read = m_savedRead;
    }
    // The transaction is settled: what it read may now be overwritten.
    m_savedWrite = m_write;
    m_savedRead = m_read;
    drainOverflow();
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

bool RingQueue::write(const void* data, int len)
{
    if (m_notDraining && !m_overflow.empty())
        return false;
    if (writableBytes() < len)
        return false;
    if (len < 1)
        return true;
    copyIn(static_cast<const char*>(data), len);
    return true;
}

void RingQueue::copyIn(const char* data, int len)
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

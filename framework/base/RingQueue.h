#pragma once
#include "ByteArray.h"
#include "framework/Platform/Mutex.h"

#include <cstring>
#include <list>
#include <memory>

// A byte ring with one byte always free, accessed in transactions: lock()
// saves the positions, unlock(rollback) keeps or restores them. write, read and
// enqueueDynamic are only called between lock() and unlock().
class RingQueue {
public:
    explicit RingQueue(int capacity);
    ~RingQueue();
    RingQueue(const RingQueue&) = delete;
    RingQueue& operator=(const RingQueue&) = delete;

    void reset();
    int usedBytes() const { return distance(m_read, m_write); }
    int freeBytes() const;
    int maxBytes() const;

    void lock();
    void unlock(bool rollback);

    bool write(const void* data, int len);
    // Inline: the decoders read every field through here.
    bool read(void* out, int len)
    {
        if (len < 0 || usedBytes() < len)
            return false;
        if (len == 0) {
            // An empty read still leaves a terminated (empty) text behind.
            *static_cast<char*>(out) = '\0';
            return true;
        }
        copyOut(static_cast<char*>(out), len);
        return true;
    }
    bool enqueueDynamic(const void* data, int len);

private:
    int capacity() const { return static_cast<int>(m_end - m_begin); }
    // Bytes from `from` forward to `to` around the ring. Both lie in the
    // buffer, so one wrap at most: a branch rather than a division per field.
    int distance(const char* from, const char* to) const
    {
        const int d = static_cast<int>(to - from);
        return d >= 0 ? d : d + capacity();
    }
    int writableBytes() const;
    // Copies len bytes in at m_write / out from m_read, wrapping at m_end.
    void copyIn(const char* data, int len);
    void copyOut(char* out, int len)
    {
        if (m_end - m_read > len) {  // strictly: m_read never rests on m_end
            std::memcpy(out, m_read, static_cast<size_t>(len));
            m_read += len;
            return;
        }
        copyOutWrapping(out, len);
    }
    void copyOutWrapping(char* out, int len);
    void drainOverflow();

    std::unique_ptr<char[]> m_buffer;  // owns [m_begin, m_end)
    char* m_write;
    char* m_read;
    char* m_begin;
    char* m_end;
    char* m_savedWrite;
    char* m_savedRead;
    QX::Mutex m_mutex;
    bool m_notDraining = true;
    std::list<std::unique_ptr<ByteArray>> m_overflow;
};

// Scoped transaction on a RingQueue: rolls back on scope exit unless
// commitIf(true) was the last word, so an early return never leaves a queue
// locked or half-written.
class RingQueueTransaction {
public:
    explicit RingQueueTransaction(RingQueue& q) : m_queue(q) { m_queue.lock(); }
    ~RingQueueTransaction() { m_queue.unlock(!m_commit); }
    void commitIf(bool ok) { m_commit = ok; }
    RingQueueTransaction(const RingQueueTransaction&) = delete;
    RingQueueTransaction& operator=(const RingQueueTransaction&) = delete;

private:
    RingQueue& m_queue;
    bool m_commit = false;
};

#pragma once
#include "ByteArray.h"
#include "framework/Platform/Mutex.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>

// A byte ring with one byte always free, accessed in transactions: lock()
// saves the positions, unlock(rollback) keeps or restores them. write, read,
// skip and enqueueDynamic are only called between lock() and unlock(). A
// reader that takes several messages in one transaction settles each with
// keep(), so a rollback returns to the last one kept.
class RingQueue {
public:
    // Where the committed stream stands: bytes consumed by committed
    // transactions since the last reset, and how many resets there were. Two
    // equal marks name the same byte of the same stream, so a decoder can tell
    // that the message at the front is the one it saw before.
    struct Mark {
        uint64_t resets = 0;
        uint64_t consumed = 0;
        bool operator==(const Mark& other) const { return resets == other.resets && consumed == other.consumed; }
        bool operator!=(const Mark& other) const { return !(*this == other); }
    };
    // Called at the end of a committed transaction that wrote bytes, before
    // the queue is unlocked (the send queue wakes its poll loop with it); it
    // must take no lock that is held while waiting for this queue.
    using CommitHook = void (*)(void* context);

    explicit RingQueue(int capacity);
    ~RingQueue();
    RingQueue(const RingQueue&) = delete;
    RingQueue& operator=(const RingQueue&) = delete;

    // Empties the ring and the overflow list; a new stream begins.
    void reset();
    // The same as a transaction of its own when nobody holds the queue (this
    // thread's own transaction in progress included); never waits. When it
    // is held, false: the holder empties it at its next keep(), or else the
    // next transaction does as it begins, so no byte of the old stream is
    // read once the holder is done with the message it is at.
    bool requestReset();
    int usedBytes() const { return distance(m_read, m_write); }
    int freeBytes() const { return capacity() - usedBytes() - 1; }
    int maxBytes() const { return capacity() - 1; }
    // Inside a transaction: the bytes from where a rollback returns to fill
    // the ring (for a reader, the message at hand began in a full queue).
    bool fullFromKept() const { return writableBytes() == 0; }
    // The committed stream position; inside a transaction, where it began.
    Mark mark() const { return Mark{m_resets, m_consumed}; }
    void setCommitHook(CommitHook hook, void* context);

    void lock();
    void unlock(bool rollback);
    // Inside a transaction: what it did so far stays, whatever follows; a
    // rollback returns to here. False when a reset was requested meanwhile:
    // the queue is then emptied, and there is nothing more to read.
    bool keep()
    {
        if (m_resetRequested.load())
            return resetAsRequested();
        m_consumed += static_cast<uint64_t>(distance(m_savedRead, m_read));
        m_savedRead = m_read;
        // A reader keeps a message at a time and writes none: the write side
        // is settled only when it moved (the overflow list only grows inside
        // a transaction).
        if (m_write != m_savedWrite || m_overflow.size() != m_savedOverflow) {
            m_keptWrites = true;
            m_savedWrite = m_write;
            m_savedOverflow = m_overflow.size();
        }
        return true;
    }

    // Inline: every field of every message goes through these.
    bool write(const void* data, int len)
    {
        if (m_notDraining && !m_overflow.empty())
            return false; // nothing may overtake parked bytes
        if (len < 1)
            return true;
        if (writableBytes() < len)
            return false;
        copyIn(static_cast<const char*>(data), len);
        return true;
    }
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
    // Consumes len bytes without copying them; false (nothing taken) when
    // fewer are stored.
    bool skip(int len)
    {
        if (len < 0 || usedBytes() < len)
            return false;
        m_read += len;
        if (m_read >= m_end)
            m_read -= capacity();
        return true;
    }
    // Consumes a text of length bytes (length bytes are stored: the caller
    // checked) into out, which the caller zeroed: at most max bytes, and none
    // from the text's first NUL on.
    void readText(char* out, int length, int max)
    {
        const int kept = length < max ? length : max;
        if (m_end - m_read > length) { // contiguous: the usual case
            const char* src = m_read;
            for (int i = 0; i < kept && src[i] != '\0'; ++i)
                out[i] = src[i];
            m_read += length;
            return;
        }
        readTextWrapping(out, length, kept);
    }
    bool enqueueDynamic(const void* data, int len);
    // The stored bytes from the read position up to where the ring wraps (or
    // the stored bytes end), for a reader that decodes them in place and then
    // takes what it read with takeAhead().
    const char* ahead(int* length) const
    {
        const int used = usedBytes();
        const int unwrapped = static_cast<int>(m_end - m_read);
        *length = used < unwrapped ? used : unwrapped;
        return m_read;
    }

    // Consumes n bytes of those ahead() returned: no more than its length.
    void takeAhead(int n)
    {
        m_read += n;
        if (m_read == m_end)
            m_read = m_begin;
    }

    // The ring's memory itself, for a socket step that moves bytes without a
    // copy of its own: up to max bytes of room (or of stored bytes) as at most
    // two pieces, first then second. Only inside a transaction that neither
    // reads nor writes otherwise.
    struct Pieces {
        char* first = nullptr;
        int firstLen = 0;
        char* second = nullptr;
        int secondLen = 0;
    };
    Pieces room(int max);
    Pieces stored(int max);
    // n bytes were put into the room / taken from the stored bytes.
    void wrote(int n);
    void took(int n) { skip(n); }

private:
    int capacity() const { return static_cast<int>(m_end - m_begin); }
    // Bytes from `from` forward to `to` around the ring. Both lie in the
    // buffer, so one wrap at most: a branch rather than a division per field.
    int distance(const char* from, const char* to) const
    {
        const int d = static_cast<int>(to - from);
        return d >= 0 ? d : d + capacity();
    }
    // Bytes read in the current transaction stay in the buffer until it
    // commits, because a rollback hands them out again; a write in the same
    // transaction must not overwrite them. Without reads this is freeBytes().
    int writableBytes() const { return capacity() - 1 - distance(m_savedRead, m_write); }
    void copyIn(const char* data, int len)
    {
        if (m_end - m_write > len) { // strictly: m_write never rests on m_end
            std::memcpy(m_write, data, static_cast<size_t>(len));
            m_write += len;
            return;
        }
        copyInWrapping(data, len);
    }
    void copyOut(char* out, int len)
    {
        if (m_end - m_read > len) { // strictly: m_read never rests on m_end
            std::memcpy(out, m_read, static_cast<size_t>(len));
            m_read += len;
            return;
        }
        copyOutWrapping(out, len);
    }
    void copyInWrapping(const char* data, int len);
    void copyOutWrapping(char* out, int len);
    void readTextWrapping(char* out, int length, int kept);
    void drainOverflow();
    bool resetAsRequested();

    std::unique_ptr<char[]> m_buffer; // owns [m_begin, m_end)
    char* m_write;
    char* m_read;
    char* m_begin;
    char* m_end;
    char* m_savedWrite;
    char* m_savedRead;
    QX::Mutex m_mutex;
    bool m_inTransaction = false; // under m_mutex
    bool m_keptWrites = false;    // the transaction wrote before its last keep()
    // A reset that could not be done at once because the queue was held.
    std::atomic<bool> m_resetRequested{false};
    bool m_notDraining = true;
    std::list<std::unique_ptr<ByteArray>> m_overflow;
    // Overflow blocks that existed when the transaction began: a rollback
    // drops the ones it parked itself.
    size_t m_savedOverflow = 0;
    uint64_t m_resets = 0;
    uint64_t m_consumed = 0;
    CommitHook m_commitHook = nullptr;
    void* m_commitContext = nullptr;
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

// Runs a program of transactions (write, read, enqueueDynamic, commit or roll
// back) on a small ring queue and checks every result against a plain model:
// a deque for the ring and a list of parked blocks.
#include "tests/fuzz/FuzzCheck.h"
#include "framework/base/RingQueue.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

class Model {
public:
    explicit Model(int capacity) : m_capacity(capacity) {}

    int used() const { return static_cast<int>(m_ring.size()); }
    int freeBytes() const { return m_capacity - 1 - used(); }
    // Bytes read in the open transaction are not free for its writes: a
    // rollback must find them intact.
    int writable() const { return freeBytes() - m_readInTransaction; }

    void lock()
    {
        m_saved = m_ring;
        m_savedParked = m_parked.size();
        m_readInTransaction = 0;
    }

    // The saved copy stands for both saved positions: a rollback restores
    // what was read as well as what was written, and drops the blocks the
    // transaction parked.
    void unlock(bool rollback)
    {
        if (rollback) {
            m_ring = m_saved;
            while (m_parked.size() > m_savedParked)
                m_parked.pop_back();
        }
        m_readInTransaction = 0;
        while (freeBytes() > 0 && !m_parked.empty()) {
            std::deque<char>& front = m_parked.front();
            while (freeBytes() > 0 && !front.empty()) {
                m_ring.push_back(front.front());
                front.pop_front();
            }
            if (front.empty())
                m_parked.pop_front();
        }
    }

    bool write(const char* data, int len)
    {
        if (!m_parked.empty() || writable() < len)
            return false;
        for (int i = 0; i < len; ++i)
            m_ring.push_back(data[i]);
        return true;
    }

    bool read(std::vector<char>& out, int len)
    {
        if (len < 0 || used() < len)
            return false;
        if (len == 0) {
            out[0] = '\0';
            return true;
        }
        for (int i = 0; i < len; ++i) {
            out[static_cast<size_t>(i)] = m_ring.front();
            m_ring.pop_front();
        }
        m_readInTransaction += len;
        return true;
    }

    bool enqueueDynamic(const char* data, int len)
    {
        if (len < 0)
            return false;
        if (len == 0)
            return true;
        if (m_parked.empty() && writable() >= len)
            return write(data, len);
        m_parked.emplace_back(data, data + len);
        return true;
    }

private:
    int m_capacity;
    std::deque<char> m_ring;
    std::deque<char> m_saved;
    std::deque<std::deque<char>> m_parked;
    size_t m_savedParked = 0;
    int m_readInTransaction = 0;
};

enum Op : uint8_t { Write, Read, EnqueueDynamic, NegativeLength, Unlock, OpCount };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int capacity = in.ConsumeIntegralInRange<int>(1, 80);
    RingQueue queue(capacity);
    Model model(capacity);

    bool locked = false;
    while (in.remaining_bytes() > 0) {
        if (!locked) {
            queue.lock();
            model.lock();
            locked = true;
        }
        const Op op = static_cast<Op>(in.ConsumeIntegralInRange<int>(0, OpCount - 1));
        const int len = in.ConsumeIntegralInRange<int>(0, 2 * capacity);
        switch (op) {
        case Write:
        case EnqueueDynamic: {
            std::vector<char> bytes = in.ConsumeBytes<char>(static_cast<size_t>(len));
            bytes.resize(static_cast<size_t>(len), 'z');
            const bool got = op == Write ? queue.write(bytes.data(), len) : queue.enqueueDynamic(bytes.data(), len);
            const bool want = op == Write ? model.write(bytes.data(), len) : model.enqueueDynamic(bytes.data(), len);
            CHECK(got == want);
            break;
        }
        case Read: {
            std::vector<char> got(static_cast<size_t>(len) + 1, '\x5a');
            std::vector<char> want = got;
            CHECK(queue.read(got.data(), len) == model.read(want, len));
            CHECK(got == want);
            break;
        }
        case NegativeLength: {
            // Both refuse and touch nothing; the read's buffer stays as it was.
            char canary[4] = {'a', 'b', 'c', 'd'};
            CHECK(!queue.read(canary, -len - 1));
            CHECK(std::memcmp(canary, "abcd", 4) == 0);
            CHECK(queue.write(canary, -len - 1) == model.write(canary, -len - 1));
            break;
        }
        case Unlock: {
            const bool rollback = (len & 1) != 0;
            queue.unlock(rollback);
            model.unlock(rollback);
            locked = false;
            break;
        }
        default: break;
        }
        CHECK(queue.usedBytes() == model.used());
        CHECK(queue.freeBytes() == model.freeBytes());
        CHECK(queue.maxBytes() == capacity - 1);
    }
    if (locked) {
        queue.unlock(false);
        model.unlock(false);
    }
    // Whatever is left comes out in the model's order.
    for (;;) {
        const int n = model.used();
        CHECK(queue.usedBytes() == n);
        if (n == 0)
            break;
        std::vector<char> got(static_cast<size_t>(n)), want(static_cast<size_t>(n));
        queue.lock();
        model.lock();
        CHECK(queue.read(got.data(), n) && model.read(want, n));
        CHECK(got == want);
        queue.unlock(false);
        model.unlock(false);
    }
    return 0;
}

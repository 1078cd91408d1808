#pragma once
// The tests' own wire writer and queue helpers. Expected bytes are built here
// field by field, little-endian, without the library's Coder, so a mistake in
// the codecs cannot hide on both sides.
#include "framework/base/Coder.h"
#include "framework/base/RingQueue.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvextest {

class WireBytes {
public:
    WireBytes& i32(int32_t v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(static_cast<uint8_t>(u >> shift));
        return *this;
    }
    WireBytes& f64(double v)
    {
        uint64_t u = 0;
        std::memcpy(&u, &v, sizeof u);
        for (int shift = 0; shift < 64; shift += 8)
            m_bytes.push_back(static_cast<uint8_t>(u >> shift));
        return *this;
    }
    // A text: int32 length, then the bytes, no terminator.
    WireBytes& text(const std::string& s)
    {
        i32(static_cast<int32_t>(s.size()));
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    WireBytes& append(const WireBytes& other)
    {
        m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
        return *this;
    }
    // Remembers the current length, e.g. where a list element ends.
    WireBytes& mark()
    {
        m_marks.push_back(m_bytes.size());
        return *this;
    }

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    const std::vector<size_t>& marks() const { return m_marks; }
    size_t size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
    std::vector<size_t> m_marks;
};

// A receive or send queue of the libraries' size, with one-message
// transactions as the modules run them.
class WireQueue {
public:
    explicit WireQueue(int capacity = 49152) : m_queue(capacity) {}

    void feed(const uint8_t* data, size_t size)
    {
        m_queue.lock();
        const bool ok = m_queue.write(data, static_cast<int>(size));
        m_queue.unlock(!ok);
    }
    void feed(const std::vector<uint8_t>& bytes) { feed(bytes.data(), bytes.size()); }
    void feed(const WireBytes& bytes) { feed(bytes.bytes()); }

    // Removes and returns everything queued.
    std::vector<uint8_t> take()
    {
        m_queue.lock();
        std::vector<uint8_t> out(static_cast<size_t>(m_queue.usedBytes()));
        if (!out.empty())
            m_queue.read(out.data(), static_cast<int>(out.size()));
        m_queue.unlock(false);
        return out;
    }

    int used() const { return m_queue.usedBytes(); }

    // Runs one message's steps inside a transaction: committed when every
    // step succeeded, rolled back otherwise. Returns Coder::isValid.
    template <typename Steps>
    bool transact(Steps steps)
    {
        RingQueueTransaction transaction(m_queue);
        Coder coder(&m_queue);
        steps(coder);
        transaction.commitIf(coder.isValid());
        return coder.isValid();
    }

private:
    RingQueue m_queue;
};

// A request's head: version 1, then the code.
inline WireBytes header(int32_t code)
{
    return WireBytes().i32(1).i32(code);
}

template <size_t N>
std::string fieldText(const char (&field)[N])
{
    size_t length = 0;
    while (length < N && field[length] != '\0')
        ++length;
    return std::string(field, length);
}

// True when the field holds exactly text followed by NULs to its end.
template <size_t N>
bool fieldHolds(const char (&field)[N], const std::string& text)
{
    if (text.size() >= N)
        return false;
    for (size_t i = 0; i < N; ++i) {
        const char expected = i < text.size() ? text[i] : '\0';
        if (field[i] != expected)
            return false;
    }
    return true;
}

} // namespace kvextest

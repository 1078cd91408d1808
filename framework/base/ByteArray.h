#pragma once
#include <cstdint>
#include <memory>

// A heap copy of bytes with a read position: one parked block of a
// RingQueue's overflow list.
class ByteArray {
public:
    ByteArray(const void* data, int len);
    int remaining() const { return static_cast<int>(m_size - m_pos); }
    char* current() { return m_data.get() + m_pos; }
    char* advance(int n);

private:
    uint32_t m_pos = 0;
    uint32_t m_size = 0;
    std::unique_ptr<char[]> m_data;
};

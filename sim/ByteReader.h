#pragma once
// The simulated server's own little-endian reader. Once a read runs out of
// bytes the reader is spent: every later read fails and returns 0 / "".
#include <cstdint>
#include <cstring>
#include <string>

namespace sim {

class ByteReader {
public:
    ByteReader(const char* data, size_t size) : m_data(data), m_size(size) {}

    int32_t i32() { return static_cast<int32_t>(static_cast<uint32_t>(le(4))); }
    int64_t i64() { return static_cast<int64_t>(le(8)); }
    double f64()
    {
        const uint64_t bits = le(8);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // A length below 1 reads as the empty text.
    std::string text()
    {
        const int32_t len = i32();
        if (!m_ok || len < 1)
            return std::string();
        if (static_cast<size_t>(len) > m_size - m_pos) {
            m_ok = false;
            return std::string();
        }
        std::string s(m_data + m_pos, static_cast<size_t>(len));
        m_pos += static_cast<size_t>(len);
        return s;
    }

    bool ok() const { return m_ok; }
    size_t consumed() const { return m_pos; }

private:
    uint64_t le(int width)
    {
        if (!m_ok || m_size - m_pos < static_cast<size_t>(width)) {
            m_ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < width; ++i) {
            v |= static_cast<uint64_t>(static_cast<unsigned char>(m_data[m_pos + i])) << (8 * i);
        }
        m_pos += static_cast<size_t>(width);
        return v;
    }

    const char* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

} // namespace sim

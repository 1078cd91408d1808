#pragma once
// The simulated server's own little-endian writer, independent of the
// library's Coder so that one mistake cannot hide on both sides.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sim {

class ByteWriter {
public:
    ByteWriter& i32(int32_t v) { return le(static_cast<uint32_t>(v), 4); }
    ByteWriter& i64(int64_t v) { return le(static_cast<uint64_t>(v), 8); }
    ByteWriter& f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return le(bits, 8);
    }
    // int32 length, then the bytes, no terminator.
    ByteWriter& text(const std::string& s)
    {
        i32(static_cast<int32_t>(s.size()));
        return raw(s);
    }
    ByteWriter& raw(const std::string& bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    // The list form: int32 list version, int32 count, then every element as
    // writeOne(writer, element) puts it.
    template <class T, class WriteOne>
    ByteWriter& list(const std::vector<T>& items, WriteOne writeOne, int32_t listVersion = 1)
    {
        i32(listVersion).i32(static_cast<int32_t>(items.size()));
        for (const T& item : items)
            writeOne(*this, item);
        return *this;
    }

    const std::string& bytes() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }

private:
    ByteWriter& le(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            m_bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }

    std::string m_bytes;
};

} // namespace sim

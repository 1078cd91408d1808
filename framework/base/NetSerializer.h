#pragma once
#include "RingQueue.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// An ok flag over one RingQueue. Every operation does nothing once the flag
// is false, so the first failure of a message sticks. The fixed-width steps
// are inline: a decoder makes one per field.
class NetSerializer {
public:
    explicit NetSerializer(RingQueue* queue) : m_ok(queue != nullptr), m_queue(queue) {}

    bool encode(const void* data, int len)
    {
        if (m_ok)
            m_ok = m_queue->write(data, len);
        return m_ok;
    }
    bool decode(void* out, int len)
    {
        if (m_ok)
            m_ok = m_queue->read(out, len);
        return m_ok;
    }
    bool encode(int32_t v) { return encode(&v, sizeof v); }
    bool decode(int32_t& v) { return decode(&v, sizeof v); }
    bool encode(int64_t v) { return encode(&v, sizeof v); }
    bool decode(int64_t& v) { return decode(&v, sizeof v); }
    bool encode(double v) { return encode(&v, sizeof v); }
    bool decode(double& v) { return decode(&v, sizeof v); }
    bool encode(const std::string& s) { return encodeText(s.data(), s.size()); }
    bool decode(std::string& s);
    // A text of len bytes, as a string field: int32 length, then the bytes.
    bool encodeText(const char* data, size_t len);
    // A string field into a character array of size bytes: the bytes before
    // the first NUL, cut to size - 1, NULs to the end. No temporary string;
    // inline, as every text field of every record comes through here.
    bool decodeText(char* field, size_t size)
    {
        int32_t length = 0;
        decode(length);
        if (!m_ok || size == 0)
            return m_ok;
        if (length > 0 && length > m_queue->usedBytes()) {
            m_ok = false; // the field keeps what it held
            return m_ok;
        }
        std::memset(field, 0, size);
        if (length > 0)
            m_queue->readText(field, length, static_cast<int>(size - 1));
        return m_ok;
    }
    // Consumes len bytes unread.
    bool skip(int len)
    {
        if (m_ok)
            m_ok = m_queue->skip(len);
        return m_ok;
    }

    bool encodeDynamic(const void* data, int len);
    bool encodeDynamic(int32_t v);
    bool encodeDynamic(int64_t v);
    bool encodeDynamic(double v);
    bool encodeDynamic(const std::string& val);

    bool isValid() const { return m_ok; }
    RingQueue* queue() const { return m_queue; }

private:
    bool m_ok;
    RingQueue* m_queue;
};

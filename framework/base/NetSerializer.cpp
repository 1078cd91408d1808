#include "NetSerializer.h"

#include "Logger.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

bool NetSerializer::encodeText(const char* data, size_t len)
{
    // No queue holds 2 GiB; such a text must fail rather than have its size
    // wrap into a small or negative length word.
    if (len > static_cast<size_t>(INT32_MAX))
        m_ok = false;
    encode(static_cast<int32_t>(len));
    return encode(data, static_cast<int>(len));
}

bool NetSerializer::decode(std::string& s)
{
    int32_t size = 0;
    decode(size);
    if (size < 1) {
        // A non-positive length is a valid empty string with no body.
        if (m_ok)
            s.clear();
        return m_ok;
    }
    // The length comes from the wire: check it against the bytes actually
    // present before anything is allocated for it.
    if (size > m_queue->usedBytes()) {
        m_ok = false;
        return m_ok;
    }
    // The bytes are there, so the read cannot fail and leave s half-changed.
    s.resize(static_cast<size_t>(size));
    return decode(&s[0], size);
}

bool NetSerializer::encodeDynamic(const void* data, int len)
{
    if (m_ok)
        m_ok = m_queue->enqueueDynamic(data, len);
    return m_ok;
}

bool NetSerializer::encodeDynamic(int32_t v)
{
    return encodeDynamic(&v, sizeof v);
}
bool NetSerializer::encodeDynamic(int64_t v)
{
    return encodeDynamic(&v, sizeof v);
}
bool NetSerializer::encodeDynamic(double v)
{
    return encodeDynamic(&v, sizeof v);
}

bool NetSerializer::encodeDynamic(const std::string& val)
{
    // No queue, no limit to compare with: the serializer is invalid already.
    if (!m_queue)
        return false;
    // The size check precedes the flag test, so the line is written even for
    // a message that has already failed.
    if (val.size() >= static_cast<size_t>(m_queue->maxBytes())) {
        // "... 字符串大小超过最大值"
        logError("%s", "bool NetSerializer::encodeDynamic(const std::string & val) "
                       "\xd7\xd6\xb7\xfb\xb4\xae\xb4\xf3\xd0\xa1\xb3\xac\xb9\xfd\xd7\xee\xb4\xf3\xd6\xb5");
        m_ok = false;
        return m_ok;
    }
    encodeDynamic(static_cast<int32_t>(val.size()));
    return encodeDynamic(val.data(), static_cast<int>(val.size()));
}

/*
 * Copies the bytes once, then consumes them by moving an offset.
 */
#include "ByteArray.h"

#include <cstring>

// m_size must stay declared before m_data, whose allocation it sizes.
ByteArray::ByteArray(const void* data, int len)
    : m_size(len > 0 ? static_cast<uint32_t>(len) : 0u),
      m_data(new char[m_size])
{
    if (m_size > 0)
        std::memcpy(m_data.get(), data, m_size);
}

char* ByteArray::advance(int n)
{
    m_pos += static_cast<uint32_t>(n);
    return current();
}

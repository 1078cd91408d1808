#include "framework/base/FieldCodec.h"

#include <cstring>

std::string fixedText(const char* field, size_t size)
{
    const void* nul = std::memchr(field, '\0', size);
    const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : size;
    return std::string(field, length);
}

void copyFixedText(const std::string& text, char* field, size_t size)
{
    if (size == 0)
        return;
    size_t length = text.find('\0');
    if (length == std::string::npos)
        length = text.size();
    if (length > size - 1)
        length = size - 1;
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, size - length);
}


#include "framework/base/FieldCodec.h"

#include <cstring>

std::string fixedText(const char* field, size_t size)
{
    return std::string(field, fixedTextLength(field, size));
}

void copyFixedText(const std::string& text, char* field, size_t size)
{
    if (size == 0)
        return;
    size_t length = text.find('\0');
    if (length == std::string::npos)
        length = text.size();
    // With size 4, "abcdef" is cut to "abc", leaving one byte for the NUL.
    if (length > size - 1)
        length = size - 1;
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, size - length);
}

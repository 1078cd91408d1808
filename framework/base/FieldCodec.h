#pragma once
// Field steps shared by the record codecs of both libraries: character-array
// fields and enumerations. A character-array field of N bytes holds at most N-1
// bytes of text and a NUL, whatever the server sends.
#include "framework/base/Coder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The wire text of a character-array field: its bytes up to the first NUL,
// never more than the field's size (a field without NUL is sent whole).
std::string fixedText(const char* field, size_t size);

// Fills a character-array field from a received text: the bytes before the
// text's first NUL, cut to size - 1, and NULs to the end of the field.
void copyFixedText(const std::string& text, char* field, size_t size);

// The length of a character-array field's text: up to its first NUL, never
// more than the field's size.
inline size_t fixedTextLength(const char* field, size_t size)
{
    const void* nul = std::memchr(field, '\0', size);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : size;
}

template <size_t N>
void encodeText(Coder& coder, const char (&field)[N])
{
    coder.encodeText(field, fixedTextLength(field, N));
}

template <size_t N>
void decodeText(Coder& coder, char (&field)[N])
{
    coder.decodeText(field, N);
}

// Enumerations travel as int32 and keep any value, known or not.
template <typename Enum>
void encodeEnum(Coder& coder, Enum value)
{
    coder.encode(static_cast<int32_t>(value));
}

template <typename Enum>
void decodeEnum(Coder& coder, Enum& value)
{
    int32_t raw = static_cast<int32_t>(value);
    coder.decode(raw);
    value = static_cast<Enum>(raw);
}

// Every record begins with its own version word.
inline int32_t decodeVersion(Coder& coder)
{
    int32_t version = 0;
    coder.decode(version);
    return version;
}


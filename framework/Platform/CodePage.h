#pragma once
// Conversion of the system's ANSI code page (GBK for this system's texts) to
// UTF-16.
#include <string>

namespace QX {
namespace os {

// len < 0: text is NUL-terminated. Gives an empty string for an empty text and
// when the bytes cannot be converted.
std::u16string ansiToUtf16(const char* text, int len);

} // namespace os
} // namespace QX

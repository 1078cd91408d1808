#pragma once
// Conversion of the system's ANSI code page (GBK for this system's texts) to
// UTF-16.
#include <string>

namespace QX {
namespace os {

std::u16string ansiToUtf16(const char* text, int len);

} // namespace os
} // namespace QX

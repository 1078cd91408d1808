#include "CodePage.h"

#include <windows.h>

#include <cstring>

namespace QX {
namespace os {

std::u16string ansiToUtf16(const char* text, int len)
{
    if (!text)
        return {};
    if (len < 0)
        len = static_cast<int>(std::strlen(text));
    if (len == 0)
        return {};
    const int units = MultiByteToWideChar(CP_ACP, 0, text, len, nullptr, 0);
    if (units <= 0)
        return {};
    std::u16string out(static_cast<std::size_t>(units), u'\0');
    // wchar_t is the 16-bit UTF-16 unit here, laid out as char16_t.
    if (MultiByteToWideChar(CP_ACP, 0, text, len, reinterpret_cast<wchar_t*>(&out[0]), units) != units)
        return {};
    return out;
}

} // namespace os
} // namespace QX

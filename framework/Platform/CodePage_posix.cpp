// The system's texts are GBK, the code page their Windows hosts run under.
#include "CodePage.h"

#include <cstring>
#include <vector>

#include <iconv.h>

namespace QX {
namespace os {

namespace {

class Converter {
public:
    Converter() : m_cd(iconv_open("UTF-16LE", "GBK")) {}
    ~Converter()
    {
        if (ok())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    bool convert(const char* text, std::size_t len, std::vector<char>& out)
    {
        // GBK gives at most one UTF-16 unit per byte.
        out.resize(len * 2);
        char* in = const_cast<char*>(text);
        std::size_t inLeft = len;
        char* dst = out.data();
        std::size_t outLeft = out.size();
        if (iconv(m_cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1))
            return false;
        out.resize(out.size() - outLeft);
        return true;
    }

private:
    iconv_t m_cd;
};

} // namespace

std::u16string ansiToUtf16(const char* text, int len)
{
    if (!text)
        return {};
    const std::size_t size = len < 0 ? std::strlen(text) : static_cast<std::size_t>(len);
    if (size == 0)
        return {};
    // A descriptor per call: iconv state must not be shared between threads.
    Converter converter;
    std::vector<char> bytes;
    if (!converter.ok() || !converter.convert(text, size, bytes))
        return {};
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return out;
}

} // namespace os
} // namespace QX

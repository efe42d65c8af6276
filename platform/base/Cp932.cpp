#include "platform/base/Cp932.h"

#include "platform/base/Mbcs.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace {

// One converter per direction and thread; iconv_t carries shift state and
// must not be shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert between CP932 and UTF-8");
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; on a sequence it cannot take, calls `bad` with the
    // output so far and returns how many input bytes to skip.
    template <class OnBad>
    std::string Run(std::string_view in, OnBad bad)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        out.reserve(in.size() * 3 / 2 + 4);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[4096];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                size_t skip = bad(out, std::string_view(src, srcLeft));
                src += skip;
                srcLeft -= skip;
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

private:
    iconv_t m_cd;
};

// Bytes that may follow a lead byte in a double-byte character.
bool IsTrailByte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

size_t Utf8SequenceLength(std::string_view s)
{
    unsigned char c = static_cast<unsigned char>(s[0]);
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (n > s.size())
        n = s.size();
    for (size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return i;
    }
    return n;
}

}  // namespace

std::string Utf8ToCp932(std::string_view utf8)
{
    thread_local Converter c("CP932", "UTF-8");
    return c.Run(utf8, [](std::string& out, std::string_view rest) {
        out += '?';
        return Utf8SequenceLength(rest);
    });
}

std::string Cp932ToUtf8(std::string_view cp932)
{
    thread_local Converter c("UTF-8", "CP932");
    return c.Run(cp932, [](std::string& out, std::string_view rest) {
        // A lead and a trail byte that name no character are taken together,
        // one unknown character a byte: the trail byte (a 0x5C, say) must
        // not show up as a character of its own.
        const bool pair = rest.size() >= 2 && IsLeadByte(static_cast<unsigned char>(rest[0]))
            && IsTrailByte(static_cast<unsigned char>(rest[1]));
        const size_t bytes = pair ? 2 : 1;
        for (size_t i = 0; i < bytes; ++i)
            out += "\xEF\xBF\xBD";
        return bytes;
    });
}

#include "platform/base/TextEncoding.h"

#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <stdexcept>

namespace {

// CP932 bytes of every character of the Basic Multilingual Plane, made
// from the system's own converter the first time a Unicode file is read:
// a single byte below 0x100, a lead and a trail byte above, 0 for none.
const std::uint16_t* Cp932Of()
{
    static const std::unique_ptr<std::uint16_t[]> table = [] {
        auto t = std::make_unique<std::uint16_t[]>(0x10000);
        iconv_t cd = iconv_open("CP932", "UTF-32LE");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert from Unicode to CP932");
        for (std::uint32_t cp = 0x80; cp < 0x10000; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            unsigned char in[4] = { static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8), 0, 0 };
            unsigned char out[4];
            char* src = reinterpret_cast<char*>(in);
            char* dst = reinterpret_cast<char*>(out);
            size_t srcLeft = sizeof in;
            size_t dstLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1))
                continue;
            const size_t len = sizeof out - dstLeft;
            if (len == 1)
                t[cp] = out[0];
            else if (len == 2)
                t[cp] = static_cast<std::uint16_t>(out[0] << 8 | out[1]);
        }
        iconv_close(cd);
        return t;
    }();
    return table.get();
}

// Writes the CP932 form of a code point; returns its length.
size_t PutCp932(const std::uint16_t* table, std::uint32_t cp, char* out)
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    const std::uint16_t b = cp < 0x10000 ? table[cp] : 0;
    if (b == 0) {
        out[0] = '?';
        return 1;
    }
    if (b < 0x100) {
        out[0] = static_cast<char>(b);
        return 1;
    }
    out[0] = static_cast<char>(b >> 8);
    out[1] = static_cast<char>(b & 0xFF);
    return 2;
}

}  // namespace

size_t FirstNonAscii(std::string_view s)
{
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ULL)
            break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    return i;
}

TextEncoding EncodingOfMark(std::string_view head, size_t* markLength)
{
    if (head.substr(0, 3) == "\xEF\xBB\xBF") {
        *markLength = 3;
        return TextEncoding::Utf8;
    }
    if (head.substr(0, 2) == "\xFF\xFE") {
        *markLength = 2;
        return TextEncoding::Utf16Le;
    }
    if (head.substr(0, 2) == "\xFE\xFF") {
        *markLength = 2;
        return TextEncoding::Utf16Be;
    }
    *markLength = 0;
    return TextEncoding::Cp932;
}

size_t ValidUtf8Prefix(std::string_view text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned c = s[i];
        if (c < 0x80) {
            i += FirstNonAscii(text.substr(i));
            continue;
        }
        // Most text past ASCII is Japanese: three bytes whose lead can begin
        // neither an overlong form nor a surrogate, so that only the two
        // trail bytes need a look.
        if (c >= 0xE1 && c <= 0xEF && c != 0xED && n - i >= 3 && (s[i + 1] & 0xC0) == 0x80
            && (s[i + 2] & 0xC0) == 0x80) {
            i += 3;
            continue;
        }
        size_t len;
        std::uint32_t cp;
        std::uint32_t least;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, least = 0x10000;
        } else {
            return i;
        }
        if (n - i < len)
            return i;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return i;
            cp = cp << 6 | (s[i + k] & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += len;
    }
    return n;
}

size_t Utf8ToCp932InPlace(char* text, size_t n)
{
    // Every character's CP932 form is at most as long as its UTF-8 form, so
    // the writing never overtakes the reading.
    const std::uint16_t* table = Cp932Of();
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t r = FirstNonAscii(std::string_view(text, n));
    size_t w = r;
    while (r < n) {
        const unsigned c = s[r];
        if (c < 0x80) {
            text[w++] = static_cast<char>(c);
            ++r;
            continue;
        }
        std::uint32_t cp;
        if (c < 0xE0) {
            cp = (c & 0x1F) << 6 | (s[r + 1] & 0x3F);
            r += 2;
        } else if (c < 0xF0) {
            cp = (c & 0x0F) << 12 | (s[r + 1] & 0x3F) << 6 | (s[r + 2] & 0x3F);
            r += 3;
        } else {
            cp = 0x10000;  // beyond the table: CP932 holds nothing there
            r += 4;
        }
        w += PutCp932(table, cp, text + w);
    }
    return w;
}

Utf8Scan ScanUtf8(std::string_view line)
{
    const size_t ascii = FirstNonAscii(line);
    if (ascii == line.size())
        return { line.size(), false };
    const size_t valid = ascii + ValidUtf8Prefix(line.substr(ascii));
    return { valid, valid > ascii };
}

size_t Utf16Decoder::Convert(const char* in, size_t n, char* out)
{
    if (m_ended)
        return 0;
    const std::uint16_t* table = Cp932Of();
    const size_t held = m_pending;
    const size_t total = held + n;
    auto byte = [&](size_t k) -> unsigned {
        return k < held ? m_held[k] : static_cast<unsigned char>(in[k - held]);
    };
    auto unit = [&](size_t k) -> std::uint32_t {
        const unsigned a = byte(k);
        const unsigned b = byte(k + 1);
        return m_bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    size_t w = 0;
    size_t i = 0;
    while (i + 2 <= total) {
        const std::uint32_t u = unit(i);
        if (u < 0xD800 || u > 0xDFFF) {
            w += PutCp932(table, u, out + w);
            i += 2;
            continue;
        }
        if (u >= 0xDC00) {
            m_ended = true;
            break;
        }
        if (total - i < 4)
            break;
        const std::uint32_t low = unit(i + 2);
        if (low < 0xDC00 || low > 0xDFFF) {
            m_ended = true;
            break;
        }
        out[w++] = '?';  // beyond the Basic Multilingual Plane CP932 holds nothing
        i += 4;
    }
    if (m_ended) {
        m_pending = 0;
        return w;
    }
    unsigned char rest[3];
    const size_t left = total - i;
    for (size_t k = 0; k < left; ++k)
        rest[k] = static_cast<unsigned char>(byte(i + k));
    std::memcpy(m_held, rest, left);
    m_pending = left;
    return w;
}

void Utf16Decoder::Finish()
{
    if (m_pending > 0)
        m_ended = true;
    m_pending = 0;
}

#include "platform/base/TextEncoding.h"

#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <stdexcept>

namespace {

// Eight bytes read from memory as a little-endian number.
inline std::uint64_t Le64(std::uint64_t x)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(x);
#else
    return x;
#endif
}

// CP932 bytes of every character of the Basic Multilingual Plane, made
// from the system's own converter the first time a Unicode file is read:
// the first byte in the low half, and the second (never zero) in the high
// half where there is one; '?' for none.
const std::uint16_t* Cp932BytesOf()
{
    static const std::unique_ptr<std::uint16_t[]> table = [] {
        auto t = std::make_unique<std::uint16_t[]>(0x10000);
        for (std::uint32_t cp = 0; cp < 0x80; ++cp)
            t[cp] = static_cast<std::uint16_t>(cp);
        iconv_t cd = iconv_open("CP932", "UTF-32LE");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert from Unicode to CP932");
        for (std::uint32_t cp = 0x80; cp < 0x10000; ++cp) {
            t[cp] = '?';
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
            if (len == 1 && out[0] != 0)
                t[cp] = out[0];
            else if (len == 2)
                t[cp] = static_cast<std::uint16_t>(out[0] | out[1] << 8);
        }
        iconv_close(cd);
        return t;
    }();
    return table.get();
}

// The length of the well-formed UTF-8 sequence of a byte past ASCII that
// begins the `left` bytes at `s` (shortest forms only, no surrogates,
// nothing past U+10FFFF), its code point in *cp; 0 when there is none.
size_t Utf8Sequence(const unsigned char* s, size_t left, std::uint32_t* cp)
{
    const unsigned c = s[0];
    size_t len;
    std::uint32_t least;
    std::uint32_t v;
    if ((c & 0xE0) == 0xC0) {
        len = 2, v = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, v = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, v = c & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (left < len)
        return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((s[k] & 0xC0) != 0x80)
            return 0;
        v = v << 6 | (s[k] & 0x3F);
    }
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return len;
}

// Writes the CP932 form of a character of the Basic Multilingual Plane
// from Cp932BytesOf's table, two bytes whether or not the second counts;
// returns its length. The writing of a conversion never overtakes its
// reading, so the second byte lands where the reading has been.
size_t PutCp932(const std::uint16_t* table, std::uint32_t cp, char* out)
{
    const std::uint16_t bytes = table[cp];
    out[0] = static_cast<char>(bytes & 0xFF);
    out[1] = static_cast<char>(bytes >> 8);
    return bytes > 0xFF ? 2 : 1;
}

}  // namespace

// Index of the first byte of 0x80 or more, or the size when there is none. Eight bytes are tested
// at once by their top bits; the bytewise loop then finds the place within the word that failed,
// or finishes a short tail.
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
        std::uint32_t cp;
        const size_t len = Utf8Sequence(s + i, n - i, &cp);
        if (len == 0)
            return i;
        i += len;
    }
    return n;
}

size_t Utf8ToCp932InPlace(char* text, size_t n)
{
    bool multiByte;
    const size_t length = Utf8ToCp932Checked(text, text, n, &multiByte);
    return length == kNotUtf8 ? n : length;
}

size_t Utf8ToCp932Checked(char* to, const char* from, size_t n, bool* multiByte)
{
    // Every character's CP932 form is at most as long as its UTF-8 form, so
    // the writing never overtakes the reading, in place too: two bytes
    // written for a character of one byte in CP932 land where the reading
    // has been.
    const std::uint16_t* table = Cp932BytesOf();
    const auto* s = reinterpret_cast<const unsigned char*>(from);
    size_t r = 0;
    size_t w = 0;
    bool multi = false;
    auto put = [&](std::uint32_t cp) { w += PutCp932(table, cp, to + w); };
    while (r < n) {
        const unsigned c = s[r];
        if (c < 0x80) {
            std::uint64_t word;
            if (n - r >= 8 && (std::memcpy(&word, s + r, 8), (word & 0x8080808080808080ULL) == 0)) {
                std::memcpy(to + w, &word, 8);
                r += 8;
                w += 8;
                continue;
            }
            to[w++] = static_cast<char>(c);
            ++r;
            continue;
        }
        // Most text past ASCII is Japanese, runs of three bytes a character:
        // their lead and trail bits two characters at a time, then the
        // overlong forms and the surrogates by the code point (a bit of
        // `kBadSpan` for each 2,048 code points a three-byte form may not
        // take).
        constexpr std::uint32_t kBadSpan = 1u << 0 | 1u << (0xD800 >> 11);
        auto three = [](std::uint64_t x) -> std::uint32_t {
            return static_cast<std::uint32_t>((x & 0x0F) << 12 | (x >> 2 & 0xFC0) | (x >> 16 & 0x3F));
        };
        bool run = false;
        while (n - r >= 8) {
            std::uint64_t x;
            std::memcpy(&x, s + r, 8);
            x = Le64(x);
            if ((x & 0xC0C0F0u) != 0x8080E0u)
                break;
            const std::uint32_t one = three(x);
            if (kBadSpan >> (one >> 11) & 1)
                return kNotUtf8;
            run = true;
            put(one);
            if ((x & 0xC0C0F0000000ull) != 0x8080E0000000ull) {
                r += 3;
                break;
            }
            const std::uint32_t two = three(x >> 24);
            if (kBadSpan >> (two >> 11) & 1)
                return kNotUtf8;
            put(two);
            r += 6;
        }
        if (run) {
            multi = true;
            continue;
        }
        std::uint32_t cp;
        const size_t len = Utf8Sequence(s + r, n - r, &cp);
        if (len == 0)
            return kNotUtf8;
        r += len;
        multi = true;
        if (cp < 0x10000)
            put(cp);
        else
            to[w++] = '?';  // beyond the Basic Multilingual Plane CP932 holds nothing
    }
    *multiByte = multi;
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
    const std::uint16_t* table = Cp932BytesOf();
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
    // Only the end of the input shows that a waiting byte or high surrogate will never be
    // completed.
    if (m_pending > 0)
        m_ended = true;
    m_pending = 0;
}

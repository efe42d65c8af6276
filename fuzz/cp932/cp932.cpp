// The code page's edges against their rules, one character at a time:
// - CP932 to UTF-8 converts each character on its own; a lone lead byte or
//   an unassigned byte becomes U+FFFD, and so does each byte of a lead and
//   trail pair that names no character;
// - UTF-8 to CP932 converts each character on its own and puts '?' for one
//   CP932 lacks; malformed UTF-8 becomes '?' too (how many is left open);
// - the output of either side is well formed for the other, and a second
//   trip through both changes nothing.
// The input is taken both as CP932 and as UTF-8.

#include "fuzz/Check.h"
#include "platform/base/Cp932.h"

#include <cstdint>
#include <iconv.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

// One character through its own converter, apart from the code's.
std::optional<std::string> ConvertAlone(iconv_t cd, std::string_view in)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char out[16];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out;
    size_t dstLeft = sizeof out;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0)
        return std::nullopt;
    if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1))
        return std::nullopt;
    return std::string(out, static_cast<size_t>(dst - out));
}

iconv_t Open(const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    fuzz::Expect(cd != reinterpret_cast<iconv_t>(-1), "iconv knows CP932");
    return cd;
}

bool IsLead(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool IsTrail(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

std::string DecodeCp932(std::string_view in)
{
    static iconv_t cd = Open("UTF-8", "CP932");
    std::string out;
    for (size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        size_t width = 1;
        if (IsLead(c) && i + 1 < in.size() && IsTrail(static_cast<unsigned char>(in[i + 1])))
            width = 2;
        else if (IsLead(c))
            width = 0;  // lone
        if (width == 0) {
            out += kReplacement;
            i += 1;
            continue;
        }
        if (auto ch = ConvertAlone(cd, in.substr(i, width))) {
            out += *ch;
        } else {
            for (size_t k = 0; k < width; ++k)
                out += kReplacement;
        }
        i += width;
    }
    return out;
}

// Length of the well-formed UTF-8 character at the start of `s`, or 0.
size_t Utf8Length(std::string_view s)
{
    const unsigned char c = static_cast<unsigned char>(s[0]);
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    else
        return 0;
    if (s.size() < n)
        return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[k]);
        if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF))
            return 0;
    }
    return n;
}

bool IsUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        size_t n = Utf8Length(s.substr(i));
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// The expected CP932 form; `wellFormed` tells whether the input was UTF-8.
std::string EncodeCp932(std::string_view in, bool& wellFormed)
{
    static iconv_t cd = Open("CP932", "UTF-8");
    std::string out;
    wellFormed = true;
    for (size_t i = 0; i < in.size();) {
        size_t n = Utf8Length(in.substr(i));
        if (n == 0) {
            wellFormed = false;
            out += '?';
            i += 1;
            continue;
        }
        auto ch = ConvertAlone(cd, in.substr(i, n));
        out += ch ? *ch : "?";
        i += n;
    }
    return out;
}

std::string CollapseMarks(std::string_view s)
{
    std::string out;
    for (char c : s) {
        if (!(c == '?' && !out.empty() && out.back() == '?'))
            out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string utf8 = Cp932ToUtf8(input);
    fuzz::ExpectEq(utf8, DecodeCp932(input), "CP932 to UTF-8 converts character by character");
    fuzz::Expect(IsUtf8(utf8), "CP932 to UTF-8 gives well-formed UTF-8");
    if (utf8.find(kReplacement) == std::string::npos) {
        const std::string back = Utf8ToCp932(utf8);
        fuzz::Expect(back.size() == input.size(), "every CP932 character comes back at its width");
        fuzz::ExpectEq(Cp932ToUtf8(back), utf8, "CP932 text survives a trip through UTF-8");
    }

    bool wellFormed = true;
    const std::string cp932 = Utf8ToCp932(input);
    const std::string want = EncodeCp932(input, wellFormed);
    if (wellFormed)
        fuzz::ExpectEq(cp932, want, "UTF-8 to CP932 converts character by character");
    else
        fuzz::ExpectEq(CollapseMarks(cp932), CollapseMarks(want), "malformed UTF-8 becomes '?', the rest converts");
    const std::string shown = Cp932ToUtf8(cp932);
    fuzz::Expect(shown.find(kReplacement) == std::string::npos, "UTF-8 to CP932 gives well-formed CP932");
    fuzz::ExpectEq(Utf8ToCp932(shown), cp932, "converted text survives a second trip");
    return 0;
}

// The multi-byte comparison against its rule: strings compare character by
// character, a lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it making
// one character whose code is lead * 256 + trail; a lead byte whose next
// byte is the terminator counts as the end. The input holds up to three
// zero-terminated strings back to back.

#include "fuzz/Check.h"
#include "platform/base/CString.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<unsigned> Characters(std::string_view s)
{
    std::vector<unsigned> out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned c = static_cast<unsigned char>(s[i]);
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (!lead) {
            out.push_back(c);
        } else if (i + 1 < s.size()) {
            out.push_back(c << 8 | static_cast<unsigned char>(s[++i]));
        } else {
            break;
        }
    }
    return out;
}

int Order(std::string_view a, std::string_view b)
{
    const std::vector<unsigned> ca = Characters(a);
    const std::vector<unsigned> cb = Characters(b);
    if (ca == cb)
        return 0;
    return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end()) ? -1 : 1;
}

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// Each string in a block of exactly its size, so that reading past the
// terminator is caught.
std::unique_ptr<unsigned char[]> Exact(std::string_view s)
{
    std::unique_ptr<unsigned char[]> p(new unsigned char[s.size() + 1]);
    std::memcpy(p.get(), s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    while (parts.size() < 3) {
        size_t z = input.find('\0');
        parts.push_back(input.substr(0, z));
        if (z == std::string_view::npos)
            break;
        input.remove_prefix(z + 1);
    }
    while (parts.size() < 3)
        parts.push_back("");

    for (size_t i = 0; i < 3; ++i) {
        for (size_t j = 0; j < 3; ++j) {
            const std::string_view a = parts[i];
            const std::string_view b = parts[j];
            const auto pa = Exact(a);
            const auto pb = Exact(b);
            const int want = Order(a, b);
            if (Sign(_mbscmp(pa.get(), pb.get())) != want)
                fuzz::Fail("_mbscmp orders by characters", a, b);
            const CString s(a);
            if (Sign(s.Compare(reinterpret_cast<const char*>(pb.get()))) != want)
                fuzz::Fail("CString::Compare orders like _mbscmp", a, b);
            if ((s == reinterpret_cast<const char*>(pb.get())) != (want == 0))
                fuzz::Fail("== with a literal is the comparison's equality", a, b);
        }
        if (Sign(CString(parts[i]).Compare(nullptr)) != Order(parts[i], ""))
            fuzz::Fail("a null string compares as the empty one", parts[i], "");
    }
    return 0;
}

#pragma once

#include <cstdint>
#include <string>

namespace testing_reference {

// The same numbers below n for the same seed on every machine, for lines
// made up by the tests.
struct Random {
    std::uint32_t seed;
    std::uint32_t operator()(std::uint32_t n)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    }
};

// The order as a plain comparison states it: letters folded except where a
// byte is the second half of a double-byte character, a shorter line first.
inline bool ReferenceLess(const std::string& a, const std::string& b)
{
    auto lead = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    bool trail = false;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        const unsigned char ka = trail ? ca : fold(ca);
        const unsigned char kb = trail ? cb : fold(cb);
        if (ka != kb)
            return ka < kb;
        trail = !trail && lead(ca);
    }
    return a.size() < b.size();
}

}  // namespace testing_reference

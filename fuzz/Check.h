#pragma once

// What every fuzz target uses to report a result that breaks a rule: the
// input is kept by libFuzzer as a crash, with the rule that failed printed.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

inline std::string Escaped(std::string_view s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

[[noreturn]] inline void Fail(const char* rule, std::string_view got, std::string_view want)
{
    std::fprintf(stderr, "RULE BROKEN: %s\n  got:  \"%s\"\n  want: \"%s\"\n", rule, Escaped(got).c_str(),
                 Escaped(want).c_str());
    std::abort();
}

inline void Expect(bool ok, const char* rule)
{
    if (!ok) {
        std::fprintf(stderr, "RULE BROKEN: %s\n", rule);
        std::abort();
    }
}

inline void ExpectEq(std::string_view got, std::string_view want, const char* rule)
{
    if (got != want)
        Fail(rule, got, want);
}

}  // namespace fuzz

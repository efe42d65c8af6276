// ID recognition against a naive reading of the rule: an ID is kIdLength
// bytes, kIdLetters of 'A'-'Z' then kIdDigits of '0'-'9', and ExtractId gives
// the leftmost. The model takes the rule's figures from IdRecognition.h and
// tests the bytes its own way.
// The input is one line, zero bytes included (they fail both tests).

#include "fuzz/Check.h"
#include "idlist/IdRecognition.h"

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool NaiveIdAt(std::string_view line, long pos)
{
    if (pos < 0 || pos + kIdLength > static_cast<long>(line.size()))
        return false;
    for (long k = 0; k < kIdLength; ++k) {
        char c = line[static_cast<size_t>(pos + k)];
        bool ok = k < kIdLetters ? (c >= 'A' && c <= 'Z') : (c >= '0' && c <= '9');
        if (!ok)
            return false;
    }
    return true;
}

std::string NaiveExtract(std::string_view line)
{
    for (long i = 0; i + kIdLength <= static_cast<long>(line.size()); ++i) {
        if (NaiveIdAt(line, i))
            return std::string(line.substr(static_cast<size_t>(i), kIdLength));
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const CString line(bytes);
    const long n = static_cast<long>(size);
    for (long pos = -kIdLength - 1; pos <= n + 1; ++pos) {
        if (IsIdAt(line, static_cast<int>(pos)) != NaiveIdAt(bytes, pos)) {
            std::fprintf(stderr, "at offset %ld\n", pos);
            fuzz::Fail("IsIdAt is three capitals and five digits at the offset", bytes, "");
        }
    }
    // Any int is a position: the far ends must not overflow the test.
    for (long pos : {long{INT_MIN}, long{INT_MIN} + 1, long{INT_MAX} - kIdLength, long{INT_MAX} - kIdLength + 1,
                     long{INT_MAX} - 1, long{INT_MAX}}) {
        if (IsIdAt(line, static_cast<int>(pos)))
            fuzz::Fail("IsIdAt is false past the line's end", bytes, "");
    }
    const CString id = ExtractId(line);
    fuzz::ExpectEq(id.View(), NaiveExtract(bytes), "ExtractId gives the leftmost ID");
    fuzz::ExpectEq(line.View(), bytes, "ExtractId leaves the caller's line alone");
    return 0;
}

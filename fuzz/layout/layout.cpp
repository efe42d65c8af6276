// The line layout against its rule: MoveIdToEnd(line) is the bytes after the
// first kIdLength, two blanks, then the first min(n, kIdLength) bytes (the
// rule's figures from IdRecognition.h); ReorderIdFirstLines
// applies it to every line exactly when the first line begins with an ID,
// and otherwise leaves every line alone. The input is split at line feeds;
// lines keep any zero bytes, which the layout must carry like any byte.

#include "fuzz/Check.h"
#include "idlist/IdFile.h"
#include "idlist/IdRecognition.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string Moved(std::string_view line)
{
    constexpr size_t kLength = kIdLength;
    size_t h = line.size() < kLength ? line.size() : kLength;
    return std::string(line.substr(h)) + "  " + std::string(line.substr(0, h));
}

bool BeginsWithId(std::string_view line)
{
    constexpr size_t kLength = kIdLength, kLetters = kIdLetters;
    if (line.size() < kLength)
        return false;
    for (size_t k = 0; k < kLength; ++k) {
        char c = line[k];
        if (!(k < kLetters ? (c >= 'A' && c <= 'Z') : (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> want;
    size_t start = 0;
    while (start < input.size()) {
        size_t lf = input.find('\n', start);
        size_t end = lf == std::string_view::npos ? input.size() : lf;
        want.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }

    CStringArray lines;
    for (const std::string& l : want) {
        const CString line(l);
        const CString moved = MoveIdToEnd(line);
        fuzz::ExpectEq(moved.View(), Moved(l), "MoveIdToEnd: tail, two blanks, head");
        fuzz::ExpectEq(line.View(), l, "MoveIdToEnd leaves its argument alone");
        lines.Add(line);
    }

    const bool rearrange = !want.empty() && BeginsWithId(want[0]);
    ReorderIdFirstLines(lines);
    fuzz::Expect(lines.GetSize() == static_cast<int>(want.size()), "ReorderIdFirstLines keeps the number of lines");
    for (size_t i = 0; i < want.size(); ++i) {
        fuzz::ExpectEq(lines[static_cast<int>(i)].View(), rearrange ? Moved(want[i]) : want[i],
                       rearrange ? "every line moves when the first begins with an ID"
                                 : "no line changes when the first does not begin with an ID");
    }
    return 0;
}

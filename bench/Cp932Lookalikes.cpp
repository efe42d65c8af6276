// How often a CP932 roster would be taken for UTF-8 by the loading rule
// (every loaded line well-formed UTF-8, one multi-byte sequence at least):
//   cp932_lookalikes [LINES]
// For rosters of several shapes, all CP932 (the project's roster, kanji
// names, half-width katakana, the NEC and IBM extensions, and random
// double-byte text as the worst case), it prints the share of single lines
// that are also UTF-8 and the share of files of 1 to 1,000 lines that the
// rule takes for UTF-8. Files are consecutive lines of one long roster.

#include "bench/RosterMaker.h"
#include "platform/base/TextEncoding.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// The assigned double-byte codes of CP932 with a lead byte in [lo, hi].
std::vector<std::string> Assigned(unsigned lo, unsigned hi)
{
    // iconv itself decides which codes exist: each lead and trail in range is tried, and a pair is
    // kept when it converts with both bytes used up.
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv has no CP932");
    std::vector<std::string> codes;
    for (unsigned lead = lo; lead <= hi; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            char in[2] = { static_cast<char>(lead), static_cast<char>(trail) };
            char out[8];
            char* src = in;
            char* dst = out;
            size_t srcLeft = 2;
            size_t dstLeft = sizeof out;
            // A call with null buffers puts the descriptor back in its initial state, so a pair
            // that failed leaves nothing behind for the next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) && srcLeft == 0)
                codes.push_back(std::string(in, 2));
        }
    }
    iconv_close(cd);
    return codes;
}

std::string Id(roster::Random& r)
{
    // Three letters, five digits, a blank and the terminating null fill the ten bytes exactly.
    char id[10];
    std::snprintf(id, sizeof id, "%c%c%c%05u ", 'A' + r.Uniform(26), 'A' + r.Uniform(26), 'A' + r.Uniform(26),
                  r.Uniform(100000));
    return id;
}

std::string Pick(const std::vector<std::string>& codes, roster::Random& r, unsigned n)
{
    std::string s;
    // Draws with repetition. The list must not be empty, since even one draw indexes into it.
    for (unsigned i = 0; i < n; ++i)
        s += codes[r.Uniform(static_cast<std::uint32_t>(codes.size()))];
    return s;
}

std::string HalfWidthKana(roster::Random& r, unsigned n)
{
    std::string s;
    // 0xDF - 0xA6 + 1 makes 58 one-byte codes. Two of them form a UTF-8 character when the first
    // is 0xC2 to 0xDF (30 values) and the second 0xA6 to 0xBF (26): 780 of 3364 pairs, about 23 in
    // 100.
    for (unsigned i = 0; i < n; ++i)
        s += static_cast<char>(0xA6 + r.Uniform(0xDF - 0xA6 + 1));
    return s;
}

struct Shape {
    const char* name;
    std::function<std::string(roster::Random&)> line;
};

}  // namespace

int main(int argc, char** argv)
{
    // Text that is no number reads as 0, and every count then prints as 0/0.
    const size_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000;
    const std::vector<std::string> level1 = Assigned(0x88, 0x98);
    const std::vector<std::string> level2 = Assigned(0x99, 0xEA);
    const std::vector<std::string> kana = Assigned(0x82, 0x83);
    const std::vector<std::string> nec = Assigned(0x87, 0x87);
    const std::vector<std::string> necIbm = Assigned(0xED, 0xEE);
    const std::vector<std::string> ibm = Assigned(0xFA, 0xFC);
    // Built from two ranges because CP932 uses the bytes between them, 0xA1 to 0xDF, as one-byte
    // half-width katakana and not as leads.
    std::vector<std::string> all = Assigned(0x81, 0x9F);
    for (const std::string& c : Assigned(0xE0, 0xFC))
        all.push_back(c);
    // The ideographic space. In UTF-8 0x81 can only continue a sequence and 0x40 is a plain @, so
    // a line holding it passes only if the bytes before it lack exactly one more.
    const std::string space = "\x81\x40";

    roster::Maker maker(1);
    const Shape shapes[] = {
        {"project roster", [&](roster::Random&) {
             std::string s;
             maker.AppendLine(s);
             // Cuts off the two bytes of the line end, which the lines of the other shapes do not
             // have either.
             return s.substr(0, s.size() - 2);
         }},
        {"kanji names (levels 1 and 2)", [&](roster::Random& r) {
             return Id(r) + Pick(r.Chance(70) ? level1 : level2, r, 1 + r.Uniform(3)) + space +
                    Pick(r.Chance(70) ? level1 : level2, r, 1 + r.Uniform(3));
         }},
        {"kana names (double-byte)", [&](roster::Random& r) {
             return Id(r) + Pick(kana, r, 2 + r.Uniform(4)) + space + Pick(kana, r, 2 + r.Uniform(4));
         }},
        {"half-width katakana names", [&](roster::Random& r) {
             return Id(r) + HalfWidthKana(r, 2 + r.Uniform(5)) + " " + HalfWidthKana(r, 2 + r.Uniform(5));
         }},
        {"half-width katakana, 2 alone", [&](roster::Random& r) { return Id(r) + HalfWidthKana(r, 2); }},
        {"NEC specials in names", [&](roster::Random& r) {
             return Id(r) + Pick(level1, r, 2) + space + Pick(level1, r, 2) + " " + Pick(nec, r, 1 + r.Uniform(2));
         }},
        {"NEC-selected IBM extensions", [&](roster::Random& r) {
             return Id(r) + Pick(necIbm, r, 1) + Pick(level1, r, 1) + space + Pick(level1, r, 2);
         }},
        {"IBM extensions", [&](roster::Random& r) {
             return Id(r) + Pick(ibm, r, 1) + Pick(level1, r, 1) + space + Pick(level1, r, 2);
         }},
        {"one random double-byte character", [&](roster::Random& r) { return Id(r) + Pick(all, r, 1); }},
        {"random double-byte text", [&](roster::Random& r) { return Id(r) + Pick(all, r, 1 + r.Uniform(8)); }},
    };
    const size_t fileSizes[] = { 1, 2, 5, 20, 100, 1000 };

    std::printf("%zu lines per shape; a file of N lines is N consecutive lines\n\n", lines);
    std::printf("  %-34s %12s", "shape", "lines UTF-8");
    for (size_t n : fileSizes)
        std::printf("  files of %-5zu", n);
    std::printf("\n");
    // One generator with a fixed seed serves the shapes in turn, so runs repeat, but a new shape
    // or another line count changes the text of the shapes after it.
    roster::Random random(7);
    for (const Shape& shape : shapes) {
        std::vector<std::string> text;
        for (size_t i = 0; i < lines; ++i)
            text.push_back(shape.line(random));
        // The rule for a file without a mark.
        auto takenForUtf8 = [&](size_t begin, size_t end) {
            bool multiByte = false;
            for (size_t i = begin; i < end; ++i) {
                const Utf8Scan scan = ScanUtf8(text[i]);
                // A single malformed line settles the whole range. Pure ASCII lines pass here, but
                // without a multi-byte sequence somewhere in the range the answer is still no.
                if (scan.valid < text[i].size())
                    return false;
                multiByte = multiByte || scan.multiByte;
            }
            return multiByte;
        };
        size_t utf8Lines = 0;
        // Each line is judged as a file of its own, so this count equals the one under files of 1.
        for (size_t i = 0; i < text.size(); ++i)
            utf8Lines += takenForUtf8(i, i + 1) ? 1 : 0;
        std::printf("  %-34s %5zu/%-6zu", shape.name, utf8Lines, lines);
        for (size_t n : fileSizes) {
            size_t files = 0;
            size_t taken = 0;
            // Files do not overlap, and a short rest is dropped: 2500 lines give two files of
            // 1000, starting at 0 and 1000. The default 200000 lines give 200 of them, so one file
            // is half a percent.
            for (size_t start = 0; start + n <= text.size(); start += n) {
                ++files;
                taken += takenForUtf8(start, start + n) ? 1 : 0;
            }
            std::printf("  %6zu/%-7zu", taken, files);
        }
        std::printf("\n");
    }
    return 0;
}

// Writes the benchmarks' CP932 member roster, for runs by hand:
//   make_roster [--seed S] [--shape id|mixed|handles|dups|short] [--encoding cp932|utf8|utf8-mark] LINES FILE
// The same seed and shape always give the same bytes; a roster of N lines
// is the first N lines of any longer one. utf8 and utf8-mark (with a
// byte-order mark) save the same text as UTF-8.

#include "bench/RosterMaker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    std::uint64_t seed = 1;
    roster::Encoding encoding = roster::Encoding::Cp932;
    const char* shape = "id";
    int i = 1;
    bool known = true;
    while (known && i + 1 < argc) {
        if (std::strcmp(argv[i], "--seed") == 0)
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--encoding") == 0)
            known = roster::ParseEncoding(argv[i + 1], &encoding);
        else if (std::strcmp(argv[i], "--shape") == 0)
            shape = argv[i + 1];
        else
            break;
        i += known ? 2 : 0;
    }
    if (!known || argc - i != 2) {
        std::fprintf(stderr, "usage: make_roster [--seed S] [--shape id|mixed|handles|dups|short] [--encoding cp932|utf8|utf8-mark] LINES FILE\n");
        return 2;
    }
    try {
        const std::uint64_t lines = std::strtoull(argv[i], nullptr, 10);
        const std::uint64_t bytes = roster::WriteRoster(argv[i + 1], lines, seed, roster::ShapeNamed(shape), encoding);
        std::printf("%s: %llu lines, %llu bytes (%.1f MiB)\n", argv[i + 1], static_cast<unsigned long long>(lines),
                    static_cast<unsigned long long>(bytes), static_cast<double>(bytes) / (1 << 20));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_roster: %s\n", e.what());
        return 1;
    }
    return 0;
}

// Writes the benchmarks' CP932 member roster, for runs by hand:
//   make_roster [--seed S] [--shape id|mixed|handles] LINES FILE
// The same seed and shape always give the same bytes; a roster of N lines
// is the first N lines of any longer one.

#include "bench/RosterMaker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    std::uint64_t seed = 1;
    const char* shape = "id";
    int i = 1;
    for (; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seed") == 0)
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--shape") == 0)
            shape = argv[i + 1];
        else
            break;
    }
    if (argc - i != 2) {
        std::fprintf(stderr, "usage: make_roster [--seed S] [--shape id|mixed|handles] LINES FILE\n");
        return 2;
    }
    try {
        const std::uint64_t lines = std::strtoull(argv[i], nullptr, 10);
        const std::uint64_t bytes = roster::WriteRoster(argv[i + 1], lines, seed, roster::ShapeNamed(shape));
        std::printf("%s: %llu lines, %llu bytes (%.1f MiB)\n", argv[i + 1], static_cast<unsigned long long>(lines),
                    static_cast<unsigned long long>(bytes), static_cast<double>(bytes) / (1 << 20));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_roster: %s\n", e.what());
        return 1;
    }
    return 0;
}

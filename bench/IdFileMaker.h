#pragma once

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

// Writes an ID file of `lineCount` lines of about 35 bytes, CR LF, each
// beginning with an ID in random order: what both benchmarks load.
inline void WriteIdFile(const std::string& path, int lineCount)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    std::mt19937 random(static_cast<unsigned>(lineCount));
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::uniform_int_distribution<int> number(0, 99999);
    for (int i = 0; i < lineCount; ++i) {
        std::fprintf(f, "%c%c%c%05d some name text here %05d\r\n", letter(random), letter(random), letter(random),
                     number(random), number(random));
    }
    std::fclose(f);
}

// The figures of the rounds and their printed summary.

#include "bench/XBench.h"
#include "bench/XBenchParts.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace xb {

// Takes its own copy because it sorts it. An even count averages the two middle values: {4, 1, 3,
// 2} becomes 1, 2, 3, 4 and gives 2.5. An empty list gives 0.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Max(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

void SizeRounds::Start(std::uint64_t count, const std::string& file)
{
    lines = count;
    fileMiB = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    // A roster of 100 MiB may thus take up to 260 MiB.
    limitMiB = 2 * fileMiB + 60;
    std::printf("\n%s lines, shape %s, cores %s, %.1f MiB, load %s\n", Thousands(lines).c_str(), shape.c_str(),
                CoresName(cores).c_str(), fileMiB, LoadAverage().c_str());
}

void SizeRounds::Add(double sort, double prog, long peakKiB)
{
    m_sorts.push_back(sort);
    m_progs.push_back(prog);
    // The ratio is kept round by round, and Finish takes the median of these, not the ratio of the
    // medians. With sorts 10, 20, 30 and programs 5, 4, 9 the ratios are 0.5, 0.2, 0.3: the median
    // is 0.3, while 5 / 20 would give 0.25.
    m_ratios.push_back(prog / sort);
    m_peaks.push_back(peakKiB / 1024.0);
    ++rounds;
}

bool SizeRounds::Finish(const char* what)
{
    if (rounds == 0) {
        std::printf("  no round completed\n");
        return false;
    }
    sortMs = Median(m_sorts);
    progMs = Median(m_progs);
    ratio = Median(m_ratios);
    peakMiB = Max(m_peaks);
    std::printf("  median: sort %.1f ms, %s %.1f ms, ratio %.3f (goal <= %.2f: %s)\n", sortMs, what, progMs, ratio,
                RatioGoal(lines), ratio <= RatioGoal(lines) ? "met" : "MISSED");
    std::printf("  peak RSS %.1f MiB (goal <= 2 x %.1f + 60 = %.1f MiB: %s)\n", peakMiB, fileMiB, limitMiB,
                peakMiB <= limitMiB ? "met" : "MISSED");
    return true;
}

bool PrintTable(const char* what, const std::vector<SizeRounds>& results)
{
    bool allMet = true;
    std::printf("\nsummary (%d cores, load %s)\n", Cores(), LoadAverage().c_str());
    std::printf("       lines  shape    cores   file MiB   sort ms  %9s ms   ratio  goal  peak MiB  limit MiB  verdict\n",
                what);
    for (const SizeRounds& r : results) {
        // The check of rounds comes first because without a round Finish leaves ratio and peakMiB
        // unset by any measurement.
        const bool ratioMet = r.rounds > 0 && r.ratio <= RatioGoal(r.lines);
        const bool peakMet = r.rounds > 0 && r.peakMiB <= r.limitMiB;
        std::string verdict = r.rounds == 0 ? "no round" : r.Met() ? "met" : "MISSED";
        if (r.rounds > 0 && !r.Met())
            verdict += std::string(ratioMet ? "" : " (time)") + (peakMet ? "" : " (memory)");
        if (r.failed)
            verdict += ", a run failed";
        // The string made by to_string lives until the whole printf call has ended, so its c_str()
        // stays valid there.
        std::printf("  %10s  %-7s  %-6s  %8.1f  %8.1f  %12.1f  %6.3f  %4.2f  %8.1f  %9.1f  %s\n",
                    Thousands(r.lines).c_str(), r.shape.c_str(), r.cores == 0 ? "all" : std::to_string(r.cores).c_str(),
                    r.fileMiB, r.sortMs, r.progMs, r.ratio, RatioGoal(r.lines), r.peakMiB, r.limitMiB, verdict.c_str());
        // One row that misses makes the result false for good; an empty list gives true.
        allMet = allMet && r.Met();
    }
    return allMet;
}

std::string LoadAverage()
{
    // The first three fields are the load averages over 1, 5 and 15 minutes.
    std::string s = ReadFile("/proc/loadavg");
    std::istringstream in(s);
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

std::string Thousands(std::uint64_t n)
{
    std::string s = std::to_string(n);
    // Works from the right, so earlier positions stay valid: 1234567 becomes 1234,567 at i = 4 and
    // 1,234,567 at i = 1. Stopping at 0 keeps 123 from getting a leading comma.
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
        s.insert(static_cast<size_t>(i), ",");
    return s;
}

}  // namespace xb

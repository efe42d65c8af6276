// The benchmarks' command line.

#include "bench/XBench.h"
#include "bench/XBenchParts.h"
#include "bench/RosterMaker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace xb {

namespace {

// Turns the command line into one Options value or ends the process with the usage text.
// ParseOptions walks the arguments once, so a repeated option replaces its earlier value; lists
// are cut by CommaParts, and line counts are read by ParseCount. Defaults for lines, shapes and
// cores are filled in after the walk, when a list is still empty, and the program path and window
// manager are checked last. Bad numbers surface as exceptions, which a single catch turns into a
// usage error.
std::uint64_t ParseCount(const std::string& s)
{
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    std::string suffix(end);
    if (suffix == "k" || suffix == "K")
        v *= 1e3;
    else if (suffix == "m" || suffix == "M")
        v *= 1e6;
    else if (!suffix.empty())
        Fail("not a count: " + s);
    // Adding a half rounds to the nearest whole count instead of cutting off: 1.5k gives 1500, and
    // 0.0007k gives 1 rather than 0.
    return static_cast<std::uint64_t>(v + 0.5);
}

// The parts of a list given as A,B,C.
std::vector<std::string> CommaParts(const std::string& value)
{
    // An empty value gives no parts, so --lines= falls back to the defaults; a comma at the end
    // adds no empty part.
    std::vector<std::string> parts;
    std::stringstream ss(value);
    std::string part;
    while (std::getline(ss, part, ','))
        parts.push_back(part);
    return parts;
}

}  // namespace

Options ParseOptions(int argc, char** argv, const std::vector<std::string>& extraNames,
                     std::vector<std::uint64_t> defaultLines, const char* usage,
                     std::vector<std::string> defaultShapes, std::vector<int> defaultCores)
{
    Options o;
#ifdef NUKITO_PROGRAM
    o.program = NUKITO_PROGRAM;
#endif
    // An empty reason means help was asked for and exits with 0; with a reason the status is 2. It
    // does not return, so code after a call may count on the check.
    auto die = [&](const std::string& why) {
        if (!why.empty())
            std::fprintf(stderr, "%s: %s\n", argv[0], why.c_str());
        std::fprintf(stderr, "%s", usage);
        std::exit(why.empty() ? 0 : 2);
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        const bool flag = a == "--xvfb" || a == "--check-targets" || a == "--verbose" || a == "--help" || a == "-h";
        if (!flag) {
            const auto eq = a.find('=');
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
                a = a.substr(0, eq);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                die("missing value for " + a);
            }
        }
        try {
            if (a == "--help" || a == "-h")
                die("");
            else if (a == "--program")
                o.program = value;
            else if (a == "--lines") {
                o.lines.clear();
                for (const std::string& part : CommaParts(value))
                    o.lines.push_back(ParseCount(part));
            } else if (a == "--rounds")
                o.rounds = std::max(1, std::stoi(value));
            else if (a == "--warmup")
                o.warmup = std::max(0, std::stoi(value));
            else if (a == "--display")
                o.display = value;
            else if (a == "--xvfb")
                o.ownXvfb = true;
            else if (a == "--wm")
                o.wm = value;
            else if (a == "--timeout")
                o.timeoutS = std::stod(value);
            else if (a == "--data-dir")
                o.dataDir = value;
            else if (a == "--seed")
                o.seed = std::stoull(value);
            else if (a == "--check-targets")
                o.checkTargets = true;
            else if (a == "--verbose")
                o.verbose = true;
            else if (a == "--snapshots")
                o.snapshots = value;
            else if (a == "--cores") {
                o.cores.clear();
                // Since 0 stands for all processors, a number below 1 is raised to 1; the word all
                // is what selects them all.
                for (const std::string& part : CommaParts(value))
                    o.cores.push_back(part == "all" ? 0 : std::max(1, std::stoi(part)));
            } else if (a == "--shapes") {
                o.shapes.clear();
                for (const std::string& part : CommaParts(value)) {
                    // The result is dropped; an exception from this call ends in the catch below
                    // as a bad value.
                    roster::ShapeNamed(part);
                    o.shapes.push_back(part);
                }
            }
            else if (std::find(extraNames.begin(), extraNames.end(), a) != extraNames.end())
                o.extra[a] = value;
            else
                die("unknown option " + a);
        } catch (const std::exception&) {
            die("bad value for " + a + ": " + value);
        }
    }
    if (o.lines.empty())
        o.lines = std::move(defaultLines);
    if (o.shapes.empty())
        o.shapes = std::move(defaultShapes);
    if (o.cores.empty()) {
        // A default count the machine does not have is left out; one asked
        // for fails when it is run.
        for (int count : defaultCores) {
            // With four processors, defaults of 0, 1, 4 and 8 keep 0, 1 and 4.
            if (count <= Cores())
                o.cores.push_back(count);
            else
                std::printf("  cores %d left out: this process may use only %d\n", count, Cores());
        }
    }
    if (o.program.empty())
        die("no program given (--program PATH)");
    if (!fs::exists(o.program))
        die("no program at " + o.program);
    if (o.wm != "none" && o.wm != "openbox")
        die("--wm takes none or openbox");
    return o;
}

}  // namespace xb

// The work folder: the program's copy, its record and the rosters.

#include "bench/XBench.h"
#include "bench/XBenchParts.h"
#include "bench/RosterMaker.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace xb {

WorkDir::WorkDir(const Options& options) : m_seed(options.seed)
{
    // An array and not a literal, because mkdtemp writes the name it chose over the X's.
    char tmpl[] = "/tmp/nukito-bench-XXXXXX";
    if (!mkdtemp(tmpl))
        Fail("mkdtemp failed");
    m_dir = tmpl;
    m_removeData = options.dataDir.empty();
    // Without a data folder the rosters lie in the temporary one and go with it. A folder that was
    // given is left alone by the destructor, so its rosters serve later runs.
    m_dataDir = m_removeData ? m_dir : options.dataDir;
    fs::create_directories(m_dataDir);
    fs::create_directories(m_dir + "/prog");
    fs::create_directories(m_dir + "/cwd");
    m_exe = m_dir + "/prog/nukito";
    // A hard link runs the very same bytes; across file systems a copy does.
    if (link(options.program.c_str(), m_exe.c_str()) != 0)
        fs::copy_file(options.program, m_exe);
}

WorkDir::~WorkDir()
{
    std::error_code ec;
    // With the error code remove_all reports a failure there and does not throw out of the
    // destructor.
    fs::remove_all(m_dir, ec);
}

std::string WorkDir::Roster(std::uint64_t lines, std::uint64_t seed, const std::string& shape,
                            roster::Encoding encoding)
{
    if (seed == 0)
        seed = m_seed;
    // The name carries whatever differs from the defaults, so different rosters never share a
    // file: 1000 lines of shape id with seed 7 in Cp932 become roster-1000-s7.txt.
    std::string path = m_dataDir + "/roster-" + std::to_string(lines);
    if (shape != "id")
        path += "-" + shape;
    if (seed != 1)
        path += "-s" + std::to_string(seed);
    if (encoding != roster::Encoding::Cp932)
        path += std::string("-") + roster::EncodingName(encoding);
    path += ".txt";
    // The marker is written only after WriteRoster has returned, so a roster cut short has none
    // and is made anew.
    const std::string done = path + ".done";
    if (!fs::exists(done) || !fs::exists(path)) {
        roster::WriteRoster(path, lines, seed, roster::ShapeNamed(shape), encoding);
        std::ofstream(done) << lines << "\n";
    }
    return path;
}

std::string WorkDir::Plain(const std::string& name, const std::string& bytes)
{
    const std::string path = m_dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

void WorkDir::Remember(const std::string& path)
{
    // Truncating leaves the latest path as the record's whole content, without a line end.
    std::ofstream out(Record(), std::ios::binary | std::ios::trunc);
    out << path;
    if (!out)
        Fail("cannot write the record");
}

std::string WorkDir::Record() const
{
    return m_dir + "/prog/Nukito.fnm";
}

}  // namespace xb

// The text-mode line reader against a model of its rules: Ctrl-Z ends the
// file, CR LF reads as LF while any other CR stays, a line runs to its line
// feed, and a zero byte ends a line's text with the rest of that physical
// line dropped. ReadIdLines must then stop at the first line that compares
// equal to "" (empty, or one lone lead byte).
//
// fuzz_reader reads with the real buffer (its seeds run past one buffer);
// fuzz_reader_small takes a read size of 1 to 160 bytes from the input's
// first byte, so refills fall anywhere in short inputs.

#include "fuzz/Check.h"
#include "idlist/IdFile.h"
#include "platform/base/CStdioFile.h"
#include "store/RememberedFile.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> ModelLines(std::string_view file)
{
    file = file.substr(0, file.find('\x1A'));
    std::string text;
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n')
            continue;
        text += file[i];
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t end = lf == std::string::npos ? text.size() : lf;
        std::string_view physical(text.data() + start, end - start);
        lines.emplace_back(physical.substr(0, physical.find('\0')));
        start = end + 1;
    }
    return lines;
}

#ifndef NUKITO_FUZZ_SMALL_READS
bool BeginsWithId(const std::string& line)
{
    if (line.size() < 8)
        return false;
    for (size_t k = 0; k < 8; ++k) {
        if (!(k < 3 ? (line[k] >= 'A' && line[k] <= 'Z') : (line[k] >= '0' && line[k] <= '9')))
            return false;
    }
    return true;
}

std::string Moved(const std::string& line)
{
    size_t h = line.size() < 8 ? line.size() : 8;
    return line.substr(h) + "  " + line.substr(0, h);
}

bool ComparesEqualToEmpty(const std::string& line)
{
    auto lead = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
    return line.empty() || (line.size() == 1 && lead(static_cast<unsigned char>(line[0])));
}
#endif

// One in-memory regular file, rewritten for every input and opened by path.
const std::string& FilePath(std::string_view content)
{
    static int fd = -1;
    static std::string path;
    if (fd < 0) {
        fd = memfd_create("fuzz-reader", MFD_CLOEXEC);
        fuzz::Expect(fd >= 0, "memfd_create works");
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    fuzz::Expect(ftruncate(fd, 0) == 0, "the file can be emptied");
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        fuzz::Expect(n > 0, "the file can be written");
        done += static_cast<size_t>(n);
    }
    return path;
}

#ifndef NUKITO_FUZZ_SMALL_READS
// A folder of its own holding the record "Nukito.fnm" with `content`.
const std::string& RecordDir(std::string_view content)
{
    static std::string dir;
    if (dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-record-XXXXXX";
        fuzz::Expect(mkdtemp(templ.data()) != nullptr, "a folder for the record can be made");
        dir = templ + "/";
        std::atexit([] {
            unlink((dir + "Nukito.fnm").c_str());
            rmdir(dir.c_str());
        });
    }
    int fd = open((dir + "Nukito.fnm").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    fuzz::Expect(fd >= 0, "the record can be written");
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        fuzz::Expect(n > 0, "the record can be written");
        done += static_cast<size_t>(n);
    }
    close(fd);
    return dir;
}
#endif

void CheckLines(const std::vector<std::string>& got, const std::vector<std::string>& want, const char* rule)
{
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i] != want[i]) {
            std::fprintf(stderr, "line %zu of %zu\n", i, want.size());
            fuzz::Fail(rule, got[i], want[i]);
        }
    }
    if (got.size() != want.size()) {
        std::fprintf(stderr, "%zu lines, want %zu\n", got.size(), want.size());
        fuzz::Fail(rule, got.size() > want.size() ? got[want.size()] : "", got.size() < want.size() ? want[got.size()] : "");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
#ifdef NUKITO_FUZZ_SMALL_READS
    if (input.empty())
        return 0;
    const size_t readSize = static_cast<unsigned char>(input[0]) % 160 + 1;
    input.remove_prefix(1);
#endif
    const std::vector<std::string> model = ModelLines(input);
    const std::string& path = FilePath(input);

    CStdioFile file;
    fuzz::Expect(file.Open(path.c_str(), CStdioFile::typeText | CStdioFile::modeRead), "a regular file opens");
#ifdef NUKITO_FUZZ_SMALL_READS
    file.SetReadSizeForTesting(readSize);
#endif
    std::vector<std::string> got;
    CString line("not emptied");
    while (file.ReadString(line)) {
        got.push_back(line.Bytes());
        if (got.size() > model.size())
            break;
    }
    if (got.size() <= model.size()) {
        fuzz::ExpectEq(line.View(), "", "ReadString empties the string at the end of the file");
        line = "again";
        fuzz::Expect(!file.ReadString(line) && line.IsEmpty(), "the end of the file stays the end");
    }
    file.Close();
    CheckLines(got, model, "ReadString gives the text-mode lines");

#ifndef NUKITO_FUZZ_SMALL_READS
    std::vector<std::string> loaded(1, "kept");
    for (const std::string& l : model) {
        if (ComparesEqualToEmpty(l))
            break;
        loaded.push_back(l);
    }
    CStringArray lines;
    lines.Add(CString("kept"));
    fuzz::Expect(ReadIdLines(CString(path.c_str()), lines), "ReadIdLines opens a regular file");
    std::vector<std::string> read;
    for (int i = 0; i < lines.GetSize(); ++i)
        read.push_back(lines[i].Bytes());
    CheckLines(read, loaded, "ReadIdLines appends the lines up to the first empty one");

    // Lines as loaded are laid out in place (their bytes may share blocks
    // with their neighbours), and each keeps its own bytes.
    CStringArray laidOut;
    fuzz::Expect(ReadIdLines(CString(path.c_str()), laidOut), "ReadIdLines opens a regular file again");
    std::vector<std::string> want(loaded.begin() + 1, loaded.end());
    if (!want.empty() && BeginsWithId(want[0])) {
        for (std::string& l : want)
            l = Moved(l);
    }
    ReorderIdFirstLines(laidOut);
    std::vector<std::string> arranged;
    for (int i = 0; i < laidOut.GetSize(); ++i)
        arranged.push_back(laidOut[i].Bytes());
    CheckLines(arranged, want, "loaded lines laid out are each line's own bytes moved");

    CString remembered("unchanged");
    fuzz::Expect(LoadRememberedFile(CString(RecordDir(input).c_str()), remembered), "the record opens");
    // A first line longer than any path is read no further than one byte
    // past the limit.
    const std::string first = model.empty() ? "" : model[0].substr(0, PATH_MAX + 1);
    fuzz::ExpectEq(remembered.View(), first, "the record holds its first line, up to one byte past the longest path");
#endif
    return 0;
}

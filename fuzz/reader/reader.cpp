// The text-mode line reader against a model of its rules: Ctrl-Z ends the
// file, CR LF reads as LF while any other CR stays, a line runs to its line
// feed, and a zero byte ends a line's text with the rest of that physical
// line dropped. ReadIdLines must then stop at the first line that compares
// equal to "" (empty, or one lone lead byte).
//
// With the byte-order mark taken, a UTF-16 file reads by the same rules
// after its code units have become CP932, up to its first broken unit; and
// ReadIdLines reads a marked UTF-8 file up to its first byte that is not
// UTF-8, and an unmarked file whose loaded lines are all UTF-8 (one byte at
// least past ASCII) as UTF-8, each converted to CP932. The model decodes by
// the standard's table of well-formed sequences and converts one character
// at a time through the layer's path conversion.
//
// fuzz_reader reads with the real buffer (its seeds run past one buffer);
// fuzz_reader_small takes a read size of 1 to 160 bytes from the input's
// first byte, so refills fall anywhere in short inputs.

#include "fuzz/Check.h"
#include "idlist/IdFile.h"
#include "platform/base/CStdioFile.h"
#include "platform/base/Cp932.h"
#include "platform/base/Parallel.h"
#include "store/RememberedFile.h"

#include <cerrno>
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
// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
size_t Utf8CharAt(std::string_view s)
{
    struct Form {
        unsigned char first, last;
        unsigned char second[2];  // the range of the second byte; later ones are 80-BF
        size_t length;
    };
    static constexpr Form kForms[] = {
        {0x00, 0x7F, {0, 0}, 1},       {0xC2, 0xDF, {0x80, 0xBF}, 2}, {0xE0, 0xE0, {0xA0, 0xBF}, 3},
        {0xE1, 0xEC, {0x80, 0xBF}, 3}, {0xED, 0xED, {0x80, 0x9F}, 3}, {0xEE, 0xEF, {0x80, 0xBF}, 3},
        {0xF0, 0xF0, {0x90, 0xBF}, 4}, {0xF1, 0xF3, {0x80, 0xBF}, 4}, {0xF4, 0xF4, {0x80, 0x8F}, 4},
    };
    auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    for (const Form& f : kForms) {
        if (s.empty() || at(0) < f.first || at(0) > f.last)
            continue;
        if (s.size() < f.length)
            return 0;
        if (f.length > 1 && (at(1) < f.second[0] || at(1) > f.second[1]))
            return 0;
        for (size_t k = 2; k < f.length; ++k) {
            if (at(k) < 0x80 || at(k) > 0xBF)
                return 0;
        }
        return f.length;
    }
    return 0;
}

// How many bytes at the start of `s` are well-formed UTF-8.
size_t Utf8Prefix(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        size_t n = Utf8CharAt(s.substr(i));
        if (n == 0)
            break;
        i += n;
    }
    return i;
}

// Well-formed UTF-8 as CP932, a character at a time.
std::string Utf8AsCp932(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size();) {
        size_t n = Utf8CharAt(s.substr(i));
        out += Utf8ToCp932(s.substr(i, n));
        i += n;
    }
    return out;
}

#endif

std::string Utf8Of(char32_t cp)
{
    std::string u;
    if (cp < 0x80) {
        u += static_cast<char>(cp);
    } else if (cp < 0x800) {
        u += static_cast<char>(0xC0 | (cp >> 6));
        u += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        u += static_cast<char>(0xE0 | (cp >> 12));
        u += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        u += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        u += static_cast<char>(0xF0 | (cp >> 18));
        u += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        u += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        u += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return u;
}

// UTF-16 bytes (the mark taken off) as CP932, up to the first unit that
// makes no character.
std::string Utf16AsCp932(std::string_view bytes, bool bigEndian)
{
    std::vector<char32_t> units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned a = static_cast<unsigned char>(bytes[i]);
        const unsigned b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xDC00 && u <= 0xDFFF)
            break;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                break;
            u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        out += Utf8ToCp932(Utf8Of(u));
    }
    return out;
}

enum class Mark { None, Utf8, Utf16 };

// The text the line rules see once the mark is taken.
std::string MarkedText(std::string_view file, Mark& mark)
{
    if (file.substr(0, 3) == "\xEF\xBB\xBF") {
        mark = Mark::Utf8;
        return std::string(file.substr(3));
    }
    if (file.substr(0, 2) == "\xFF\xFE" || file.substr(0, 2) == "\xFE\xFF") {
        mark = Mark::Utf16;
        return Utf16AsCp932(file.substr(2), file[0] == '\xFE');
    }
    mark = Mark::None;
    return std::string(file);
}

void OpenForReading(CStdioFile& file, const std::string& path, size_t readSize, bool takeMark)
{
    fuzz::Expect(file.Open(path.c_str(), CStdioFile::typeText | CStdioFile::modeRead), "a regular file opens");
    if (readSize)
        file.SetReadSizeForTesting(readSize);
    if (takeMark)
        file.TakeByteOrderMark();
}

std::vector<std::string> ReadAll(const std::string& path, size_t readSize, bool takeMark, size_t most)
{
    CStdioFile file;
    OpenForReading(file, path, readSize, takeMark);
    std::vector<std::string> got;
    CString line("not emptied");
    while (file.ReadString(line)) {
        got.push_back(line.Bytes());
        if (got.size() > most)
            break;
    }
    if (got.size() <= most) {
        fuzz::ExpectEq(line.View(), "", "ReadString empties the string at the end of the file");
        line = "again";
        fuzz::Expect(!file.ReadString(line) && line.IsEmpty(), "the end of the file stays the end");
    }
    file.Close();
    return got;
}

bool ComparesEqualToEmpty(const std::string& line)
{
    auto lead = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
    return line.empty() || (line.size() == 1 && lead(static_cast<unsigned char>(line[0])));
}

// The lines ReadLinesUntilEmpty gives when the file is read in parts of
// `part` bytes on three threads.
std::vector<std::string> ReadInParts(const std::string& path, size_t readSize, bool takeMark, size_t part)
{
    CStdioFile::SetPartSizeForTesting(part);
    parallel::SetThreads(3);
    CStdioFile file;
    OpenForReading(file, path, readSize, takeMark);
    CStringArray lines;
    file.ReadLinesUntilEmpty(lines);
    file.Close();
    CStdioFile::SetPartSizeForTesting(0);
    parallel::SetThreads(0);
    std::vector<std::string> got;
    for (int i = 0; i < lines.GetSize(); ++i)
        got.push_back(lines[i].Bytes());
    return got;
}

// The lines up to the first that compares equal to "".
std::vector<std::string> UpToEmpty(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    for (const std::string& l : lines) {
        if (ComparesEqualToEmpty(l))
            break;
        kept.push_back(l);
    }
    return kept;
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
#endif

// Every write of the harness's own is retried when a signal interrupts it:
// the reader's wake timer runs without SA_RESTART. Returns what the last
// call returned.
template <class Call>
auto Retried(Call call)
{
    decltype(call()) r;
    while ((r = call()) < 0 && errno == EINTR) {
    }
    return r;
}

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
    fuzz::Expect(Retried([&] { return ftruncate(fd, 0); }) == 0, "the file can be emptied");
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = Retried([&] {
            return pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        });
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
    int fd = Retried([&] { return open((dir + "Nukito.fnm").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); });
    fuzz::Expect(fd >= 0, "the record can be opened for writing");
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = Retried([&] { return write(fd, content.data() + done, content.size() - done); });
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
#ifdef NUKITO_FUZZ_SMALL_READS
    if (input.empty())
        return 0;
    const size_t readSize = static_cast<unsigned char>(input[0]) % 160 + 1;
    input.remove_prefix(1);
#endif
#ifndef NUKITO_FUZZ_SMALL_READS
    const size_t readSize = 0;
#endif
    const std::vector<std::string> model = ModelLines(input);
    const std::string& path = FilePath(input);
    CheckLines(ReadAll(path, readSize, false, model.size()), model, "ReadString gives the text-mode lines");

    Mark mark;
    const std::vector<std::string> marked = ModelLines(MarkedText(input, mark));
    CheckLines(ReadAll(path, readSize, true, marked.size()), marked,
               "with the mark taken, ReadString gives the text-mode lines of the decoded text");
    // Parts anywhere, from a byte to a few lines, must give the same lines;
    // one input in three has parts long enough to hold whole runs that the
    // judging takes at once.
    const size_t last = size > 0 ? data[size - 1] : 0;
    const size_t part = (size + last) % 3 == 0 ? 130 + (size * 13 + last) % 600 : 1 + (size * 7 + last) % 61;
    CheckLines(ReadInParts(path, readSize, false, part), UpToEmpty(model),
               "read in parts, the lines up to the first empty one are those of one reader");
    CheckLines(ReadInParts(path, readSize, true, part), UpToEmpty(marked),
               "read in parts after the mark, the lines are those of one reader");

#ifndef NUKITO_FUZZ_SMALL_READS
    // What ReadIdLines loads: up to the first empty line, a marked UTF-8
    // file up to its first byte that is not UTF-8; then UTF-8 converted.
    std::vector<std::string> text;
    for (const std::string& l : marked) {
        if (ComparesEqualToEmpty(l))
            break;
        const size_t valid = Utf8Prefix(l);
        if (mark == Mark::Utf8 && valid < l.size()) {
            if (valid > 0)
                text.push_back(l.substr(0, valid));
            break;
        }
        text.push_back(l);
    }
    bool utf8 = mark == Mark::Utf8;
    if (mark == Mark::None) {
        bool multiByte = false;
        bool wellFormed = true;
        for (const std::string& l : text) {
            for (unsigned char c : l)
                multiByte = multiByte || c >= 0x80;
            wellFormed = wellFormed && Utf8Prefix(l) == l.size();
        }
        utf8 = multiByte && wellFormed;
    }
    std::vector<std::string> loaded(1, "kept");
    for (const std::string& l : text)
        loaded.push_back(utf8 ? Utf8AsCp932(l) : l);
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
    // Laid out as they are read, the same.
    CStringArray together;
    fuzz::Expect(ReadIdLinesReordered(CString(path.c_str()), together), "ReadIdLinesReordered opens a regular file");
    std::vector<std::string> movedAsRead;
    for (int i = 0; i < together.GetSize(); ++i)
        movedAsRead.push_back(together[i].Bytes());
    CheckLines(movedAsRead, want, "lines laid out as they are read are the loaded lines laid out");
    // Read in parts, where UTF-8 is judged and converted as the lines are
    // read and a part is read again once the file turns out not to be
    // UTF-8: the same lines.
    CStdioFile::SetPartSizeForTesting(part);
    parallel::SetThreads(3);
    auto linesOf = [](const CStringArray& a) {
        std::vector<std::string> v;
        for (int i = 0; i < a.GetSize(); ++i)
            v.push_back(a[i].Bytes());
        return v;
    };
    CStringArray partsLoaded;
    partsLoaded.Add(CString("kept"));
    fuzz::Expect(ReadIdLines(CString(path.c_str()), partsLoaded), "ReadIdLines in parts opens a regular file");
    CheckLines(linesOf(partsLoaded), loaded, "ReadIdLines in parts appends the lines one reader appends");
    CStringArray partsTogether;
    fuzz::Expect(ReadIdLinesReordered(CString(path.c_str()), partsTogether), "ReadIdLinesReordered in parts opens");
    CheckLines(linesOf(partsTogether), want, "lines laid out as they are read in parts are the loaded lines laid out");
    CStdioFile::SetPartSizeForTesting(0);
    parallel::SetThreads(0);

    CString remembered("unchanged");
    fuzz::Expect(LoadRememberedFile(CString(RecordDir(input).c_str()), remembered), "the record opens");
    // The record is the program's own CP932: no mark counts in it. A first
    // line longer than any path is read no further than one byte past the
    // limit.
    const std::string first = model.empty() ? "" : model[0].substr(0, PATH_MAX + 1);
    fuzz::ExpectEq(remembered.View(), first, "the record holds its first line, up to one byte past the longest path");
#endif
    return 0;
}

#include "idlist/IdFile.h"

#include "platform/base/CStdioFile.h"

#include <string>

namespace {

// The line layout keeps its own test for an ID at the very start of the
// first line, apart from the recognition used on a selected line.
bool BeginsWithId(const CString& line)
{
    for (int k = 0; k < 8; ++k) {
        if (k >= line.GetLength())
            return false;
        unsigned char c = static_cast<unsigned char>(line[k]);
        bool ok = k < 3 ? (c >= 'A' && c <= 'Z') : (c >= '0' && c <= '9');
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

bool ReadIdLines(const CString& path, CStringArray& lines)
{
    CStdioFile file;
    if (!file.Open(path, CStdioFile::typeText | CStdioFile::modeRead))
        return false;
    CString line;
    for (;;) {
        file.ReadString(line);
        // The end of the file reads as an empty line. The multi-byte
        // comparison also takes a lone lead byte for an empty line.
        if (line == "")
            break;
        lines.Add(std::move(line));
    }
    file.Close();
    return true;
}

void ReorderIdFirstLines(CStringArray& lines)
{
    if (lines.GetSize() == 0 || !BeginsWithId(lines[0]))
        return;
    for (int i = 0; i < lines.GetSize(); ++i)
        lines[i] = MoveIdToEnd(lines[i]);
}

CString MoveIdToEnd(const CString& line)
{
    // The split counts bytes: a double-byte character across byte 7 and
    // byte 8 is cut in two.
    std::string_view bytes = line.View();
    std::string_view head = bytes.substr(0, 8);
    std::string_view tail = bytes.size() > 8 ? bytes.substr(8) : std::string_view();
    std::string out;
    out.reserve(bytes.size() + 2);
    out.append(tail);
    out.append("  ");
    out.append(head);
    return CString(std::move(out));
}

#include "idlist/IdRecognition.h"

namespace {

bool IsCapital(unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool IsIdAt(const CString& line, int pos)
{
    if (pos < 0)
        return false;
    for (int k = 0; k < 8; ++k) {
        // The end of the line stands for its terminating zero byte, which
        // fails whichever test reaches it.
        if (pos + k >= line.GetLength())
            return false;
        unsigned char c = static_cast<unsigned char>(line[pos + k]);
        if (!(k < 3 ? IsCapital(c) : IsDigit(c)))
            return false;
    }
    return true;
}

CString ExtractId(CString line)
{
    int n = line.GetLength();
    if (n < 8)
        return CString();
    for (int i = 0; i <= n - 8; ++i) {
        if (IsIdAt(line, i))
            return line.Mid(i, 8);
    }
    return CString();
}

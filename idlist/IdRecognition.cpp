#include "idlist/IdRecognition.h"

bool IsIdAt(const CString& line, int pos)
{
    if (pos < 0)
        return false;
    for (int k = 0; k < kIdLength; ++k) {
        // The end of the line stands for its terminating zero byte, which
        // fails whichever test reaches it.
        if (pos + k >= line.GetLength())
            return false;
        unsigned char c = static_cast<unsigned char>(line[pos + k]);
        if (!(k < kIdLetters ? IsIdLetter(c) : IsIdDigit(c)))
            return false;
    }
    return true;
}

CString ExtractId(CString line)
{
    int n = line.GetLength();
    if (n < kIdLength)
        return CString();
    for (int i = 0; i <= n - kIdLength; ++i) {
        if (IsIdAt(line, i))
            return line.Mid(i, kIdLength);
    }
    return CString();
}

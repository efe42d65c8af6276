#include "platform/base/CString.h"

#include "platform/base/Mbcs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

CString::CString(const char* psz) : m_bytes(psz ? psz : "") {}

CString::CString(const char* pch, int nLength)
{
    size_t n = static_cast<size_t>(std::max(nLength, 0));
    // glibc hands out chunks of 16-byte steps with 8 bytes of header; the
    // string needs one byte more than its capacity for the terminator.
    m_bytes.reserve(((n + 1 + 8 + 15) & ~size_t{15}) - 8 - 1);
    m_bytes.append(pch, n);
}

CString CString::Left(int nCount) const
{
    nCount = std::clamp(nCount, 0, GetLength());
    return CString(m_bytes.substr(0, static_cast<size_t>(nCount)));
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const
{
    nFirst = std::clamp(nFirst, 0, GetLength());
    nCount = std::clamp(nCount, 0, GetLength() - nFirst);
    return CString(m_bytes.substr(static_cast<size_t>(nFirst), static_cast<size_t>(nCount)));
}

CString CString::Right(int nCount) const
{
    nCount = std::clamp(nCount, 0, GetLength());
    return CString(m_bytes.substr(m_bytes.size() - static_cast<size_t>(nCount)));
}

CString& CString::operator=(const char* psz)
{
    m_bytes = psz ? psz : "";
    return *this;
}

CString& CString::operator+=(const CString& s)
{
    m_bytes += s.m_bytes;
    return *this;
}

CString& CString::operator+=(const char* psz)
{
    if (psz)
        m_bytes += psz;
    return *this;
}

CString& CString::operator+=(char ch)
{
    m_bytes += ch;
    return *this;
}

CString operator+(const CString& a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, const char* b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const char* a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

char* CString::GetBuffer(int nMinBufLength)
{
    if (nMinBufLength > GetLength())
        m_bytes.resize(static_cast<size_t>(nMinBufLength));
    return m_bytes.data();
}

void CString::ReleaseBuffer(int nNewLength)
{
    if (nNewLength < 0)
        nNewLength = static_cast<int>(std::strlen(m_bytes.c_str()));
    m_bytes.resize(static_cast<size_t>(std::min(nNewLength, GetLength())));
}

int CString::Compare(const char* psz) const
{
    return _mbscmp(reinterpret_cast<const unsigned char*>(m_bytes.c_str()),
                   reinterpret_cast<const unsigned char*>(psz ? psz : ""));
}

void CString::Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, pszFormat, args);
    va_end(args);
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0)
        std::vsnprintf(out.data(), out.size() + 1, pszFormat, again);
    va_end(again);
    m_bytes = std::move(out);
}

namespace {

// One character of a zero-terminated multi-byte string: its code and its
// width in bytes; a lead byte whose trail is the terminator reads as the end.
unsigned NextChar(const unsigned char* p, int& width)
{
    if (p[0] == 0 || (IsLeadByte(p[0]) && p[1] == 0)) {
        width = 0;
        return 0;
    }
    if (IsLeadByte(p[0])) {
        width = 2;
        return (static_cast<unsigned>(p[0]) << 8) | p[1];
    }
    width = 1;
    return p[0];
}

} // namespace

int _mbscmp(const unsigned char* a, const unsigned char* b)
{
    for (;;) {
        int wa = 0;
        int wb = 0;
        unsigned ca = NextChar(a, wa);
        unsigned cb = NextChar(b, wb);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
        a += wa;
        b += wb;
    }
}

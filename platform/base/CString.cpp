#include "platform/base/CString.h"

#include "platform/base/LineBlock.h"
#include "platform/base/Mbcs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

CString::CString(const char* psz) : CString()
{
    if (psz)
        Assign(psz, std::strlen(psz));
}

CString::CString(const char* pch, int nLength) : CString()
{
    Assign(pch, static_cast<size_t>(std::max(nLength, 0)));
}

CString::CString(std::string_view bytes) : CString()
{
    Assign(bytes.data(), bytes.size());
}

CString::CString(const CString& other) : CString()
{
    Assign(other.m_data, other.m_length);
}

CString::CString(CString&& other) noexcept
    : m_data(other.m_data), m_length(other.m_length), m_capacity(other.m_capacity)
{
    other.m_data = EmptyBytes();
    other.m_length = 0;
    other.m_capacity = 0;
}

CString& CString::operator=(const CString& other)
{
    if (this != &other)
        Assign(other.m_data, other.m_length);
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this == &other)
        return *this;
    Free();
    m_data = other.m_data;
    m_length = other.m_length;
    m_capacity = other.m_capacity;
    other.m_data = EmptyBytes();
    other.m_length = 0;
    other.m_capacity = 0;
    return *this;
}

CString::~CString()
{
    Free();
}

void CString::SetInBlock(char* bytes, size_t n, size_t spare)
{
    Free();
    m_data = bytes;
    m_length = static_cast<std::uint32_t>(n);
    m_capacity = static_cast<std::uint32_t>(n + spare) | kInBlock;
}

lineblock::Block* CString::Block() const
{
    return (m_capacity & kInBlock) ? lineblock::BlockOf(m_data) : nullptr;
}

void CString::Free()
{
    if (m_capacity & kInBlock)
        lineblock::Release(lineblock::BlockOf(m_data));
    else if (m_data != EmptyBytes())
        std::free(m_data);
}

void CString::Empty()
{
    Free();
    m_data = EmptyBytes();
    m_length = 0;
    m_capacity = 0;
}

bool CString::Writable(size_t n) const
{
    if (m_data == EmptyBytes() || n > Capacity())
        return false;
    return !(m_capacity & kInBlock) || !lineblock::BlockOf(m_data)->frozen.load(std::memory_order_relaxed);
}

void CString::MakeWritable(size_t n)
{
    if (Writable(n))
        return;
    if (n >= 0x7FFFFFFFu)
        throw std::bad_alloc();
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (!p)
        throw std::bad_alloc();
    std::memcpy(p, m_data, m_length);
    p[m_length] = '\0';
    Free();
    m_data = p;
    m_capacity = static_cast<std::uint32_t>(n);
}

void CString::Assign(const char* p, size_t n)
{
    if (!Writable(n)) {
        if (n == 0) {
            Empty();
            return;
        }
        // The source may be our own bytes: copy before letting them go.
        CString fresh;
        fresh.MakeWritable(n);
        std::memcpy(fresh.m_data, p, n);
        fresh.SetLength(n);
        *this = std::move(fresh);
        return;
    }
    std::memmove(m_data, p, n);
    SetLength(n);
}

void CString::Append(const char* p, size_t n)
{
    size_t total = m_length + n;
    if (!Writable(total)) {
        // Grow geometrically; the source may be our own bytes, which stay
        // valid until the new block holds them.
        size_t capacity = std::max(total, Capacity() * 2);
        if (capacity >= 0x7FFFFFFFu)
            throw std::bad_alloc();
        char* q = static_cast<char*>(std::malloc(capacity + 1));
        if (!q)
            throw std::bad_alloc();
        std::memcpy(q, m_data, m_length);
        std::memcpy(q + m_length, p, n);
        Free();
        m_data = q;
        m_capacity = static_cast<std::uint32_t>(capacity);
    } else {
        std::memmove(m_data + m_length, p, n);
    }
    SetLength(total);
}

CString CString::Left(int nCount) const
{
    nCount = std::clamp(nCount, 0, GetLength());
    return CString(m_data, nCount);
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const
{
    nFirst = std::clamp(nFirst, 0, GetLength());
    nCount = std::clamp(nCount, 0, GetLength() - nFirst);
    return CString(m_data + nFirst, nCount);
}

CString CString::Right(int nCount) const
{
    nCount = std::clamp(nCount, 0, GetLength());
    return CString(m_data + m_length - nCount, nCount);
}

CString& CString::operator=(const char* psz)
{
    psz = psz ? psz : "";
    Assign(psz, std::strlen(psz));
    return *this;
}

CString& CString::operator+=(const CString& s)
{
    Append(s.m_data, s.m_length);
    return *this;
}

CString& CString::operator+=(const char* psz)
{
    if (psz)
        Append(psz, std::strlen(psz));
    return *this;
}

CString& CString::operator+=(char ch)
{
    Append(&ch, 1);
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
    size_t n = static_cast<size_t>(std::max(nMinBufLength, 0));
    MakeWritable(std::max<size_t>({ n, m_length, 1 }));
    if (n > m_length) {
        std::memset(m_data + m_length, 0, n - m_length + 1);
        m_length = static_cast<std::uint32_t>(n);
    }
    return m_data;
}

void CString::ReleaseBuffer(int nNewLength)
{
    size_t n = nNewLength < 0 ? std::strlen(m_data) : static_cast<size_t>(nNewLength);
    n = std::min(n, static_cast<size_t>(m_length));
    if (n == 0 && m_data == EmptyBytes())
        return;
    MakeWritable(std::max<size_t>(m_length, 1));
    SetLength(n);
}

int CString::Compare(const char* psz) const
{
    return _mbscmp(reinterpret_cast<const unsigned char*>(m_data),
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
    CString out;
    out.MakeWritable(static_cast<size_t>(std::max(n, 0)) + 1);
    if (n > 0)
        std::vsnprintf(out.m_data, static_cast<size_t>(n) + 1, pszFormat, again);
    out.SetLength(static_cast<size_t>(std::max(n, 0)));
    va_end(again);
    *this = std::move(out);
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

}  // namespace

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

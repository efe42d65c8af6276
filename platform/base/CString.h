#pragma once

#include "platform/base/Types.h"

#include <string>
#include <string_view>

// A byte string in the system code page (CP932). Lengths, offsets and
// substrings count bytes; a double-byte character can be cut in two.
class CString {
public:
    CString() = default;
    CString(const char* psz);  // NOLINT: literals convert, as on the classic platform
    // The capacity is rounded up to the allocator's 16-byte step, which
    // costs no memory and lets a short append grow in place.
    CString(const char* pch, int nLength);
    explicit CString(std::string bytes) : m_bytes(std::move(bytes)) {}

    int GetLength() const { return static_cast<int>(m_bytes.size()); }
    bool IsEmpty() const { return m_bytes.empty(); }
    void Empty() { m_bytes.clear(); }

    char GetAt(int nIndex) const { return m_bytes[static_cast<size_t>(nIndex)]; }
    char operator[](int nIndex) const { return GetAt(nIndex); }

    // Out-of-range counts are clamped, as on the classic platform.
    CString Left(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Right(int nCount) const;

    CString& operator=(const char* psz);
    CString& operator+=(const CString& s);
    CString& operator+=(const char* psz);
    CString& operator+=(char ch);
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const char* b);
    friend CString operator+(const char* a, const CString& b);

    // Multi-byte-aware comparison with a zero-terminated string, by the
    // system code page: a lead byte with no trail byte before the end
    // counts as the end, so a lone lead byte compares equal to "".
    int Compare(const char* psz) const;
    friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
    friend bool operator!=(const CString& a, const char* b) { return a.Compare(b) != 0; }
    // Two CStrings compare as plain bytes, embedded zeros included.
    friend bool operator==(const CString& a, const CString& b) { return a.m_bytes == b.m_bytes; }

    // Direct access to at least nMinBufLength bytes; bytes beyond the old
    // length are zero. ReleaseBuffer sets the length (-1: up to the first
    // zero byte).
    char* GetBuffer(int nMinBufLength);
    void ReleaseBuffer(int nNewLength = -1);

    void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

    // The bytes up to the terminator; bytes after an embedded zero are
    // invisible through this view, as through the classic one.
    operator const char*() const { return m_bytes.c_str(); }

    const std::string& Bytes() const { return m_bytes; }
    std::string_view View() const { return m_bytes; }

private:
    std::string m_bytes;
};

// The byte order of two strings by the multi-byte rules above.
int _mbscmp(const unsigned char* a, const unsigned char* b);

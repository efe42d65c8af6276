#pragma once

#include "platform/base/Types.h"

#include <string>
#include <string_view>

// A byte string in the system code page (CP932). Lengths, offsets and
// substrings count bytes; a double-byte character can be cut in two.
class CString {
public:
    CString() noexcept : m_data(m_inline) { m_inline[0] = '\0'; }
    CString(const char* psz);  // NOLINT: literals convert, as on the classic platform
    CString(const char* pch, int nLength);
    explicit CString(std::string_view bytes);
    CString(const CString& other);
    CString(CString&& other) noexcept;
    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;
    ~CString();

    int GetLength() const { return static_cast<int>(m_length); }
    bool IsEmpty() const { return m_length == 0; }
    void Empty() { SetLength(0); }

    char GetAt(int nIndex) const { return m_data[nIndex]; }
    char operator[](int nIndex) const { return GetAt(nIndex); }

    // Out-of-range counts are clamped, as on the classic platform.
    CString Left(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Right(int nCount) const;

    CString& operator=(const char* psz);
    void SetString(const char* pch, int nLength) { Assign(pch, static_cast<size_t>(nLength < 0 ? 0 : nLength)); }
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
    friend bool operator==(const CString& a, const CString& b) { return a.View() == b.View(); }

    // Direct access to at least nMinBufLength bytes; bytes beyond the old
    // length are zero. ReleaseBuffer sets the length (-1: up to the first
    // zero byte).
    char* GetBuffer(int nMinBufLength);
    void ReleaseBuffer(int nNewLength = -1);

    void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

    // The bytes up to the terminator; bytes after an embedded zero are
    // invisible through this view, as through the classic one.
    operator const char*() const { return m_data; }

    std::string Bytes() const { return std::string(m_data, m_length); }
    std::string_view View() const { return std::string_view(m_data, m_length); }

private:
    // Most lines of an ID file fit inline, so that loading a file costs no
    // allocation per line and the array of lines stays one block.
    static constexpr std::uint32_t kInline = 40;

    void Assign(const char* p, size_t n);
    void Append(const char* p, size_t n);
    // Room for n bytes and the terminator, keeping the content.
    void Reserve(size_t n);
    void SetLength(size_t n)
    {
        m_length = static_cast<std::uint32_t>(n);
        m_data[n] = '\0';
    }
    bool OnHeap() const { return m_data != m_inline; }

    char* m_data;
    std::uint32_t m_length = 0;
    std::uint32_t m_capacity = kInline - 1;  // bytes, without the terminator
    char m_inline[kInline];
};

// The byte order of two strings by the multi-byte rules above.
int _mbscmp(const unsigned char* a, const unsigned char* b);

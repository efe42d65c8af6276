#pragma once

#include "platform/base/Types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lineblock {
struct Block;
}

// A byte string in the system code page (CP932). Lengths, offsets and
// substrings count bytes; a double-byte character can be cut in two.
class CString {
public:
    CString() noexcept : m_data(EmptyBytes()) {}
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
    void Empty();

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

    // For the layer: the string becomes the n bytes (zero-terminated, with
    // room for `spare` more) that lie in a block, whose use it takes over.
    void SetInBlock(char* bytes, size_t n, size_t spare);
    // The block the bytes lie in, or none.
    lineblock::Block* Block() const;

private:
    // Strings of a file's lines lie in shared blocks (see LineBlock.h),
    // others on the heap; the empty string needs no memory at all.
    static constexpr std::uint32_t kInBlock = 0x80000000u;

    static char* EmptyBytes()
    {
        static char empty[1] = { '\0' };
        return empty;
    }
    void Assign(const char* p, size_t n);
    void Append(const char* p, size_t n);
    // Bytes of our own that take n bytes and the terminator, keeping the
    // content: a frozen block's bytes are copied out first.
    void MakeWritable(size_t n);
    void Free();
    size_t Capacity() const { return m_capacity & ~kInBlock; }
    bool Writable(size_t n) const;
    void SetLength(size_t n)
    {
        m_length = static_cast<std::uint32_t>(n);
        if (m_data != EmptyBytes())
            m_data[n] = '\0';
    }

    char* m_data;
    std::uint32_t m_length = 0;
    std::uint32_t m_capacity = 0;  // bytes, without the terminator; kInBlock for a block's bytes
};

// The byte order of two strings by the multi-byte rules above.
int _mbscmp(const unsigned char* a, const unsigned char* b);

#pragma once

#include "platform/base/Types.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lineblock {
struct Block;
}

// A byte string in the system code page (CP932). Lengths, offsets and
// substrings count bytes; a double-byte character can be cut in two.
class CString {
public:
    CString() noexcept : m_bits(EmptyBits()) {}
    CString(const char* psz);  // NOLINT: literals convert, as on the classic platform
    CString(const char* pch, int nLength);
    explicit CString(std::string_view bytes);
    CString(const CString& other);
    CString(CString&& other) noexcept;
    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;
    ~CString();

    int GetLength() const { return static_cast<int>(Length()); }
    bool IsEmpty() const { return Data()[0] == '\0' && Length() == 0; }
    void Empty();

    char GetAt(int nIndex) const { return Data()[nIndex]; }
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
    operator const char*() const { return Data(); }

    std::string Bytes() const { return std::string(Data(), Length()); }
    std::string_view View() const { return std::string_view(Data(), Length()); }

    // For the layer: the string becomes the n bytes (zero-terminated, with
    // room for `spare` more) that lie in a block, whose use it takes over.
    // A block's line holds no zero byte, so that its terminator gives its
    // length.
    void SetInBlock(char* bytes, size_t n, size_t spare);
    // The block the bytes lie in, or none.
    lineblock::Block* Block() const;
    // Ends the lives of n strings side by side, as their destructors
    // would: the strings of a run of lines in one block give it up at once.
    static void DestroyMany(CString* strings, size_t n) noexcept;

private:
    // Strings of a file's lines lie in shared blocks (see LineBlock.h),
    // others on the heap; the empty string needs no memory at all. A string
    // is one word, so that a file's lines cost eight bytes each here: the
    // address of its bytes, whose top bit marks a block's. A block's bytes
    // keep no length (their terminator is their first zero byte) and carry
    // their capacity in the bits above the address, at most what they fit;
    // a heap string's length and capacity come before its bytes.
    struct Heap {
        std::uint32_t length;
        std::uint32_t capacity;  // bytes, without the terminator
    };
    static constexpr unsigned kAddressBits = 47;
    static constexpr std::uintptr_t kAddress = (std::uintptr_t{ 1 } << kAddressBits) - 1;
    static constexpr std::uintptr_t kInBlock = std::uintptr_t{ 1 } << 63;
    static constexpr size_t kMostInBlock = (size_t{ 1 } << (63 - kAddressBits)) - 1;
    static_assert(sizeof(std::uintptr_t) == 8, "a string's word holds an address and its marks");

    static std::uintptr_t EmptyBits()
    {
        // The header of the empty string, then its bytes: one zero.
        static Heap empty[2] = { { 0, 0 }, { 0, 0 } };
        return reinterpret_cast<std::uintptr_t>(&empty[1]);
    }
    bool InBlock() const { return (m_bits & kInBlock) != 0; }
    bool IsEmptyString() const { return m_bits == EmptyBits(); }
    char* Data() const { return reinterpret_cast<char*>(m_bits & kAddress); }
    Heap* HeapOf() const { return reinterpret_cast<Heap*>(m_bits) - 1; }
    size_t Length() const { return InBlock() ? std::strlen(Data()) : HeapOf()->length; }
    size_t Capacity() const
    {
        return InBlock() ? static_cast<size_t>((m_bits & ~kInBlock) >> kAddressBits) : HeapOf()->capacity;
    }

    void Assign(const char* p, size_t n);
    void Append(const char* p, size_t n);
    // Bytes of our own that take n bytes and the terminator, keeping the
    // content: a frozen block's bytes are copied out first.
    void MakeWritable(size_t n);
    void Free();
    bool Writable(size_t n) const;
    // The string's first n bytes, within its capacity, are its text now: a
    // block's bytes that came to hold a zero byte go to the heap.
    void SetLength(size_t n);

    std::uintptr_t m_bits;
};

// The byte order of two strings by the multi-byte rules above.
int _mbscmp(const unsigned char* a, const unsigned char* b);

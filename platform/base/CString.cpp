/*
 * Implements a byte string held in one word, whose bytes lie on the heap, in a shared line block,
 * or in the static empty string. Assign and Append carry nearly every change: both ask Writable
 * whether the present bytes may be changed in place, and otherwise build new heap bytes and only
 * then let go of the old ones. SetLength ends each in-place write by setting the terminator and,
 * for heap bytes, the length in the header. Free gives back memory or a block's use according to
 * the marks in the word, so the word must be right before it runs.
 */
#include "platform/base/CString.h"

#include "platform/base/LineBlock.h"
#include "platform/base/Mbcs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Delegating to the default constructor makes the word valid before Assign reads it; a null
// pointer leaves the string empty.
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

// Copies the bytes, never a block's use: the copy of a line lying in a block gets heap bytes of
// its own.
CString::CString(const CString& other) : CString()
{
    Assign(other.Data(), other.Length());
}

CString::CString(CString&& other) noexcept : m_bits(other.m_bits)
{
    // The source must stop naming the bytes, or both destructors would release them.
    other.m_bits = EmptyBits();
}

CString& CString::operator=(const CString& other)
{
    if (this != &other)
        Assign(other.Data(), other.Length());
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this == &other)
        return *this;
    Free();
    m_bits = other.m_bits;
    other.m_bits = EmptyBits();
    return *this;
}

CString::~CString()
{
    Free();
}

void CString::SetInBlock(char* bytes, size_t n, size_t spare)
{
    const auto address = reinterpret_cast<std::uintptr_t>(bytes);
    if ((address & ~kAddress) != 0) {
        // An address too high to carry the marks: the bytes are copied.
        Assign(bytes, n);
        // Only after the copy, since the release may end the block that `bytes` lie in. The use
        // handed over is given up here because the string no longer needs it.
        lineblock::Release(lineblock::BlockOf(bytes));
        return;
    }
    Free();
    // The capacity has 16 bits, so it is capped at 65,535. A line of 70,000 bytes still has its
    // true length, found by its terminator, but Writable(70000) is false and appending to it moves
    // it to the heap.
    m_bits = address | kInBlock | (std::min(n + spare, kMostInBlock) << kAddressBits);
}

lineblock::Block* CString::Block() const
{
    return InBlock() ? lineblock::BlockOf(Data()) : nullptr;
}

// Counts neighbouring strings of the same block and releases their uses in one call when the block
// changes. Strings a, a, b give Release(a, 2), then Release(b, 1) after the loop. A heap or empty
// string has no block and so ends a run.
void CString::DestroyMany(CString* strings, size_t n) noexcept
{
    lineblock::Block* run = nullptr;
    std::uint32_t uses = 0;
    for (size_t i = 0; i < n; ++i) {
        CString& s = strings[i];
        lineblock::Block* const block = s.Block();
        if (block != run) {
            if (uses)
                lineblock::Release(run, uses);
            run = block;
            uses = 0;
        }
        if (block) {
            ++uses;
            // The use is already counted in `uses`; as the empty string, the destructor below
            // releases nothing a second time.
            s.m_bits = EmptyBits();
        }
        s.~CString();
    }
    if (uses)
        lineblock::Release(run, uses);
}

// Leaves m_bits as it was, naming bytes that may be gone: each caller must set a new word at once
// or be ending the string's life.
void CString::Free()
{
    if (InBlock())
        lineblock::Release(lineblock::BlockOf(Data()));
    else if (!IsEmptyString())
        std::free(HeapOf());
}

void CString::Empty()
{
    Free();
    m_bits = EmptyBits();
}

bool CString::Writable(size_t n) const
{
    // The empty string's bytes are one static object shared by all empty strings, so they are
    // never written, not even for n = 0.
    if (IsEmptyString() || n > Capacity())
        return false;
    return !InBlock() || !lineblock::BlockOf(Data())->frozen.load(std::memory_order_relaxed);
}

void CString::SetLength(size_t n)
{
    if (IsEmptyString())
        return;
    char* data = Data();
    data[n] = '\0';
    if (!InBlock()) {
        HeapOf()->length = static_cast<std::uint32_t>(n);
    } else if (std::memchr(data, '\0', n)) {
        CString own;
        own.MakeWritable(n);
        std::memcpy(own.Data(), data, n);
        own.SetLength(n);
        *this = std::move(own);
    }
}

// Needs n to be at least the present length, since the whole content is copied into n + 1 bytes.
// The old bytes are freed last, so a failed allocation leaves the string unchanged.
void CString::MakeWritable(size_t n)
{
    if (Writable(n))
        return;
    // Lengths are handed out as int, so none may reach 0x7FFFFFFF.
    if (n >= 0x7FFFFFFFu)
        throw std::bad_alloc();
    auto* heap = static_cast<Heap*>(std::malloc(sizeof(Heap) + n + 1));
    if (!heap)
        throw std::bad_alloc();
    const size_t length = Length();
    char* p = reinterpret_cast<char*>(heap + 1);
    std::memcpy(p, Data(), length);
    p[length] = '\0';
    heap->length = static_cast<std::uint32_t>(length);
    heap->capacity = static_cast<std::uint32_t>(n);
    Free();
    m_bits = reinterpret_cast<std::uintptr_t>(p);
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
        std::memcpy(fresh.Data(), p, n);
        fresh.SetLength(n);
        *this = std::move(fresh);
        return;
    }
    // memmove, because the source may overlap these bytes, as when a string is assigned a part of
    // itself.
    std::memmove(Data(), p, n);
    SetLength(n);
}

void CString::Append(const char* p, size_t n)
{
    const size_t length = Length();
    const size_t total = length + n;
    if (!Writable(total)) {
        // Grow geometrically; the source may be our own bytes, which stay
        // valid until the new bytes hold them.
        const size_t capacity = std::max(total, Capacity() * 2);
        if (capacity >= 0x7FFFFFFFu)
            throw std::bad_alloc();
        auto* heap = static_cast<Heap*>(std::malloc(sizeof(Heap) + capacity + 1));
        if (!heap)
            throw std::bad_alloc();
        char* q = reinterpret_cast<char*>(heap + 1);
        std::memcpy(q, Data(), length);
        std::memcpy(q + length, p, n);
        q[total] = '\0';
        heap->length = static_cast<std::uint32_t>(total);
        heap->capacity = static_cast<std::uint32_t>(capacity);
        Free();
        m_bits = reinterpret_cast<std::uintptr_t>(q);
        return;
    }
    std::memmove(Data() + length, p, n);
    SetLength(total);
}

CString CString::Left(int nCount) const
{
    nCount = std::clamp(nCount, 0, GetLength());
    return CString(Data(), nCount);
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const
{
    nFirst = std::clamp(nFirst, 0, GetLength());
    // Taken after nFirst is clamped, so the upper bound cannot be negative: on "abcdef", Mid(4,
    // 10) has its count cut to 2 and gives "ef".
    nCount = std::clamp(nCount, 0, GetLength() - nFirst);
    return CString(Data() + nFirst, nCount);
}

CString CString::Right(int nCount) const
{
    nCount = std::clamp(nCount, 0, GetLength());
    return CString(Data() + GetLength() - nCount, nCount);
}

CString& CString::operator=(const char* psz)
{
    psz = psz ? psz : "";
    Assign(psz, std::strlen(psz));
    return *this;
}

CString& CString::operator+=(const CString& s)
{
    Append(s.Data(), s.Length());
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
    const size_t n = static_cast<size_t>(std::max(nMinBufLength, 0));
    const size_t length = Length();
    // Asking for the present length too keeps the text whole when nMinBufLength is shorter.
    MakeWritable(std::max<size_t>({ n, length, 1 }));
    char* data = Data();
    if (InBlock()) {
        // A block's bytes keep no length: the whole room past the text is
        // zero, so that ReleaseBuffer finds what was written.
        std::memset(data + length, 0, Capacity() - length + 1);
    } else if (n > length) {
        std::memset(data + length, 0, n - length + 1);
        // Until ReleaseBuffer is called, the string's length is the whole n bytes; ReleaseBuffer
        // takes that length as the most it may set.
        HeapOf()->length = static_cast<std::uint32_t>(n);
    }
    return data;
}

void CString::ReleaseBuffer(int nNewLength)
{
    if (IsEmptyString())
        return;
    const size_t room = InBlock() ? Capacity() : HeapOf()->length;
    size_t n = nNewLength < 0 ? std::strlen(Data()) : static_cast<size_t>(nNewLength);
    // On the heap, after GetBuffer(10) on "abc", ReleaseBuffer(20) gives a length of 10, never
    // reaching bytes that were not zeroed or written.
    n = std::min(n, room);
    MakeWritable(std::max<size_t>({ n, Length(), 1 }));
    SetLength(n);
}

int CString::Compare(const char* psz) const
{
    return _mbscmp(reinterpret_cast<const unsigned char*>(Data()),
                   reinterpret_cast<const unsigned char*>(psz ? psz : ""));
}

void CString::Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    va_list again;
    // The measuring pass uses up `args`, so the writing pass needs a copy of its own.
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, pszFormat, args);
    va_end(args);
    // The text is built apart, so an argument may point into this string's own bytes. When
    // formatting fails, n is negative and the string becomes empty.
    CString out;
    out.MakeWritable(static_cast<size_t>(std::max(n, 0)) + 1);
    if (n > 0)
        std::vsnprintf(out.Data(), static_cast<size_t>(n) + 1, pszFormat, again);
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

// Compares character codes, not bytes: 0x82 0xA0 reads as 0x82A0 and sorts after the single byte
// 0xB1, though 0x82 is less than 0xB1. Equal codes have equal widths, so both pointers stay on
// character boundaries.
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

#pragma once

// DIFFERS(unicode-files): files saved as UTF-8 or UTF-16 read as their CP932 twins would.
// The layer converts them to CP932 as they are read, before any of the
// program's own rules look at them. A character CP932 cannot hold becomes
// '?', as the classic platform's own conversion makes it.

#include <cstddef>
#include <string_view>

enum class TextEncoding { Cp932, Utf8, Utf16Le, Utf16Be };

// The encoding a byte-order mark at the start of `head` names, with the
// mark's length in *markLength; Cp932 and 0 when there is none.
TextEncoding EncodingOfMark(std::string_view head, size_t* markLength);

// How many bytes at the start of `text` are well-formed UTF-8 (shortest
// forms only, no surrogates, nothing past U+10FFFF); a sequence cut short
// by the end of `text` is not.
size_t ValidUtf8Prefix(std::string_view text);

// Where the first byte past ASCII is in `s`; its size when there is none.
size_t FirstNonAscii(std::string_view s);

// Rewrites well-formed UTF-8 as CP932 in the same memory, which it never
// outgrows; returns the new length.
size_t Utf8ToCp932InPlace(char* text, size_t n);

// Writes the CP932 form of the n bytes at `from` to `to` (room for n; it
// may be `from` itself) and returns its length, when every byte is
// well-formed UTF-8 (as ValidUtf8Prefix judges it); kNotUtf8 when one is
// not, and what was written then is of no use. *multiByte says whether a
// multi-byte sequence was among them.
inline constexpr size_t kNotUtf8 = static_cast<size_t>(-1);
size_t Utf8ToCp932Checked(char* to, const char* from, size_t n, bool* multiByte);

// How a line reads as UTF-8: the length of its well-formed start, and
// whether that start holds a multi-byte sequence. A line of plain CP932
// text mostly fails at its first byte past ASCII.
struct Utf8Scan {
    size_t valid;
    bool multiByte;
};
Utf8Scan ScanUtf8(std::string_view line);

// UTF-16 bytes in, CP932 bytes out, in pieces of any size. The text ends
// for good at its first fault: a surrogate without its partner, or (at
// Finish) a unit cut short by the end of the file.
class Utf16Decoder {
public:
    explicit Utf16Decoder(bool bigEndian) : m_bigEndian(bigEndian) {}

    // Converts the n bytes that follow those given before into `out`, which
    // needs room for n + Pending() bytes; returns the bytes written.
    size_t Convert(const char* in, size_t n, char* out);
    // Bytes held back for a unit or a surrogate pair not yet complete.
    size_t Pending() const { return m_pending; }
    // The end of the input: what is held back is a fault.
    void Finish();
    bool Ended() const { return m_ended; }

private:
    bool m_bigEndian;
    bool m_ended = false;
    unsigned char m_held[3] = {};
    size_t m_pending = 0;
};

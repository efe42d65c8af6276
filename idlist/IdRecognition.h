#pragma once

#include "platform/base/CString.h"

// The ID rule, in one place: an ID is kIdLetters capitals 'A' to 'Z' and
// then kIdDigits digits '0' to '9', byte for byte (a byte of 0x80 or above
// fails both, a trail byte in 'A' to 'Z' counts as a capital). The tests for
// an ID, the line layout that moves one and the fuzz models take their
// figures from here.
inline constexpr int kIdLetters = 3;
inline constexpr int kIdDigits = 5;
inline constexpr int kIdLength = kIdLetters + kIdDigits;

constexpr bool IsIdLetter(unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}

constexpr bool IsIdDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// True when the kIdLength bytes of `line` at byte offset `pos` form an ID.
// Bytes are tested in order; the line's end fails the test.
bool IsIdAt(const CString& line, int pos);

// The leftmost ID in `line`, or the empty string.
CString ExtractId(CString line);

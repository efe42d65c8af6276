#pragma once

#include <cstdint>

// The classic platform's integer vocabulary, sized as on 32-bit Windows
// where it matters (UINT, DWORD are 32 bits); pointers are this host's.
using BOOL = int;
using BYTE = unsigned char;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using LPCTSTR = const char*;
using LPTSTR = char*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HMODULE = void*;
using WORD = std::uint16_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// The platform's path limit, terminator included.
inline constexpr int _MAX_PATH = 260;
inline constexpr int _MAX_DRIVE = 3;
inline constexpr int _MAX_DIR = 256;
inline constexpr int _MAX_FNAME = 256;
inline constexpr int _MAX_EXT = 256;

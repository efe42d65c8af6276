#pragma once

// Multi-byte helpers of the system code page, CP932.

// Lead bytes of a double-byte character: 0x81-0x9F and 0xE0-0xFC.
constexpr bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Splits a path into drive, directory (with its trailing separator), file
// name and extension; any output may be null. Both / and \ separate, but not
// a 0x5C that is the trail byte of a double-byte character. This platform's
// paths have no drive, so the drive is always empty.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);

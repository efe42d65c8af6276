#pragma once

#include "platform/base/CString.h"
#include "platform/base/CStringArray.h"

// Appends the lines of the text file at `path` up to its first empty line;
// false when the file cannot be opened. A read error throws CFileException.
bool ReadIdLines(const CString& path, CStringArray& lines);

// Moves the first 8 bytes of every line to its end when the first line
// begins with an ID.
void ReorderIdFirstLines(CStringArray& lines);

// The bytes after the first 8, two blanks, then the first 8 bytes.
CString MoveIdToEnd(const CString& line);

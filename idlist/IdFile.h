#pragma once

#include "platform/base/CString.h"
#include "platform/base/CStringArray.h"

// Appends the lines of the text file at `path` up to its first empty line;
// false when the file cannot be opened. A read error throws CFileException.
bool ReadIdLines(const CString& path, CStringArray& lines);

// ReadIdLines, then ReorderIdFirstLines: the same lines, and the same
// errors. Into an empty list each line is rearranged as it is read, while
// its bytes are still in the processor's cache, instead of in a pass of
// its own over them all.
bool ReadIdLinesReordered(const CString& path, CStringArray& lines);

// Starts reading the file at `path` as ReadIdLinesReordered would, on a
// thread of its own, so that the read runs beside what the program sets up
// meanwhile. The next ReadIdLinesReordered of that very path into an empty
// list takes what it read, or rethrows its error, as if it had read the
// file itself; any other read reads as usual, and what was read ahead goes.
// Nothing happens while an earlier read ahead waits to be taken.
void ReadIdLinesAhead(const CString& path);
// Waits until the read ahead, if any, is done (it stays to be taken).
void WaitForReadAheadForTesting();

// Moves the first 8 bytes of every line to its end when the first line
// begins with an ID.
void ReorderIdFirstLines(CStringArray& lines);

// The bytes after the first 8, two blanks, then the first 8 bytes.
CString MoveIdToEnd(const CString& line);

#pragma once

// Private to the units of CStdioFile: CStdioFile.cpp (open, close, the
// reader), CStdioFileReadInParts.cpp and CStdioFileReplacingWrite.cpp,
// for what more than one of them uses. Include it nowhere else.

#include "platform/base/CFileException.h"
#include "platform/base/CString.h"

#include <cstddef>

namespace textfile {

// The reader's buffer, and a part's.
constexpr size_t kBufferSize = 64 * 1024;

// A load must leave room to spare beyond what the caller says the lines
// will take: the report of a failure and the window need memory of their
// own, such as the stacks of the threads that paint it.
constexpr size_t kSpareRoom = 128u << 20;
// Lines read between checks, beyond those the lines' own allocations make.
constexpr size_t kProbeLines = 64 * 1024;

// Whether `need` more bytes of memory can be had.
bool HasRoomFor(size_t need);

// Fills in `pError`, when there is one, with what an open failed of.
void SetError(CFileException* pError, int cause, const CString& name);

}  // namespace textfile

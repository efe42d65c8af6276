#pragma once

#include "platform/base/CString.h"

// The running executable's directory, ending with the separator.
CString GetProgramDir();

// The directory part of an executable's path, as GetProgramDir() takes it:
// the path splitter's drive and directory, ending with the separator '/'
// (this platform's, where the classic one has a backslash).
CString ProgramDirOf(const CString& exePath);

// Reads the first line of "Nukito.fnm" in `dir` into `file`; false, with
// `file` unchanged, when the record cannot be opened. A read error throws
// CFileException.
bool LoadRememberedFile(const CString& dir, CString& file);

// Replaces the record "Nukito.fnm" in `dir` with the bytes of `file`, with
// no terminator. Throws CFileException on failure; the old record then stays
// whole. Unlike the classic save, which truncates the record in place, the
// bytes go to a new file that then replaces the record.
void SaveRememberedFile(const CString& dir, const CString& file);

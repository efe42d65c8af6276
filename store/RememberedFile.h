#pragma once

#include "platform/base/CString.h"

// The running executable's directory, ending with the separator.
CString GetProgramDir();

// Reads the first line of "Nukito.fnm" in `dir` into `file`; false, with
// `file` unchanged, when the record cannot be opened.
bool LoadRememberedFile(const CString& dir, CString& file);

// Replaces the record "Nukito.fnm" in `dir` with the bytes of `file`, with
// no terminator. Throws CFileException on failure; the old record then stays
// whole.
void SaveRememberedFile(const CString& dir, const CString& file);

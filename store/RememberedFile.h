#pragma once

#include "platform/base/CString.h"

// The running executable's directory, ending with the separator.
CString GetProgramDir();

// The directory part of an executable's path, as GetProgramDir() takes it:
// the path splitter's drive and directory, ending with the separator '/'
// (this platform's, where the classic one has a backslash).
CString ProgramDirOf(const CString& exePath);

// The record "Nukito.fnm" lives in the program directory `dir` wherever
// that folder already holds one or this process can write there (a portable
// copy). An installed copy whose folder the user cannot write keeps it in
// the user's configuration folder instead, in "nukito/" there. Returns the
// folder, ending with the separator.
CString RecordDirFor(const CString& dir);

// Reads the record's first line into `file`; false, with `file` unchanged,
// when the record cannot be opened. A read error throws CFileException.
bool LoadRememberedFile(const CString& dir, CString& file);

// Replaces the record with the bytes of `file`, with no terminator; the
// user's folder for it is made on the first save. Throws CFileException on
// failure, naming the record's path; the old record then stays whole.
void SaveRememberedFile(const CString& dir, const CString& file);

#pragma once

#include "platform/base/CString.h"

// The running executable's directory, ending with the separator.
CString GetProgramDir();

// The directory part of an executable's path, as GetProgramDir() takes it:
// the path splitter's drive and directory, ending with the separator '/'
// (DIFFERS: this platform's, where the classic one has a backslash).
CString ProgramDirOf(const CString& exePath);

// Whether the program in `dir` is an installed copy: its install laid down
// the menu entry share/applications/<app id>.desktop beside its bin folder.
bool IsInstalledProgramDir(const CString& dir);

// The record "Nukito.fnm" lives in the program directory `dir` of a copy
// that is not installed (a build tree, a portable folder) and wherever that
// folder already holds one. DIFFERS: an installed copy keeps it in the user's
// configuration folder, in "nukito/" there, whoever runs it and whether or
// not its folder can be written. Returns the folder, ending with the
// separator.
CString RecordDirFor(const CString& dir);

// Reads the record's first line into `file`; false, with `file` unchanged,
// when the record cannot be opened. A read error throws CFileException.
bool LoadRememberedFile(const CString& dir, CString& file);

// Replaces the record with the bytes of `file`, with no terminator; the
// user's folder for it is made on the first save. Throws CFileException on
// failure, naming the record's path; the old record then stays whole.
void SaveRememberedFile(const CString& dir, const CString& file);

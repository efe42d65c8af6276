#pragma once

#include "platform/base/CString.h"

// The running executable's directory, ending with the separator.
CString GetProgramDir();

// The directory part of an executable's path, as GetProgramDir() takes it:
// the path splitter's drive and directory, ending with the separator.
// DIFFERS(slash-separator): the separator is this platform's '/', not a backslash.
CString ProgramDirOf(const CString& exePath);

// Whether the program in `dir` is an installed copy: its install laid down
// the menu entry share/applications/<app id>.desktop beside its bin folder.
bool IsInstalledProgramDir(const CString& dir);

// The record "Nukito.fnm" lives in the program directory `dir` wherever that
// folder already holds one, and beside a copy that is not installed (a build
// tree, a portable folder) whose folder this user can write.
// DIFFERS(record-in-user-folder): an installed copy, or one in a folder it cannot write, keeps its record per user.
// For an installed copy whoever runs it and for one in a folder it cannot
// write (as the classic platform stores a protected folder's writes per
// user), the record lives in the user's configuration folder, in "nukito/"
// there.
// Returns the folder, ending with the separator.
CString RecordDirFor(const CString& dir);

// Reads the record's first line into `file`; false, with `file` unchanged,
// when the record cannot be opened. A read error throws CFileException.
bool LoadRememberedFile(const CString& dir, CString& file);

// Whether the record can hold `file` so that it reads back as itself: no
// line feed, no carriage return at its end (read back as a line's end with
// the feed after it), no Ctrl-Z (the end of a text file), and shorter than
// the longest path the system opens.
bool RecordCanHold(const CString& file);

// Replaces the record with the bytes of `file`, with no terminator; the
// user's folder for it is made on the first save. Throws CFileException on
// failure, naming the record's path; the old record then stays whole: a
// save killed at any moment leaves it reading as the old path or the new.
// DIFFERS(record-refuses-path): a path the record cannot hold is refused.
// It throws CFileException (generic, naming that path) and leaves the
// record as it was.
void SaveRememberedFile(const CString& dir, const CString& file);

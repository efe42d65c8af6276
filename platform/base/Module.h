#pragma once

#include "platform/base/CString.h"
#include "platform/base/Types.h"

// DIFFERS: the running executable's whole path, never cut (from /proc/self/exe, as it read when
// the program started, so that a copy deleted or replaced under the running
// program keeps its name), in CP932, however long; empty on failure.
CString GetModuleFilePath();

// The same path into a buffer of nSize bytes. A path that does not fit is
// cut to nSize - 1 bytes; the result is the number of bytes stored (DIFFERS:
// the classic call returns nSize for a cut path), or 0 on failure. Only the
// process's own module (null) is known here.
DWORD GetModuleFileNameA(HMODULE hModule, LPTSTR lpFilename, DWORD nSize);

// The folder for a user's own settings, in CP932, ending with the separator:
// $XDG_CONFIG_HOME, or ~/.config where that is unset or not an absolute
// path. Empty when no home folder is known.
CString GetUserConfigDir();

// Whether anything, even a dangling link, has the path.
bool PathExists(const CString& path);

// Creates the folder and any missing parents, new ones for this user alone
// (mode 0700); 0, or the errno of the step that failed.
int CreateFolders(const CString& dir);

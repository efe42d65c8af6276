#pragma once

#include "platform/base/CString.h"
#include "platform/base/Types.h"

// DIFFERS(whole-executable-path): the running executable's path is taken whole, never cut.
// The path, in CP932, however long, of /proc/self/exe as it read when the
// program started, so that a copy deleted or replaced under the running
// program keeps its name; empty on failure.
CString GetModuleFilePath();

// The same path into a buffer of nSize bytes. A path that does not fit is
// cut to nSize - 1 bytes.
// DIFFERS(cut-path-length): a cut path returns the number of bytes stored.
// The classic call returns nSize for it. The result is 0 on failure.
// Only the process's own module (null) is known here.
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

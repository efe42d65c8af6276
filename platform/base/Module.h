#pragma once

#include "platform/base/Types.h"

// The running executable's path (from /proc/self/exe), in CP932, into a
// buffer of nSize bytes. A path that does not fit is cut to nSize - 1 bytes;
// the result is the number of bytes stored (where the classic call returns
// nSize for a cut path), or 0 on failure. Only the
// process's own module (null) is known here.
DWORD GetModuleFileNameA(HMODULE hModule, LPTSTR lpFilename, DWORD nSize);

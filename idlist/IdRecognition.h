#pragma once

#include "platform/base/CString.h"

// True when the 8 bytes of `line` at byte offset `pos` are three capitals
// and five digits. Bytes are tested in order; the line's end fails the test.
bool IsIdAt(const CString& line, int pos);

// The leftmost ID in `line`, or the empty string.
CString ExtractId(CString line);

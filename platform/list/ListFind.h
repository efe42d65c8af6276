#pragma once

// Finding a text anywhere in the list's lines, apart from any window system.

#include "platform/list/ListLines.h"

#include <cstddef>
#include <string_view>

namespace listorder {

// Whether `line` holds `text` starting on a character: a match never starts
// on the trail byte of a double-byte character. Without `matchCase` only
// ASCII letters compare without case; every other byte, trail bytes
// included, compares exactly. An empty text is never found.
bool HoldsText(std::string_view line, std::string_view text, bool matchCase);

// The row of the next line that holds `text`, going down (or up) from the
// row after (before) `after` and wrapping round, so that `after` itself
// comes last; -1 when none does. The rows are the first `count` lines in
// their order. An `after` outside the rows starts at the first row going
// down and at the last going up. Runs on up to `maxThreads` threads, or
// Threads() for 0; the row found does not depend on how many.
int FindText(const ListLines& lines, size_t count, std::string_view text, int after, bool down, bool matchCase,
             unsigned maxThreads = 0);

}  // namespace listorder

#pragma once

// The keeper's one-byte reply to the program that started it. Private to
// the clipboard keeper's files.

namespace gui::keeper {

constexpr char kKept = 'K';
constexpr char kManagerRuns = 'M';

// Writes the reply, then lets go of the program's streams.
void Answer(char status);

}  // namespace gui::keeper

#pragma once

// How characters typed into the list group into the beginning of a line
// to look for, apart from any window system: the times come as numbers.

#include <cstdint>
#include <string>
#include <string_view>

namespace listorder {

class TypedKeys {
public:
    // What to look for after a character is typed: the first line that
    // begins with `key`, from the line after the current one when
    // `afterCurrent`, else from the current line on.
    struct Search {
        std::string key;
        bool afterCurrent;
    };

    // `key` is the character typed (one or two bytes), at `now` on a clock
    // of milliseconds that never goes back; it joins the group when it
    // comes at most `interval` after the one before and nothing ended the
    // group meanwhile. A group of one character, or of one character typed
    // again and again (ASCII letters without case), looks for the next line
    // that begins with that character; any other group for the first line
    // that begins with the group.
    Search Type(std::string_view key, std::int64_t now, std::int64_t interval);

    // A click or a caret key ends the group.
    void EndGroup() { m_typed.clear(); }

private:
    std::string m_typed;  // the group typed so far
    std::int64_t m_last = 0;  // when the last one was
};

}  // namespace listorder

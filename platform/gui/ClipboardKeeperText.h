#pragma once

// The kept text in the forms the servers offer besides UTF-8. Private to
// the clipboard keeper's files.

#include <string>

namespace gui::keeper {

// STRING is ISO 8859-1: characters beyond it become '?'.
std::string Latin1Of(const std::string& utf8);

}  // namespace gui::keeper

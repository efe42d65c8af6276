#pragma once

#include <string>
#include <string_view>

// Conversion between the program's CP932 bytes and the host's UTF-8, used
// only at the layer's edges (file-system paths, display, clipboard, texts
// authored in UTF-8).

// A character CP932 cannot represent becomes '?', as an ANSI program sees it.
std::string Utf8ToCp932(std::string_view utf8);

// A byte sequence that is not CP932 (a lone lead byte, an unassigned code)
// becomes U+FFFD, one per byte.
std::string Cp932ToUtf8(std::string_view cp932);

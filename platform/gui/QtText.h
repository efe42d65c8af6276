#pragma once

// Text between the program's CP932 bytes, the templates' UTF-8 and Qt's
// strings. Private to platform/gui: its sources and its test driver include
// this header.

#include <QString>

#include <string>

namespace gui {

QString FromCp932(const std::string& bytes);
QString FromCp932(const char* bytes);
std::string ToCp932(const QString& text);
QString FromUtf8(const char* utf8);

}  // namespace gui

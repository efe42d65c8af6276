/*
 * Goes between CP932 and Qt's strings by way of UTF-8, and gives an empty string for a null C
 * string.
 */
#include "platform/gui/QtText.h"

#include "platform/base/Cp932.h"

namespace gui {

QString FromCp932(const std::string& bytes)
{
    return QString::fromStdString(Cp932ToUtf8(bytes));
}

QString FromCp932(const char* bytes)
{
    return bytes ? FromCp932(std::string(bytes)) : QString();
}

std::string ToCp932(const QString& text)
{
    return Utf8ToCp932(text.toStdString());
}

QString FromUtf8(const char* utf8)
{
    return QString::fromUtf8(utf8 ? utf8 : "");
}

}  // namespace gui

#pragma once

// What a call threw, as the tests of files compare it: the file exception's
// cause and full path ("3 /a/Nukito.fnm"), optionally with the message the
// user is shown.

#include "platform/base/CFileException.h"
#include "platform/base/Cp932.h"

#include <string>
#include <utility>

namespace fixtures {

inline std::string Report(int cause, const std::string& path)
{
    return std::to_string(cause) + " " + path;
}

inline std::string Report(const CFileException& e)
{
    return Report(e.m_cause, e.m_strFileName.Bytes());
}

// The report, then the message (UTF-8) after a bar.
inline std::string ReportWithMessage(const CFileException& e)
{
    return Report(e) + "|" + Cp932ToUtf8(e.GetErrorMessage().Bytes());
}

// The report of the file exception the call throws, in the form given, or
// `otherwise` when the call returns.
template <typename Call>
std::string ThrownBy(Call&& call, const std::string& otherwise = "no exception",
                     std::string (*form)(const CFileException&) = Report)
{
    try {
        std::forward<Call>(call)();
    } catch (const CFileException& e) {
        return form(e);
    }
    return otherwise;
}

}  // namespace fixtures

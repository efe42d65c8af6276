#pragma once

#include "platform/base/Types.h"

// The executable's version record. Nothing in the program reads it; it is
// kept as data, as a version resource is.
struct VersionInfo {
    WORD fileVersion[4];
    WORD productVersion[4];
    const char* fileVersionText;     // UTF-8
    const char* productVersionText;  // UTF-8
    const char* internalName;
    const char* originalFilename;
    const char* fileDescription;
    const char* productName;
    WORD language;
    WORD charset;
};

extern const VersionInfo kVersionInfo;

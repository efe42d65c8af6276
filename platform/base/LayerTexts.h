#pragma once

#include <string>

// The texts that the layer itself shows (the framework's and the system's,
// not the program's, which are in res/): one table, ids and texts as data,
// so that a second language or a corrected text is one place to change.
namespace layertext {

enum Id : unsigned {
    // A file error's report, %1 standing for the file's path (CFileException).
    kFileAccessDenied,
    kFileSharingViolation,
    kFileBadPath,
    kFileHardIo,
    kFileDiskFull,
    kFileGeneric,
    // The path's place in a file error's report when the path is empty.
    kUntitledFile,
    // The window menu's entries; a tab parts the keys shown beside one.
    kMenuRestore,
    kMenuMove,
    kMenuSize,
    kMenuMinimise,
    kMenuMaximise,
    kMenuClose,
    // The message box of F1 when the help viewer does not start.
    kHelpFailed,
    // A message box's caption when the caller gives none.
    kErrorCaption,
    kCount
};

// The text in UTF-8, as written in the table.
const char* Utf8(Id id);
// The text in CP932, as the program's strings are.
std::string Cp932(Id id);

}  // namespace layertext

#pragma once

// The report of a file error that reached the window. Private to
// platform/gui: its sources include this header.

class CFileException;
class CWnd;

namespace gui {

// The file-error report for an exception a handler let escape.
void ReportFileException(CWnd* wnd, const CFileException& e);

}  // namespace gui

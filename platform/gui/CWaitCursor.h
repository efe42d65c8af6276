#pragma once

// The busy pointer over the program's windows while the object lives: for
// work that holds the window, such as a change of file.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

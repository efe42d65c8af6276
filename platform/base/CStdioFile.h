#pragma once

#include "platform/base/CFileException.h"
#include "platform/base/CString.h"
#include "platform/base/LineBlock.h"

#include <memory>

// A path as a file error names a file that was opened: a relative path is
// taken from the current directory.
CString FullPath(LPCTSTR path);

// A text file in the classic platform's text mode: reading turns CR LF into
// LF, leaves a lone CR in the text and ends at a Ctrl-Z byte; writing adds
// nothing the program did not write.
class CStdioFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
    };

    CStdioFile();
    ~CStdioFile();  // Closes a file still open, ignoring any error.
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;

    // Every file is opened without sharing: it holds an exclusive advisory
    // lock, and the open fails with sharingViolation while another holder
    // has one. Only regular files open; a directory, FIFO or device fails
    // with accessDenied, so that reading can neither block nor run forever.
    // A failure names the file as given; later errors name its full path.
    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

    // Reads one line without its line feed. Returns FALSE at the end of the
    // file when nothing was read. A zero byte ends the line's text and the
    // rest of that physical line is dropped, however long the line (the
    // classic reader's 128-byte steps made its rest a further line). A read
    // error throws CFileException (generic, the file's full path).
    BOOL ReadString(CString& rString);

    // Throws CFileException (diskFull, the file's full path) on failure.
    void WriteString(LPCTSTR lpsz);

    // Closes the file; for a file opened for writing its data reaches the
    // disk first. Throws CFileException (diskFull) when that fails.
    void Close();

    const CString& GetFilePath() const { return m_strFileName; }

private:
    bool Fill();
    void Deliver(CString& rString, const char* p, size_t n);
    size_t NextZero(size_t from) const;

    int m_fd = -1;
    bool m_writing = false;
    bool m_eof = false;  // end of file or a Ctrl-Z reached
    CString m_strFileName;
    struct Unmap {
        void operator()(char* p) const;
    };
    std::unique_ptr<char, Unmap> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    size_t m_zero = 0;  // the buffer's next zero byte at or after m_begin, or m_end
    // The lines read lie one after the other in shared blocks.
    lineblock::Writer m_lines;
};

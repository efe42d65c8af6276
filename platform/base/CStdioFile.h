#pragma once

#include "platform/base/BoundedRead.h"
#include "platform/base/CFileException.h"
#include "platform/base/CString.h"
#include "platform/base/CStringArray.h"
#include "platform/base/LineBlock.h"
#include "platform/base/TextEncoding.h"

#include <memory>
#include <string>
#include <sys/types.h>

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

    // DIFFERS(advisory-lock): an exclusive advisory lock stands in for opening without sharing.
    // Every file is opened under a lock it holds, and the open fails with
    // sharingViolation while another holder has one.
    // DIFFERS(regular-files-only): a directory, FIFO or device does not open.
    // It fails with accessDenied, so that reading can neither block nor run
    // forever. A failure names the file as given; later errors name its full
    // path.
    // DIFFERS(replace-on-save): a file created for writing is replaced whole, not truncated in place.
    // Creating it for writing (modeCreate | modeWrite, truncating) sends the
    // bytes to a new file of a unique name beside it, created never through
    // a link, which takes its place on Close. Until then, and after any
    // failure before that rename, the file stays as it was (a folder that
    // cannot be synced after it is still reported, with the new bytes in
    // place). New files that earlier replacements left behind (killed
    // before their rename) are removed. A link stays a link: the kernel
    // follows it to the file that is replaced, and a link it refuses to
    // follow is refused with accessDenied. The file keeps its mode; a
    // read-only file is refused with accessDenied, as the classic open
    // refuses it, and one that is not a regular file too. A file that can
    // be written in a folder that takes no new file is written in place:
    // overwritten from its start, and cut to its new length only by
    // SetLength or Close, so that it never stands empty.
    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

    // Reads one line without its line feed. Returns FALSE at the end of the
    // file when nothing was read.
    // DIFFERS(zero-byte-ends-line): a zero byte ends the line, and the rest of that physical line is dropped.
    // So it is however long the line (the classic reader's 128-byte steps
    // made its rest a further line); the rest is skipped only when the next
    // line is read.
    // Where the file system can tell, that rest skips the file's holes
    // unread: they hold no line feed.
    // A read error throws CFileException (generic, the file's full path).
    // DIFFERS(too-large-fails): a file too large for memory or for the list fails as a read error.
    // The classic reader has no such check. Out of memory means a line the
    // process cannot hold, or lines read for which the process could not
    // find what SetRoomPerLine asks for each of them with some room to
    // spare, so that a file too large fails while it is read, not in what
    // follows. A file whose lines a list could not hold fails alike, at the
    // first line past one of lineblock::GetListLimits().
    // DIFFERS(read-timeout): a read that brings nothing for a few seconds fails as a read error.
    // The classic read waits for good (on a pseudo file that waits for
    // events, a server that hangs). A stop requested (StopRequest.h) throws
    // CStopRequest at the next read, or while a read waits.
    BOOL ReadString(CString& rString);

    // Appends to `lines` what ReadString gives, line after line, up to the
    // end of the file or the first line that compares equal to "" (read,
    // not appended); the file then reads as at its end. The errors are
    // ReadString's, and the lines appended go again. A large file is read
    // on every processor at once, each thread taking the lines that begin
    // in a part of it, by the same rules and to the same lines.
    //
    // With a step, each line appended is written as the step makes it as
    // it is copied out of the file's bytes, when the step applies to the
    // first line appended (none: it applies to none). Returns whether it
    // applied; the lines are then those a pass of the step over the lines
    // appended would give, without a pass of its own over their bytes. A
    // step offered that does not apply says that the caller makes nothing
    // more of the lines, which are then given no room to grow in place.
    struct LineStep {
        bool (*applies)(const CString& first);
        // Writes to `to` what the n bytes at `from` become, at most two
        // bytes more; returns how many.
        size_t (*copy)(char* to, const char* from, size_t n);
    };
    bool ReadLinesUntilEmpty(CStringArray& lines, const LineStep* step = nullptr);
    // After ReadLinesUntilEmpty: true when every line it appended is known
    // to hold only ASCII bytes, which the read in parts sees as it finds
    // the lines' ends; false when some line does not or nothing is known.
    bool ReadOnlyAscii() const { return m_onlyAscii; }
    // Asks the next ReadLinesUntilEmpty, where it reads in parts, to judge
    // the lines it appends as UTF-8 as it copies them out of the file's
    // bytes: they come out as CP932 when every one is well-formed UTF-8 and
    // one at least goes past ASCII, and as the file has them otherwise. A
    // line is converted before it takes the step. Parts that made a line
    // CP932 are read again when another line says the file is not UTF-8,
    // which plain CP932 text mostly says in its first line past ASCII.
    void JudgeUtf8WhileReading() { m_judgeUtf8 = true; }
    // After ReadLinesUntilEmpty: whether it judged the lines as UTF-8, and
    // whether it made them CP932.
    enum class Utf8Judgement { NotJudged, LeftAsRead, Converted };
    Utf8Judgement Utf8Judged() const { return m_utf8Judged; }

    // Reads at most nMax - 1 bytes of a line into lpsz, up to and with its
    // line feed (CR LF read as LF), and ends them with a zero byte; returns
    // lpsz, or null at the end of the file when nothing was read. What a
    // line holds past that stays unread. Zero bytes are copied as they are.
    // A read error throws CFileException (generic, the file's full path).
    LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
    // DIFFERS(unicode-files): a file that begins with a byte-order mark reads as UTF-8 or UTF-16.
    // The classic text mode reads every file as CP932. For a file just
    // opened for reading: looks for a byte-order mark and returns the
    // encoding it names. The mark itself is never read as text. A UTF-16
    // file then reads converted to CP932 ('?' for what CP932 cannot hold)
    // before the text-mode rules apply, so its lines end at code units, and
    // its text ends at its first fault (a surrogate without its partner, a
    // last unit cut short), as at a Ctrl-Z. UTF-8 needs no conversion for
    // those rules: its lines read as they are, for the caller to convert.
    TextEncoding TakeByteOrderMark();

    // Throws CFileException (diskFull, the file's full path) on failure.
    // Bytes that fit in one write go in one write.
    void WriteString(LPCTSTR lpsz);

    // For a file opened for writing: cuts it to `length` bytes, and the next
    // write goes there. Throws CFileException (diskFull) on failure.
    void SetLength(size_t length);

    // What each line read will take once it is read, on top of its own
    // bytes (a list that shows the lines shares them, but keeps its own per
    // line): reading checks that memory has room for it, with some to
    // spare. None unless set, and then nothing is checked;
    // it holds for every file this object opens.
    void SetRoomPerLine(size_t bytes) { m_roomPerLine = bytes; }

    // Closes the file; for a file opened for writing its data reaches the
    // disk first, and one written in place ends where the writing ended (or
    // where SetLength cut it). Throws CFileException (diskFull) when that fails. For a
    // file read, throws CFileException (generic) when the memory for the
    // lines read is missing, as ReadString does.
    void Close();

    const CString& GetFilePath() const { return m_strFileName; }

    // The moments of a save at which a test stops it (kills it, say, or runs
    // another save meanwhile): after the open, after a write, after the
    // length is set, once the data is synced, and just before a replacement
    // takes the file's name. `hook` (null: none) runs at each, in every
    // CStdioFile of the process.
    enum class SaveStep { Opened, Written, LengthSet, Synced, Naming };
    static void SetSaveStepHookForTesting(void (*hook)(SaveStep));

    // Caps every read from the file at `bytes` (at least 1, at most the
    // buffer's size): the line logic then sees a buffer that small, so tests
    // can put line ends, CR LF pairs and zero bytes across refills cheaply.
    void SetReadSizeForTesting(size_t bytes);
    // Reads from `fd` (a pipe, say) in place of the file opened, which it
    // closes, and gives up on a read that brings nothing for `waitMs`.
    void ReadFromForTesting(int fd, int waitMs);
    // Reads every file ReadLinesUntilEmpty is given in parts of `bytes`,
    // however small the file; 0 goes back to parts for large files only.
    static void SetPartSizeForTesting(size_t bytes);
    // The bytes taken from the file so far.
    unsigned long long BytesReadForTesting() const { return m_bytesRead; }

private:
    // The replacing writer (CStdioFileReplacingWrite.cpp).
    BOOL OpenReplacement(LPCTSTR lpszFileName, CFileException* pError);
    void WriteInPlace(int fd);
    void CloseWritten(int fd);
    void AbandonReplacement();
    bool Fill();
    // One read into `buffer`, bounded as ReadString says.
    ssize_t ReadWaiting(char* buffer, size_t size);
    void SkipHole();
    ssize_t ReadUtf16();
    // Copies a line into its place; `ascii` when it is known to be ASCII.
    void Deliver(CString& rString, const char* p, size_t n, bool ascii = false);
    // Writes to `to` (room for n bytes and two) what a line delivered
    // becomes: converted from UTF-8 first, then the step; returns its length.
    size_t MakeLine(char* to, const char* p, size_t n, const LineStep* step, bool convert);
    // A line already read, made again as the step makes it.
    void TakeStep(CString& line, const LineStep& step);
    size_t NextZero(size_t from) const;
    bool ReadLine(CString& rString);
    size_t ReadPlainLines(CStringArray& lines, int at, size_t most, unsigned long long stop);
    bool SkipRestOfLine();
    void EnsureRoomForLines();
    // The read in parts (CStdioFileReadInParts.cpp).
    struct Part;
    struct PartedRead;
    struct PartReader;
    struct JudgeWindow;
    bool ReadInParts(CStringArray& lines, const LineStep* step, bool& applied);
    bool FirstPartLineTakesStep(PartedRead& read, const LineStep& step);
    bool PlanParts(PartedRead& read);
    void JudgeParts(PartedRead& read);
    void ReadParts(PartedRead& read, bool onlyMadeCp932 = false);
    void KeepParts(PartedRead& read);
    void SettleUtf8(PartedRead& read);
    void ReadPart(PartedRead& read, size_t index);
    void JudgePart(PartedRead& read, size_t index);
    // Where the line read next begins in the file.
    unsigned long long LineOffset() const { return m_pos - (m_end - m_begin); }

    int m_fd = -1;
    bool m_writing = false;
    bool m_inPlace = false;  // written over the file's old bytes
    bool m_eof = false;  // end of file or a Ctrl-Z reached
    bool m_skipRest = false;  // the line before ended at a zero byte, short of its line feed
    // A part's reader takes its bytes at its own offset, m_pos, from a file
    // another reader holds open.
    bool m_atOffset = false;
    unsigned long long m_pos = 0;
    size_t m_linesRead = 0;
    size_t m_nextProbe = 0;  // the count of lines read at which memory is checked again
    size_t m_roomPerLine = 0;
    // What a list of the lines read takes of its limits.
    size_t m_listLines = 0;
    size_t m_listBlocks = 0;
    size_t m_largeLines = 0;
    const void* m_lastBlock = nullptr;
    // The step every line kept from now on takes as it is delivered.
    const LineStep* m_step = nullptr;
    // Bytes to spare after a line's terminator, so that it can grow a
    // little in place: the step's two, or a change the caller makes later.
    static constexpr size_t kLineRoom = 2;
    size_t m_lineRoom = kLineRoom;
    // A part's reader: whether every line read so far held only ASCII
    // bytes; the read's own after the lines are kept.
    bool m_onlyAscii = false;
    // UTF-8 judged as the lines are read: asked for, and what became of it.
    bool m_judgeUtf8 = false;
    Utf8Judgement m_utf8Judged = Utf8Judgement::NotJudged;
    // A part's reader: whether it converts the lines it delivers (until one
    // is not UTF-8), whether one was not, and whether it made one CP932.
    bool m_convertUtf8 = false;
    bool m_sawNotUtf8 = false;
    bool m_madeCp932 = false;
    std::string m_converted;  // a line converted, before it takes the step
    unsigned long long m_bytesRead = 0;
    int m_waitMs;
    // Bounds every read from the file.
    BoundedRead m_wait;
    CString m_strFileName;
    // A replacement: the file it replaces (host path, held locked) and the
    // new file, until Close renames it into place. A file written in place
    // has neither.
    int m_targetFd = -1;
    bool m_madeTarget = false;  // made through a link to a file yet to be
    std::string m_targetPath;
    std::string m_newPath;
    struct Unmap {
        void operator()(char* p) const;
    };
    std::unique_ptr<char, Unmap> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    size_t m_zero = 0;  // the buffer's next zero byte at or after m_begin, or m_end
    // The lines read lie one after the other in shared blocks.
    lineblock::Writer m_lines;
    size_t m_readSize;
    // A UTF-16 file's bytes as read, before they become the buffer's CP932.
    std::unique_ptr<Utf16Decoder> m_utf16;
    std::unique_ptr<char[]> m_raw;
};

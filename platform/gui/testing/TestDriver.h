#pragma once

#include "platform/base/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CWnd;

// Drives the layer's real widgets from tests, by control id, without Qt in
// the test. All texts are UTF-8. "The top window" is the innermost modal
// window the layer has open (a dialog, a message box or the file chooser).
namespace testdriver {

// Creates the Qt application on the offscreen platform (unless
// QT_QPA_PLATFORM says otherwise) with the layer's font substitution. Call
// once, before any window, for example first thing in a gtest main; the
// target platform_gui_testing_main provides such a main.
void InitApplication(int& argc, char** argv);

// Runs trigger (which typically calls DoModal or clicks a control that opens
// a dialog); the script runs once, inside the first modal window that opens
// during trigger, as soon as that window is shown and its loop is idle.
// Scripts nest: a script may itself call WhileModal to act inside a message
// box or the file chooser. A script that returns with its window still open
// has the window closed for it (as by the close box, then forcibly).
// Returns false when no modal window opened or the script left it open.
bool WhileModal(const std::function<void()>& trigger, const std::function<void()>& script);
// The same for several modal windows that open one after the other during
// trigger (for example the file-error report shown from OnInitDialog, then
// the dialog itself): the n-th window to open gets the n-th script. A modal
// window that opens with no script left is closed as by its close box, and
// the call then returns false; so a test never hangs on an unexpected box.
bool WhileModals(const std::function<void()>& trigger, const std::vector<std::function<void()>>& scripts);

enum class WindowKind { None, Dialog, MessageBox, FileChooser };
WindowKind TopWindowKind();
// The template id of the top window when it is a layer dialog, else 0.
UINT TopDialogTemplateId();
std::string TopWindowCaption();
// A modeless window the top dialog owns (its find box), while it is the
// active window, is the top dialog for the functions below; a control id it
// lacks is looked up in the modal dialog. Its caption; empty when none is
// active.
std::string ActiveOwnedWindowCaption();
// The top dialog's name on the accessibility bus.
std::string TopWindowAccessibleName();
// Whether a modeless window with this caption is open.
bool OwnedWindowOpen(const std::string& caption);

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The top window's client area in screen coordinates.
Rect TopWindowGeometry();
// The available area of the screen the top window is on (the primary
// screen when there is no window).
Rect ScreenWorkArea();
// A control's rectangle in its dialog's client coordinates.
Rect ControlGeometry(int id);
// The family of the font the top dialog draws its controls in, as this
// machine's fonts resolve it.
std::string TopWindowFontFamily();
// The characters of the top dialog's control texts that the font its
// controls are drawn in has no glyph for (UTF-8, each once, in order).
std::string TopWindowCharactersWithoutGlyph();

// Controls of the top dialog, by id. Each acts like the user: real mouse
// and key events on the real widget, delivered synchronously.
void Click(int id);
// Rows count in displayed order; the click lands on the row's centre.
void ClickListRow(int listId, int row);
void DoubleClickListRow(int listId, int row);
void RightClickListRow(int listId, int row);
// A displayed row's rectangle in its dialog's client coordinates.
Rect ListRowGeometry(int listId, int row);
// Where the row would be drawn at the list's present scroll position, in
// its dialog's client coordinates, whether or not the list holds it.
Rect ListRowPlace(int listId, int row);
// The row lies wholly inside the list's visible area.
bool ListRowWhollyShown(int listId, int row);
// The left button pressed on a row and held; moves of the held button to
// points in the dialog's client coordinates (outside the list too); its
// release where it last moved.
void PressListRow(int listId, int row);
void MoveHeldMouse(int listId, int x, int y);
void ReleaseHeldMouse(int listId);
// How long after a typed character the next one joins its group in a list.
int ListTypingInterval();
// Focuses the control and types the text, as keystrokes.
void TypeText(int id, const std::string& text);
void FocusControl(int id);

std::string ControlText(int id);
// The selected part of an edit control's text.
std::string ControlSelectedText(int id);
bool ControlEnabled(int id);
std::vector<std::string> ListRows(int listId);
// The selected displayed row, -1 when none.
int ListSelectedRow(int listId);
// How many times the list has painted its rows so far (for benchmarks of
// start-up to the first painted list).
int ListPaintCount(int listId);
// Moves the list's scroll bar to show the row at its top, and paints.
void DragListScrollBarTo(int listId, int row);

// Every control of the top dialog as the user (and an assistive tool)
// meets it, in the order the dialog holds them.
enum class ControlKind { Button, List, Edit, Text, Picture };
struct ControlInfo {
    int id = -1;
    ControlKind kind = ControlKind::Text;
    std::string text;            // as shown; empty for lists and pictures
    Rect rect;                   // in the dialog's client coordinates
    bool tabStop = false;        // Tab visits it
    bool isDefault = false;      // a button that Enter presses
    std::string accessibleName;  // what an assistive tool reads
};
std::vector<ControlInfo> TopDialogControls();

// The id of the control that has the keyboard focus in the top window, -1
// when the focus is on no control with an id.
int FocusedControlId();

enum class Key { Enter, Escape, F1, F3, Tab, BackTab, Up, Down, Left, Right, Home, End, PageUp, PageDown, Space };
enum Modifier { NoModifier = 0, Shift = 1, Ctrl = 2, Alt = 4 };
// Sends the key to the focused widget of the top window.
void PressKey(Key key, int modifiers = NoModifier);
// A printable ASCII key, for first-letter jumps in a list.
void PressLetter(char letter, int modifiers = NoModifier);

// The window menu of the top dialog.
struct MenuItem {
    bool separator = false;
    UINT id = 0;
    std::string text;  // as appended, access-key marker included
    bool enabled = true;
};
// Right-clicks the top dialog at a point of its client area that no control
// covers; the layer then opens the window menu.
void RightClickEmptyArea();
bool WindowMenuOpen();
// The items of the open window menu, in order.
std::vector<MenuItem> WindowMenuItems();
// Chooses an item of the open window menu; false when there is none such.
bool ChooseWindowMenuItem(UINT id);
bool ChooseWindowMenuItemText(const std::string& text);

// Closes the top window as its close box does.
void CloseByCloseBox();
bool IsWindowEnabled(const CWnd& wnd);
bool IsWindowMinimized(const CWnd& wnd);

enum class Icon { None, Stop, Exclamation, Information, Question };
struct MessageBoxInfo {
    bool open = false;
    std::string text;
    std::string caption;
    Icon icon = Icon::None;
    // The window that owns the box; null when unowned or not a layer window.
    const CWnd* owner = nullptr;
};
// The top window, when it is a message box.
MessageBoxInfo ActiveMessageBox();
void PressMessageBoxOk();

// The open file chooser (the top window).
struct FileChooserInfo {
    bool open = false;
    bool acceptOpen = false;      // open mode, not save
    bool fileMustExist = false;
    std::vector<std::string> nameFilters;  // as displayed
    std::string directory;
    const CWnd* owner = nullptr;
};
FileChooserInfo ActiveFileChooser();
// The names the chooser lists in its current directory, once it has read it.
std::vector<std::string> FileChooserListedNames();
// Puts the name (absolute, or relative to the chooser's directory) into the
// file-name field and clicks the chooser's accept button.
void AcceptFileChooser(const std::string& name);
// Clicks the name the chooser lists (as FileChooserListedNames gives it),
// then its accept button; false when it lists no such name.
bool AcceptFileChooserListedName(const std::string& shown);
// What the chooser's file-name field holds.
std::string FileChooserTypedName();
// Clicks the chooser's cancel button.
void CancelFileChooser();
// How many choosers, shown or not, the window still has.
int FileChoosersKeptBy(const CWnd& wnd);

// Drags these addresses (a text/uri-list, as a file manager offers it, with
// the same names as text; "file:///..." for local files) from outside onto
// the top dialog, over the control with this id (0: the dialog's own area),
// and drops them. True when the window accepted the drop; what it does with
// it happens once events have run (ProcessEvents).
bool DropUrls(const std::vector<std::string>& urls, int overId = 0);

// Names a file as the command line does (host bytes, as given): the next
// application main dialog to run opens it.
void GiveCommandLineFile(const std::string& hostPath);

std::string ClipboardText();
void SetClipboardText(const std::string& text);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row by row
    std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// Renders the window's client area as it paints now.
Image GrabWindow(const CWnd& wnd);
// The window's icon at its big (32) or small (16) size; empty when unset.
Image WindowIcon(const CWnd& wnd, bool big);

// Lets queued events run.
void ProcessEvents();
// Has the window painted again, and lets the events after it run.
void RepaintWindow(const CWnd& wnd);
// Lets events (timers too) run for about the given milliseconds.
void RunEventsFor(int milliseconds);

// From now on SIGTERM, SIGINT and SIGHUP end the program as they do in the
// program itself (every modal window closes as by its close box).
void EndProgramOnSignals();
// After a signal ended the windows: windows opened from now on stay open.
void ForgetProgramEnding();
// Lets events run until the top window is hidden (it has ended, its loop
// returns once the script does), for up to about the given milliseconds;
// false when it is still shown then.
bool WaitUntilTopWindowEnds(int milliseconds);

}  // namespace testdriver

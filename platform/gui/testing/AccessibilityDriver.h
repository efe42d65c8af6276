#pragma once

#include "platform/gui/testing/TestDriver.h"

#include <string>
#include <vector>

// What an assistive tool reads of the top dialog's lists, through the same
// accessible interfaces the platform's bus reads, without Qt in the test.
namespace testdriver {

struct AccessibleNode {
    bool exists = false;
    std::string role;  // "list", "list item", else "role " and Qt's number
    std::string name;  // UTF-8
    bool selected = false;
    bool focused = false;
    bool selectable = false;
    bool focusable = false;
    bool invisible = false;
    bool offscreen = false;
    Rect rect;            // in the dialog's client coordinates
    int childCount = 0;
    int indexInParent = -1;  // what the parent's index lookup says of it
    bool parentIsList = false;  // the node's parent is its list's interface
    int cellRow = -1;     // as a cell of a table: its row, -1 when no cell
    int cellColumn = -1;
};

AccessibleNode AccessibleList(int listId);
// The list's child at `row`, as a tool asks for it.
AccessibleNode AccessibleListRow(int listId, int row);
// Whether asking twice for a row gives the same interface, with one id.
bool AccessibleRowIsKept(int listId, int row);
// The row under a point of the dialog's client area, -1 for none.
int AccessibleRowAt(int listId, int x, int y);
// The row the list names as its focused child, -1 for none.
int AccessibleFocusedRow(int listId);
// The rows the list's table side names as selected.
std::vector<int> AccessibleSelectedRows(int listId);

// The events the row views send about the top dialog's lists while
// recording, taken where the layer hands them to Qt (the offscreen platform
// has no bridge, and Qt drops events while none is active). With
// `toolActive` false no assistive tool is active: the recorder still gets
// any event the layer makes, which it should not.
struct AccessibleEvent {
    std::string type;  // "selection add", "selection remove", "focus", "rows changed", else "event " and Qt's number
    int listId = -1;
    int row = -1;       // the event's child, -1 for the list itself
    bool operator==(const AccessibleEvent& o) const { return type == o.type && listId == o.listId && row == o.row; }
};
void StartRecordingAccessibleEvents(bool toolActive);
std::vector<AccessibleEvent> TakeAccessibleEvents();
void StopRecordingAccessibleEvents();

// Presses the left button on one row, moves to the other with it held and
// releases it there.
void DragListRows(int listId, int fromRow, int toRow);

}  // namespace testdriver

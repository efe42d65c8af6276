"""Reads the program's list through the accessibility bus, as a screen
reader does, and drives it with xdotool: the rows and their names, their
states and extents, the row selected after Down, the events a click
sends, the row the focus lands on when Tab or Shift+Tab comes into the
list, and the list's selection interface.

usage: read_list_accessibility.py PID WINDOW EXPECTED_ROWS_FILE MAX_NAME_BYTES
EXPECTED_ROWS_FILE holds the rows as shown, in order, one UTF-8 line each.
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)
    return ok


def pump(seconds, until=lambda: False):
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not until():
        while context.iteration(False):
            pass
        time.sleep(0.02)
    return until()


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def find_lists(node, found, depth=0):
    # Never walks into a list: its rows are asked for one by one.
    if node is None or depth > 30:
        return
    if node.getRole() == pyatspi.ROLE_LIST:
        found.append(node)
        return
    for i in range(node.childCount):
        find_lists(node.getChildAtIndex(i), found, depth + 1)


def states(node):
    return node.getState()


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def check_focus_landed(events, row, marker, what):
    """The last focus event before the selection of `marker` is for the row
    named `row`, not for the list: events come in the order they were sent."""
    seen = []
    for e in events:
        if e[0] == "object:state-changed:selected" and e[1] == 1 and e[2] == marker:
            break
        if e[0] == "focus:":
            seen.append(e)
    check(bool(seen) and seen[-1][3] == pyatspi.ROLE_LIST_ITEM and seen[-1][2] == row,
          "%s: the focus landed on %r, expected the row %r; saw %r"
          % (what, seen[-1][2:] if seen else None, row, seen))


def check_selection(view, rows, selected, what):
    """The list's selection interface names the selected row."""
    try:
        selection = view.querySelection()
    except NotImplementedError:
        check(False, "%s: the list has no selection interface" % what)
        return
    count = selection.nSelectedChildren
    child = selection.getSelectedChild(0) if count == 1 else None
    check(count == 1 and child is not None and child.name == rows[selected].name,
          "%s: the selection names %d rows, first %r, expected %r"
          % (what, count, child.name if child else None, rows[selected].name))
    for i in (selected, 1 - selected):
        check(selection.isChildSelected(i) == (i == selected),
              "%s: the selection says row %d is %sselected" % (what, i, "" if i != selected else "not "))


def main():
    pid, window, rows_file, max_bytes = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
    with open(rows_file, encoding="utf-8") as f:
        expected = f.read().split("\n")[:-1]

    app = None
    for _ in range(100):
        app = find_app(pid)
        if app is not None and app.childCount > 0:
            break
        time.sleep(0.1)
    if not check(app is not None, "the program is not on the accessibility bus"):
        return
    lists = []
    for _ in range(50):
        lists = []
        find_lists(app, lists)
        if lists:
            break
        time.sleep(0.1)
    if not check(len(lists) == 1, "expected one list on the bus, found %d" % len(lists)):
        return
    view = lists[0]

    # The rows and their names.
    check(view.childCount == len(expected), "the list has %d rows, expected %d" % (view.childCount, len(expected)))
    rows = [view.getChildAtIndex(i) for i in range(min(view.childCount, len(expected)))]
    for i, row in enumerate(rows):
        check(row.getRole() == pyatspi.ROLE_LIST_ITEM, "row %d has role %s" % (i, row.getRoleName()))
        name = row.name
        want = expected[i]
        if len(want.encode("cp932")) > max_bytes:
            check(len(name.encode("cp932")) <= max_bytes and want.startswith(name) and len(name) >= max_bytes // 4,
                  "row %d: a long line's name is %d characters, not its bounded start" % (i, len(name)))
        else:
            check(name == want, "row %d is named %r, expected %r" % (i, name, want))
        check(row.getIndexInParent() == i, "row %d says it is child %d" % (i, row.getIndexInParent()))
        s = states(row)
        check(s.contains(pyatspi.STATE_SELECTABLE) and s.contains(pyatspi.STATE_FOCUSABLE),
              "row %d is not selectable and focusable" % i)
        check(not s.contains(pyatspi.STATE_SELECTED), "row %d is selected before any input" % i)

    # The list's table side finds rows by number, both ways.
    table = view.queryTable()
    check(table.nRows == len(expected) and table.nColumns == 1,
          "the list's table has %d rows and %d columns" % (table.nRows, table.nColumns))
    for i in (0, 7, len(expected) - 1):
        check(table.getRowAtIndex(i) == i and table.getIndexAt(i, 0) == i,
              "the table puts child %d in row %d, and row %d at child %d"
              % (i, table.getRowAtIndex(i), i, table.getIndexAt(i, 0)))
        cell = table.getAccessibleAt(i, 0)
        check(cell is not None and cell.name == rows[i].name, "the table's cell of row %d is not that row" % i)

    # On the screen: the first rows show, one under the other, inside the
    # list; the last, scrolled off, does not.
    lx, ly, lw, lh = extents(view)
    x0, y0, w0, h0 = extents(rows[0])
    x1, y1, w1, h1 = extents(rows[1])
    check(h0 > 0 and w0 > 0 and lx <= x0 and ly <= y0 and x0 + w0 <= lx + lw and y0 + h0 <= ly + lh,
          "row 0 at %s lies outside the list at %s" % ((x0, y0, w0, h0), (lx, ly, lw, lh)))
    check(y1 == y0 + h0 and x1 == x0, "row 1 at %s is not just below row 0 at %s" % ((x1, y1), (x0, y0, h0)))
    check(states(rows[0]).contains(pyatspi.STATE_SHOWING) and states(rows[0]).contains(pyatspi.STATE_VISIBLE),
          "row 0 is not showing")
    last = rows[-1]
    check(not states(last).contains(pyatspi.STATE_SHOWING), "the last row, scrolled off, says it is showing")

    events = []

    def on_event(event):
        try:
            source = event.source
            events.append((event.type, event.detail1, source.name if source else None,
                           source.getRole() if source else None))
        except Exception as error:
            events.append((event.type, event.detail1, "?" + str(error), None))

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:selected", "object:state-changed:focused", "focus:")

    def selected_events(name):
        return [e for e in events if e[0] == "object:state-changed:selected" and e[1] == 1 and e[2] == name]

    # The keyboard: the focus starts on the exit button; four Tabs reach
    # the list (past the copy, explanation and change-file buttons), and
    # Down from its caret on the first row selects the second.
    subprocess.run(["xdotool", "windowactivate", "--sync", window], check=False, stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "key", "--delay", "80", "Tab", "Tab", "Tab", "Tab", "Down"], check=True)
    pump(10, lambda: selected_events(rows[1].name) and states(rows[1]).contains(pyatspi.STATE_SELECTED))
    check_focus_landed(events, rows[0].name, rows[1].name, "Tab into the list before any selection")
    check(states(rows[1]).contains(pyatspi.STATE_SELECTED), "after Down row 1 is not selected")
    check(states(rows[1]).contains(pyatspi.STATE_FOCUSED), "after Down row 1 does not have the focus")
    check(not states(rows[0]).contains(pyatspi.STATE_SELECTED), "after Down row 0 is still selected")
    check(bool(selected_events(rows[1].name)), "no selection event for row 1 after Down; saw %r" % events)
    check(list(table.getSelectedRows()) == [1], "the list's selected rows are %r after Down" % list(table.getSelectedRows()))

    # A click on the first row, where the bus says it is.
    del events[:]
    subprocess.run(["xdotool", "mousemove", str(x0 + w0 // 2), str(y0 + h0 // 2), "click", "1"], check=True)
    def deselected():
        return [e for e in events if e[0] == "object:state-changed:selected" and e[1] == 0 and e[2] == rows[1].name]
    # The two events come apart over the bus: both are waited for.
    pump(10, lambda: selected_events(rows[0].name) and deselected())
    check(bool(selected_events(rows[0].name)), "no selection event for row 0 after a click; saw %r" % events)
    check(states(rows[0]).contains(pyatspi.STATE_SELECTED), "after the click row 0 is not selected")
    check(not states(rows[1]).contains(pyatspi.STATE_SELECTED), "after the click row 1 is still selected")
    check(bool(deselected()), "no event for row 1 losing the selection; saw %r" % events)

    # Into the list again, with row 0 selected, from the control after it
    # and from the one before it: the focus lands on the selected row, and
    # the list says which row is selected.
    for keys, back, moved, what in ((["Tab", "shift+Tab"], "Down", 1, "Shift+Tab"),
                                    (["shift+Tab", "Tab"], "Up", 0, "Tab")):
        selected = 1 - moved
        del events[:]
        subprocess.run(["xdotool", "key", "--delay", "80"] + keys, check=True)
        pump(10, lambda: states(rows[selected]).contains(pyatspi.STATE_FOCUSED))
        check(states(rows[selected]).contains(pyatspi.STATE_FOCUSED),
              "after %s into the list row %d does not have the focus" % (what, selected))
        check(list(table.getSelectedRows()) == [selected],
              "after %s the list's selected rows are %r" % (what, list(table.getSelectedRows())))
        check_selection(view, rows, selected, what)
        # A key that moves the selection marks the end of what the entry sent.
        subprocess.run(["xdotool", "key", back], check=True)
        pump(10, lambda: selected_events(rows[moved].name))
        check_focus_landed(events, rows[selected].name, rows[moved].name, what + " into the list")

    # A tool selects through the selection interface too; the list keeps
    # one selected row, which only another row replaces.
    try:
        selection = view.querySelection()
    except NotImplementedError:
        return  # already reported
    check(selection.selectChild(5) and list(table.getSelectedRows()) == [5],
          "selecting row 5 through the selection interface left the rows %r selected" % list(table.getSelectedRows()))
    check(not selection.deselectChild(5) and not selection.deselectSelectedChild(0) and not selection.clearSelection()
          and list(table.getSelectedRows()) == [5],
          "the selection of a single-selection list was emptied: %r" % list(table.getSelectedRows()))
    check(selection.getSelectedChild(1) is None, "the selection names a second selected row")


main()
if failures:
    sys.exit(1)
print("PASS: %s" % "rows, names, states, extents, Down and click events, the focus and the selection after Tab into the list read through the bus")

"""Reads the program's list through the accessibility bus, as a screen
reader does, and drives it with xdotool: the rows and their names, their
states and extents, the row selected after Down, and the events a click
sends.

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
            events.append((event.type, event.detail1, event.source.name if event.source else None))
        except Exception as error:
            events.append((event.type, event.detail1, "?" + str(error)))

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:selected", "object:state-changed:focused", "focus:")

    def selected_events(name):
        return [e for e in events if e[0] == "object:state-changed:selected" and e[1] == 1 and e[2] == name]

    # The keyboard: the focus starts on the exit button; four Tabs reach
    # the list (past the copy, explanation and change-file buttons), and
    # Down from its caret on the first row selects the second.
    subprocess.run(["xdotool", "windowactivate", "--sync", window], check=False, stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "key", "--delay", "80", "Tab", "Tab", "Tab", "Tab", "Down"], check=True)
    pump(10, lambda: selected_events(rows[1].name) and states(rows[1]).contains(pyatspi.STATE_SELECTED))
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


main()
if failures:
    sys.exit(1)
print("PASS: %s" % "rows, names, states, extents, Down and click events read through the bus")

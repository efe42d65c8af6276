"""Presses a button of the program's main dialog through the accessibility
bus, as an assistive tool does where no keyboard or pointer reaches the
window (a headless compositor's seat has neither); with --type, first puts
TEXT into the dialog's text field the same way.

usage: press_accessible.py PID [--type TEXT] BUTTON_NAME
"""

import sys
import time

import pyatspi


def find_dialog(pid):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid and app.childCount > 0:
                return app.getChildAtIndex(0)
        except Exception:
            pass
    return None


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def main():
    args = sys.argv[1:]
    pid = int(args.pop(0))
    text = None
    if args[0] == "--type":
        text = args[1]
        args = args[2:]
    (button_name,) = args

    dialog = None
    # The program registers on the bus once its window is up.
    for _ in range(150):
        dialog = find_dialog(pid)
        if dialog is not None and dialog.childCount > 0:
            break
        time.sleep(0.1)
    if dialog is None:
        sys.exit("the program's dialog is not on the accessibility bus")
    # A compositor takes a selection only from the client with the keyboard
    # focus: the tool acts once the window is active, as a user's would.
    for _ in range(150):
        if dialog.getState().contains(pyatspi.STATE_ACTIVE):
            break
        time.sleep(0.1)
    else:
        sys.exit("the program's dialog never became active")

    controls = children(dialog)
    if text is not None:
        fields = [c for c in controls if c.getRoleName() == "text"]
        if len(fields) != 1:
            sys.exit("the dialog has %d text fields, not one" % len(fields))
        if not fields[0].queryEditableText().setTextContents(text):
            sys.exit("the text field refused the text")
        held = fields[0].queryText().getText(0, -1)
        if held != text:
            sys.exit("the text field holds %r, not %r" % (held, text))

    buttons = [c for c in controls if c.getRoleName() == "push button" and c.name == button_name]
    if len(buttons) != 1:
        sys.exit("the dialog has %d buttons named %s" % (len(buttons), button_name))
    action = buttons[0].queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        sys.exit("the button %s has no Press action (%s)" % (button_name, names))
    if not action.doAction(names.index("Press")):
        sys.exit("the button %s did not take the press" % button_name)


main()

#!/usr/bin/python3
# The usual Python AT-SPI client (pyatspi, with its cache) visiting the first window of the
# application with process id argv[1] as the UI monitor does: the showing subtree, reading
# role, name, description, state, role name, attributes, accessible id, extents and, for text,
# the text. Prints "<elements> <milliseconds>" for each of argv[2] visits.
import sys
import time

import pyatspi


def visit(accessible, counter):
    counter[0] += 1
    accessible.getRole()
    accessible.name
    accessible.description
    state = accessible.getState()
    accessible.getLocalizedRoleName()
    accessible.getAttributes()
    try:
        accessible.accessibleId
    except Exception:
        pass
    try:
        accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        pass
    try:
        text = accessible.queryText()
        text.getText(0, -1)
    except NotImplementedError:
        pass
    for child in accessible:
        if child is not None and child.getState().contains(pyatspi.STATE_SHOWING):
            visit(child, counter)


def main():
    pid = int(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    desktop = pyatspi.Registry.getDesktop(0)
    window = None
    for application in desktop:
        if application is not None and application.get_process_id() == pid and application.childCount > 0:
            window = application[0]
    if window is None:
        sys.exit(1)
    for _ in range(runs):
        counter = [0]
        start = time.monotonic()
        visit(window, counter)
        print(counter[0], (time.monotonic() - start) * 1000.0, flush=True)


main()

"""Closes the top-level window with the given title the way a window
manager's close button does: a WM_DELETE_WINDOW message to the window.
Exits 1 when no mapped window has that title."""

import sys

from Xlib import X, display
from Xlib.protocol import event


def find(window, title):
    try:
        if window.get_wm_name() == title and window.get_attributes().map_state == X.IsViewable:
            return window
        children = window.query_tree().children
    except Exception:  # the window went away while we looked
        return None
    for child in children:
        found = find(child, title)
        if found is not None:
            return found
    return None


def main():
    title = sys.argv[1]
    d = display.Display()
    window = find(d.screen().root, title)
    if window is None:
        return 1
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    message = event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    d.flush()
    d.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

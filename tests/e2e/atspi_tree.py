"""What the end-to-end scripts read of a running program through the screen-reader bus."""
import pyatspi


def application(pid):
    """The program of that process on the screen-reader bus, or None before it shows there."""
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def walk(node):
    yield node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child)

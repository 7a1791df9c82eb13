"""What the end-to-end scripts read of a running program through the screen-reader bus."""
import subprocess
import sys
import time

import pyatspi

# What went wrong so far; a script ends with 1 when this is not empty.
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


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


def wait_for(what, find, seconds=10):
    """What find() returns once it returns something; ends the script when it never does."""
    for _ in range(seconds * 10):
        found = find()
        if found:
            return found
        time.sleep(0.1)
    print("FAIL: " + what, flush=True)
    sys.exit(1)


def has(node, state):
    # States change under the cache's feet as pages switch: always asked afresh.
    node.clear_cache()
    return node.getState().contains(state)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)
    time.sleep(0.15)


def showing_window(pid, name):
    """The program's showing window of that name, or None."""
    app = application(pid)
    if app is None:
        return None
    for window in app:
        if window is not None and window.name == name and has(window, pyatspi.STATE_SHOWING):
            return window
    return None


def settings_window(pid):
    """The settings window once it shows: the one with the page tabs."""
    app = application(pid)
    if app is None:
        return None
    for window in app:
        if window is None or not has(window, pyatspi.STATE_SHOWING):
            continue
        if any(node.getRole() == pyatspi.ROLE_PAGE_TAB_LIST for node in walk(window)):
            return window
    return None


def welcome_box(pid):
    """The first start's welcome message, once it shows."""
    return wait_for("the welcome message does not show on the screen-reader bus",
                    lambda: showing_window(pid, "Information"))


def press_button(window, name):
    """Presses a window's push button of that name through its own action."""
    button = next((node for node in walk(window)
                   if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name), None)
    if button is None:
        print(f"FAIL: no {name} button", flush=True)
        sys.exit(1)
    button.queryAction().doAction(0)


def show_page(window, caption):
    """Shows the settings page of that caption through its tab's own action."""
    tab = next(node for node in walk(window)
               if node.getRole() == pyatspi.ROLE_PAGE_TAB and node.name == caption)
    tab.queryAction().doAction(0)
    # This Qt marks the current tab as selected, or as focused while the tab bar has the focus.
    wait_for(f"page {caption} does not show",
             lambda: has(tab, pyatspi.STATE_SELECTED) or has(tab, pyatspi.STATE_FOCUSED), 5)
    time.sleep(0.3)
    return tab


def describe(node):
    """One line of a dump: role, name, description and the states a screen reader tells."""
    states = [name for state, name in ((pyatspi.STATE_CHECKABLE, "checkable"),
                                       (pyatspi.STATE_CHECKED, "checked"),
                                       (pyatspi.STATE_FOCUSABLE, "focusable"))
              if has(node, state)]
    try:
        actions = node.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
    except NotImplementedError:
        names = []
    line = f"({node.getRoleName()}, {node.name!r}"
    if node.description:
        line += f", {node.description!r}"
    if states:
        line += ", " + " ".join(states)
    if names:
        line += ", actions: " + " ".join(names)
    return line + ")"

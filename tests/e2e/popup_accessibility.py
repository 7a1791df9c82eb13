#!/usr/bin/env python3
"""Listens on the screen-reader bus while a running tarvemo shows its popup window.

The popup must appear as a notification whose name holds its title and text, of its size on
the screen, with actions to open the mail program and to close, and a named close button;
its close action closes it. Prints the popup's tree.
Usage: popup_accessibility.py PID_FILE "x,y,width,height" TEXT...
It listens at once, then reads the program's process id from PID_FILE once that file is not empty.
"""
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

from atspi_tree import application, describe, fail, failures, has, walk  # noqa: E402

PID_FILE = sys.argv[1]
PID = None
PLACE = tuple(int(number) for number in sys.argv[2].split(","))
TEXTS = sys.argv[3:]

shown = []


def record(event):
    if event.detail1 == 1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
        # Read as it appears, as a screen reader reads it.
        shown.append((event.source, event.source.name))


def pump_until(found, seconds):
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end and not found():
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)
    return found()


def showing_notification():
    """The program's notification window that shows, or None."""
    app = application(PID)
    if app is None:
        return None
    for window in app:
        if window is not None and window.getRole() == pyatspi.ROLE_NOTIFICATION \
                and has(window, pyatspi.STATE_SHOWING):
            return window
    return None


def main():
    global PID
    # As a screen reader does, this listens before the program starts.
    listener = Atspi.EventListener.new(record)
    listener.register("object:state-changed:showing")
    print("listening", flush=True)
    if not pump_until(lambda: os.path.getsize(PID_FILE) > 0, 30):
        fail("the program was not started")
        return 1
    with open(PID_FILE) as pid_file:
        PID = int(pid_file.read())
    if not pump_until(lambda: any(source.get_process_id() == PID for source, _ in shown), 60):
        fail("the popup shows but was never announced" if showing_notification()
             else "no notification appeared on the screen-reader bus")
        return 1
    popup, name = next((source, name) for source, name in shown
                       if source.get_process_id() == PID)
    print(f"announced: {name!r}", flush=True)
    for text in TEXTS:
        if text not in name:
            fail(f"the announced name lacks {text!r}")
    extents = popup.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    place = (extents.x, extents.y, extents.width, extents.height)
    # Its size is right; under a window manager its place can still be read as (0, 0) for a
    # moment after it appears, so that is only reported.
    if place[2:] != PLACE[2:]:
        fail(f"the popup is told of size {place[2:]}, it is {PLACE[2:]}")
    print(f"told at {place}, stands at {PLACE}", flush=True)
    print("popup:", flush=True)
    for node in walk(popup):
        print("  " + describe(node), flush=True)
    actions = popup.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    # Qt names its own actions with a capital ("Press"), the program's own in lower case.
    for wanted in ("Press", "close"):
        if wanted not in names:
            fail(f"the popup has no {wanted} action ({names})")
    close_button = [node for node in walk(popup)
                    if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == "Fermer"]
    if len(close_button) != 1:
        fail("the popup has no close button named Fermer")
    if "close" in names:
        actions.doAction(names.index("close"))
        if not pump_until(lambda: not has(popup, pyatspi.STATE_SHOWING), 5):
            fail("the close action left the popup on the screen")
    return 1 if failures else 0


sys.exit(main())

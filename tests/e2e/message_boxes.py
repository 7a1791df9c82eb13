#!/usr/bin/python3
"""Reads and answers a running tarvemo's message boxes through the screen-reader bus.

  message_boxes.py answer PID FIRST QUIET   waits up to FIRST seconds for a message box, prints
                                            "<caption>: <text>" for it (its lines joined by
                                            " | "), presses OK, and goes on with each box that
                                            shows until none did for QUIET seconds
  message_boxes.py save PID                 presses "Enregistrer" in the settings window
  message_boxes.py settings-shown PID       fails unless the settings window shows
"""
import sys
import time

import pyatspi

from atspi_tree import application, walk

CAPTIONS = {"Avertissement", "Erreur", "Information"}


def showing(node):
    node.clear_cache()
    return node.getState().contains(pyatspi.STATE_SHOWING)


def windows(pid):
    app = application(pid)
    if app is None:
        return []
    return [window for window in app if window is not None and showing(window)]


def wait_for(find, seconds):
    deadline = time.monotonic() + seconds
    while True:
        found = find()
        if found or time.monotonic() > deadline:
            return found
        time.sleep(0.1)


def button(window, name):
    return next((node for node in walk(window)
                 if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name), None)


def message_box(pid):
    return next((window for window in windows(pid) if window.name in CAPTIONS), None)


def settings_window(pid):
    return next((window for window in windows(pid)
                 if any(node.getRole() == pyatspi.ROLE_PAGE_TAB_LIST for node in walk(window))),
                None)


def answer(pid, first, quiet):
    box = wait_for(lambda: message_box(pid), first)
    while box:
        labels = [node.name for node in walk(box)
                  if node.getRole() == pyatspi.ROLE_LABEL and node.name]
        text = " | ".join(" | ".join(label.splitlines()) for label in labels)
        print(f"{box.name}: {text}", flush=True)
        ok = button(box, "OK")
        if ok is None:
            sys.exit(f"the box {box.name} has no OK button")
        ok.queryAction().doAction(0)
        wait_for(lambda: not showing(box), 5)
        box = wait_for(lambda: message_box(pid), quiet)
    return 0


def save(pid):
    window = wait_for(lambda: settings_window(pid), 10)
    if not window:
        sys.exit("the settings window does not show")
    save_button = button(window, "Enregistrer")
    if save_button is None:
        sys.exit("the settings window has no Enregistrer button")
    save_button.queryAction().doAction(0)
    return 0


def main():
    command, pid = sys.argv[1], int(sys.argv[2])
    if command == "answer":
        return answer(pid, float(sys.argv[3]), float(sys.argv[4]))
    if command == "save":
        return save(pid)
    if command == "settings-shown":
        return 0 if settings_window(pid) else "the settings window does not show"
    return f"unknown command {command}"


sys.exit(main())

#!/usr/bin/env python3
"""Walks the settings window of a running tarvemo through the screen-reader bus.

On every page (switched through the page tab's own action): every focusable control that shows
has a name, and no two share one. Tab reaches each picture button, and Space on the folder
button opens the file chooser. Prints each page's (role, name) list.
"""
import subprocess
import sys
import time

import pyatspi

from atspi_tree import application, walk

PID = int(sys.argv[1])
PICTURE_BUTTONS = {
    "Réglages": [
        "Sélection d'un autre logiciel de messagerie",
        "Choisir un son pour l'arrivée des messages",
        "Ecouter le son choisi",
        "Tarvemo ne sera pas lancé au démarrage de l'ordinateur",
    ],
    "Compte n°1": ["Afficher/Masquer le mot de passe"],
    "Compte n°2": ["Afficher/Masquer le mot de passe"],
    "Compte n°3": ["Afficher/Masquer le mot de passe"],
}
FOLDER_BUTTON = "Sélection d'un autre logiciel de messagerie"
CHOOSER_TITLE = "Sélectionnez votre logiciel de messagerie"

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def wait_for(what, find, seconds=10):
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


def settings_window():
    app = application(PID)
    if app is None:
        return None
    for window in app:
        if window is None or not has(window, pyatspi.STATE_SHOWING):
            continue
        if any(node.getRole() == pyatspi.ROLE_PAGE_TAB_LIST for node in walk(window)):
            return window
    return None


def is_current(tab):
    # This Qt marks the current tab as selected, or as focused while the tab bar has the focus.
    return has(tab, pyatspi.STATE_SELECTED) or has(tab, pyatspi.STATE_FOCUSED)


def showing_focusable(window):
    return [
        node
        for node in walk(window)
        if has(node, pyatspi.STATE_FOCUSABLE) and has(node, pyatspi.STATE_SHOWING)
    ]


def focused_name(window):
    for node in walk(window):
        if has(node, pyatspi.STATE_FOCUSED) and node.getRole() != pyatspi.ROLE_FRAME:
            return node.name
    return None


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)
    time.sleep(0.15)


def check_page(window, caption):
    controls = showing_focusable(window)
    print(f"page {caption}:", flush=True)
    names = {}
    for node in controls:
        role = node.getRoleName()
        print(f"  ({role}, {node.name!r})", flush=True)
        if not node.name.strip():
            fail(f"page {caption}: a {role} has no name")
        else:
            names.setdefault(node.name, []).append(role)
    for name, roles in names.items():
        # Qt's tab bar takes the caption of its current tab as its name: that pair says which
        # page shows, and is the one allowed.
        if sorted(roles) == ["page tab", "page tab list"]:
            continue
        if len(roles) > 1:
            fail(f"page {caption}: {name!r} names {len(roles)} controls ({', '.join(roles)})")


def tab_reaches(window, caption, wanted):
    reached = set()
    for _ in range(40):
        key("Tab")
        name = focused_name(window)
        if name in wanted:
            reached.add(name)
    for name in wanted:
        if name not in reached:
            fail(f"page {caption}: Tab never reaches {name!r}")


def space_opens_chooser(window):
    for _ in range(40):
        if focused_name(window) == FOLDER_BUTTON:
            break
        key("Tab")
    else:
        fail("the folder button never takes the focus")
        return

    def chooser():
        for node in application(PID):
            if node is not None and node.name == CHOOSER_TITLE and has(node, pyatspi.STATE_SHOWING):
                return node
        return None

    key("space")
    wait_for("Space on the folder button opens no file chooser", chooser)
    print("Space on the folder button opened the file chooser", flush=True)
    key("Escape")
    wait_for("Escape does not close the file chooser", lambda: chooser() is None, 5)


def welcome_box():
    app = application(PID)
    if app is None:
        return None
    for window in app:
        if window is not None and window.name == "Information" and has(window, pyatspi.STATE_SHOWING):
            return window
    return None


def press_ok_of_welcome():
    box = wait_for("the welcome message does not show on the screen-reader bus", welcome_box)
    check_page(box, "message box")
    ok = next((node for node in walk(box)
               if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == "OK"), None)
    if ok is None:
        fail("the welcome message has no OK button")
        sys.exit(1)
    ok.queryAction().doAction(0)


def main():
    press_ok_of_welcome()
    window = wait_for("the settings window does not show on the screen-reader bus", settings_window)
    tabs = next(node for node in walk(window) if node.getRole() == pyatspi.ROLE_PAGE_TAB_LIST)
    # The tab bar's scroll buttons are no pages.
    pages = [node for node in tabs if node is not None and node.getRole() == pyatspi.ROLE_PAGE_TAB]
    captions = [page.name.strip() for page in pages]
    if captions != list(PICTURE_BUTTONS):
        fail(f"pages {captions}")
    for page, caption in zip(pages, captions):
        show_page(page, caption)
        check_page(window, caption)
        tab_reaches(window, caption, PICTURE_BUTTONS.get(caption, []))
    # Last: the closed chooser may leave the keyboard focus nowhere on a display without a
    # window manager.
    show_page(pages[0], captions[0])
    space_opens_chooser(window)
    return 1 if failures else 0


def show_page(page, caption):
    page.queryAction().doAction(0)
    wait_for(f"page {caption} does not show", lambda: is_current(page), 5)
    time.sleep(0.3)


sys.exit(main())

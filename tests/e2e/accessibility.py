#!/usr/bin/env python3
"""Walks the settings window of a running tarvemo through the screen-reader bus.

On every page (switched through the page tab's own action): every focusable control that shows
has a name, and no two share one. Tab reaches each picture button, and Space on the folder
button opens the file chooser. No name has blanks at its ends. Prints each page's controls:
role, name, description, the states a screen reader tells and the actions.
"""
import sys

import pyatspi

from atspi_tree import (application, describe, fail, failures, has, key, press_button,
                        settings_window, show_page, wait_for, walk, welcome_box)

PID = int(sys.argv[1])
PICTURE_BUTTONS = {
    "Réglages": [
        "Sélection d'un autre logiciel de messagerie",
        "Choisir un son pour l'arrivée des messages",
        "Ecouter le son choisi",
        "Lancer Tarvemo au démarrage de l'ordinateur",
    ],
    "Compte n°1": ["Afficher/Masquer le mot de passe"],
    "Compte n°2": ["Afficher/Masquer le mot de passe"],
    "Compte n°3": ["Afficher/Masquer le mot de passe"],
    "Avis": [],
}
FOLDER_BUTTON = "Sélection d'un autre logiciel de messagerie"
CHOOSER_TITLE = "Sélectionnez votre logiciel de messagerie"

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


def check_page(window, caption):
    controls = showing_focusable(window)
    print(f"page {caption}:", flush=True)
    names = {}
    for node in controls:
        role = node.getRoleName()
        print("  " + describe(node), flush=True)
        if node.name != node.name.strip():
            fail(f"page {caption}: the name {node.name!r} has blanks at its ends")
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


def check_welcome_box_and_press_ok():
    box = welcome_box(PID)
    check_page(box, "message box")
    press_button(box, "OK")


def main():
    check_welcome_box_and_press_ok()
    window = wait_for("the settings window does not show on the screen-reader bus",
                      lambda: settings_window(PID))
    tabs = next(node for node in walk(window) if node.getRole() == pyatspi.ROLE_PAGE_TAB_LIST)
    # The tab bar's scroll buttons are no pages.
    pages = [node for node in tabs if node is not None and node.getRole() == pyatspi.ROLE_PAGE_TAB]
    captions = [page.name.strip() for page in pages]
    if captions != list(PICTURE_BUTTONS):
        fail(f"pages {captions}")
    for caption in captions:
        show_page(window, caption)
        check_page(window, caption)
        tab_reaches(window, caption, PICTURE_BUTTONS.get(caption, []))
    # Last: the closed chooser may leave the keyboard focus nowhere on a display without a
    # window manager.
    show_page(window, captions[0])
    space_opens_chooser(window)
    return 1 if failures else 0


sys.exit(main())

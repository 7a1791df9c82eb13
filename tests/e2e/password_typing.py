#!/usr/bin/env python3
"""Types a password into the settings window of a running tarvemo, by the keyboard, while
recording what the screen-reader bus carries.

The typed characters must reach the field (its text-change events come, one a character) yet
no event may hold them; the field stays a password text that answers nothing. The show/hide
button is a check box whose every switch is told, and a shown password is masked again.
"""
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

from atspi_tree import (fail, failures, has, press_button, settings_window,  # noqa: E402
                        show_page, wait_for, walk, welcome_box)

PID = int(sys.argv[1])
TYPED = "kqzw"
SHOW_HIDE = "Afficher/Masquer le mot de passe"

events = []


def record(event):
    events.append((event.type, event.source, event.detail1, event.any_data))


def pump(seconds):
    """Lets the recorded events arrive for that long."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def showing(window, role, name=None):
    return [node for node in walk(window)
            if node.getRole() == role and has(node, pyatspi.STATE_SHOWING)
            and (name is None or node.name == name)]


def text_of(node):
    text = node.queryText()
    return text.getText(0, -1)


def typed_in(value):
    return isinstance(value, str) and any(letter in value for letter in TYPED)


def leaks(event, field):
    """From the field, any typed letter; from elsewhere, a typed letter alone or the whole."""
    data = event[3]
    if event[1] == field:
        return typed_in(data)
    return isinstance(data, str) and (data in TYPED and data != "" or TYPED in data)


def check_typing(field):
    # Nothing is sent for events no one listens to: listen before typing.
    events.clear()
    field.queryComponent().grabFocus()
    wait_for("the password field does not take the focus",
             lambda: has(field, pyatspi.STATE_FOCUSED), 5)
    subprocess.run(["xdotool", "type", "--delay", "120", TYPED], check=True)
    pump(2.0)
    inserts = [event for event in events
               if event[0].startswith("object:text-changed:insert") and event[1] == field]
    print(f"{len(inserts)} insertions told for the password field: "
          f"{[event[3] for event in inserts]}", flush=True)
    if len(inserts) < len(TYPED):
        fail(f"the typing did not reach the field ({len(inserts)} insertions)")
    for event in events:
        if leaks(event, field):
            fail(f"{event[0]} carries typed characters: {event[3]!r}")
    if field.getRoleName() != "password text":
        fail(f"the masked field is a {field.getRoleName()}")
    if typed_in(text_of(field)) or typed_in(field.name) or typed_in(field.description):
        fail("the masked field gives its text away")


def check_show_hide(window, field):
    button = next(iter(showing(window, pyatspi.ROLE_CHECK_BOX, SHOW_HIDE)), None)
    if button is None:
        fail("no show/hide check box on the page")
        return
    actions = button.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    events.clear()
    for shown in (True, False):
        actions.doAction(names.index("Toggle"))
        pump(1.0)
        told = [event[2] for event in events
                if event[0] == "object:state-changed:checked" and event[1] == button]
        if told[-1:] != [int(shown)]:
            fail(f"showing={shown}: the switch told {told}")
        if has(button, pyatspi.STATE_CHECKED) != shown:
            fail(f"showing={shown}: the switch's state is not {shown}")
        # Shown in clear on purpose, the text is the user's to read.
        if shown and text_of(field) != TYPED:
            fail(f"the shown password reads {text_of(field)!r}")
    if field.getRoleName() != "password text":
        fail(f"masked again, the field is a {field.getRoleName()}")


def main():
    listener = Atspi.EventListener.new(record)
    for kind in ("object:text-changed", "object:state-changed:checked",
                 "object:property-change:accessible-name",
                 "object:property-change:accessible-description"):
        listener.register(kind)
    press_button(welcome_box(PID), "OK")
    window = wait_for("the settings window does not show on the screen-reader bus",
                      lambda: settings_window(PID))
    show_page(window, "Compte n°1")
    fields = showing(window, pyatspi.ROLE_PASSWORD_TEXT)
    if len(fields) != 1:
        fail(f"{len(fields)} password fields show on the page")
        return 1
    check_typing(fields[0])
    check_show_hide(window, fields[0])
    return 1 if failures else 0


sys.exit(main())

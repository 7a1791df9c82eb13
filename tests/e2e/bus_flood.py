#!/usr/bin/python3
"""Floods the program with clicks from the session bus, all sent before the first answer.

  bus_flood.py activate BUS_NAME COUNT   COUNT org.kde.StatusNotifierItem.Activate calls to the
                                         item BUS_NAME
  bus_flood.py actions NOTICE_ID COUNT   COUNT ActionInvoked(NOTICE_ID, "default") signals, sent
                                         by the scripted notification server on its own name

Waits for every call to be answered and fails unless all were, within one second of the first.
"""
import sys
import time

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

LIMIT_SECONDS = 1.0


def main():
    kind, target, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if kind == "activate":
        item = bus.get_object(target, "/StatusNotifierItem", introspect=False)
        send = lambda **answers: item.Activate(
            dbus.Int32(10), dbus.Int32(10), dbus_interface="org.kde.StatusNotifierItem", **answers)
    elif kind == "actions":
        server = bus.get_object("org.freedesktop.Notifications",
                                "/org/freedesktop/Notifications", introspect=False)
        send = lambda **answers: server.EmitActionInvoked(
            dbus.UInt32(int(target)), "default", dbus_interface="net.tarvemo.TestServer",
            **answers)
    else:
        sys.exit(f"unknown kind {kind}")

    loop = GLib.MainLoop()
    answered = []
    errors = []

    def done(error=None):
        answered.append(time.monotonic())
        if error is not None:
            errors.append(str(error))
        if len(answered) == count:
            loop.quit()

    start = time.monotonic()
    for _ in range(count):
        send(reply_handler=done, error_handler=done, timeout=10)
    GLib.timeout_add_seconds(10, loop.quit)
    loop.run()
    span = (answered[-1] - start) if answered else float("inf")
    print(f"{len(answered)} of {count} {kind} answered in {span:.3f} s")
    if errors:
        sys.exit("errors: " + "; ".join(sorted(set(errors))))
    if len(answered) != count or span > LIMIT_SECONDS:
        sys.exit(f"not every call was answered within {LIMIT_SECONDS} s")


main()

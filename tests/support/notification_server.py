#!/usr/bin/python3
"""A scripted desktop notification server for tests.

Owns org.freedesktop.Notifications on the session bus, writes every Notify call as one JSON
line to the record file (hint values with their D-Bus type) and the id of every
CloseNotification call as one line to the record file's name followed by ".closed", answers
with ids from 1 up, and
takes orders from the test on the interface net.tarvemo.TestServer: EmitActionInvoked(u, s)
and EmitNotificationClosed(u, u) send the server's own signals. With --silent it takes Notify
calls and never answers them.
"""
import argparse
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
CONTROL = "net.tarvemo.TestServer"

TYPE_NAMES = {
    dbus.Byte: "byte", dbus.Boolean: "boolean", dbus.Int32: "int32", dbus.UInt32: "uint32",
    dbus.String: "string", dbus.Int64: "int64", dbus.Int16: "int16", dbus.UInt16: "uint16",
}


def typed(value):
    return [TYPE_NAMES.get(type(value), type(value).__name__), value]


class Server(dbus.service.Object):
    def __init__(self, bus, record, capabilities, silent):
        super().__init__(bus, PATH)
        self.record = record
        self.capabilities = capabilities
        self.silent = silent
        self.last_id = 0
        self.unanswered = []

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return self.capabilities

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints,
               expire_timeout, reply, error):
        call = {
            "app_name": str(app_name), "replaces_id": typed(replaces_id),
            "app_icon": str(app_icon), "summary": str(summary), "body": str(body),
            "actions": [str(a) for a in actions],
            "hints": {str(k): typed(v) for k, v in hints.items()},
            "expire_timeout": typed(expire_timeout),
        }
        with open(self.record, "a", encoding="utf-8") as out:
            out.write(json.dumps(call, ensure_ascii=False) + "\n")
        if self.silent:
            self.unanswered.append(reply)
            return
        self.last_id = int(replaces_id) or self.last_id + 1
        reply(dbus.UInt32(self.last_id))

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, notice_id):
        with open(self.record + ".closed", "a", encoding="utf-8") as out:
            out.write("%d\n" % notice_id)
        self.NotificationClosed(notice_id, 3)

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("scripted", "tarvemo tests", "1", "1.2")

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, notice_id, action):
        pass

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, notice_id, reason):
        pass

    @dbus.service.method(CONTROL, in_signature="us", out_signature="")
    def EmitActionInvoked(self, notice_id, action):
        self.ActionInvoked(notice_id, action)

    @dbus.service.method(CONTROL, in_signature="uu", out_signature="")
    def EmitNotificationClosed(self, notice_id, reason):
        self.NotificationClosed(notice_id, reason)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--capabilities", default="body,actions")
    parser.add_argument("--silent", action="store_true")
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    capabilities = [c for c in args.capabilities.split(",") if c]
    server = Server(bus, args.record, capabilities, args.silent)
    reply = bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.exit("the notification server name is taken")
    print("ready", flush=True)
    GLib.MainLoop().run()
    del server


if __name__ == "__main__":
    main()

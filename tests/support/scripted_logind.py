#!/usr/bin/python3
# A stand-in for logind on the bus that DBUS_SYSTEM_BUS_ADDRESS names: it owns
# org.freedesktop.login1 and, when asked to Suspend, announces the sleep and then the wake-up
# with PrepareForSleep(true) and PrepareForSleep(false), as logind does around a real suspend.
# It prints "ready" once its name is taken.
import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = 'org.freedesktop.login1.Manager'


class Manager(dbus.service.Object):
    @dbus.service.signal(MANAGER, signature='b')
    def PrepareForSleep(self, start):
        pass

    @dbus.service.method(MANAGER, in_signature='b')
    def Suspend(self, interactive):
        self.PrepareForSleep(True)
        GLib.timeout_add(200, self.wake_up)

    def wake_up(self):
        self.PrepareForSleep(False)
        return False


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SystemBus()
name = dbus.service.BusName('org.freedesktop.login1', bus, do_not_queue=True)
manager = Manager(bus, '/org/freedesktop/login1')
print('ready', flush=True)
GLib.MainLoop().run()

#!/usr/bin/python3
# A stand-in for NetworkManager on the bus that DBUS_SYSTEM_BUS_ADDRESS names: it owns
# org.freedesktop.NetworkManager and serves its State and Connectivity properties. Each line read
# from standard input is a new state number (NMState: 20 disconnected, 50 local, 60 site,
# 70 global, 10 asleep, 40 connecting), announced with PropertiesChanged. It prints "ready" once
# its name is taken, and "state N" once it announced N.
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NM = 'org.freedesktop.NetworkManager'
PROPERTIES = 'org.freedesktop.DBus.Properties'
FULL_CONNECTIVITY = 4
NO_CONNECTIVITY = 1


class NetworkManager(dbus.service.Object):
    def __init__(self, bus, state):
        super().__init__(bus, '/org/freedesktop/NetworkManager')
        self.state = state

    def properties(self):
        return {
            'State': dbus.UInt32(self.state),
            'Connectivity': dbus.UInt32(FULL_CONNECTIVITY if self.state == 70 else NO_CONNECTIVITY),
            'PrimaryConnection': dbus.ObjectPath('/'),
            'Metered': dbus.UInt32(0),
        }

    @dbus.service.method(PROPERTIES, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method(PROPERTIES, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        return self.properties() if interface == NM else {}

    @dbus.service.signal(PROPERTIES, signature='sa{sv}as')
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.signal(NM, signature='u')
    def StateChanged(self, state):
        pass

    def set_state(self, state):
        self.state = state
        self.PropertiesChanged(NM, self.properties(), dbus.Array([], signature='s'))
        self.StateChanged(dbus.UInt32(state))
        print('state', state, flush=True)


def read_line(source, condition, manager):
    line = sys.stdin.readline()
    if not line:
        GLib.MainLoop().quit()
        sys.exit(0)
    manager.set_state(int(line))
    return True


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SystemBus()
name = dbus.service.BusName(NM, bus, do_not_queue=True)
manager = NetworkManager(bus, int(sys.argv[1]) if len(sys.argv) > 1 else 70)
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, read_line, manager)
print('ready', flush=True)
GLib.MainLoop().run()

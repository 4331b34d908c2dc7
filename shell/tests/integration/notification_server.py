#!/usr/bin/python3
"""A minimal freedesktop notification server for the integration tests.

It owns org.freedesktop.Notifications on the session bus, records every Notify call as one JSON
line in the file given as the first argument, and writes "<file>.ready" once the name is owned.
"""
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>
"""

record_file = sys.argv[1]
next_id = [0]


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "Notify":
        app_name, replaces_id, icon, summary, body, actions, hints, timeout = parameters.unpack()
        next_id[0] += 1
        with open(record_file, "a", encoding="utf-8") as out:
            out.write(json.dumps({
                "app_name": app_name, "app_icon": icon, "summary": summary, "body": body,
                "actions": actions, "hints": hints, "expire_timeout": timeout,
            }) + "\n")
        invocation.return_value(GLib.Variant("(u)", (next_id[0],)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body", "sound"],)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("velmora-test", "velmora", "1", "1.2")))


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call)


def on_name(connection, name):
    with open(record_file + ".ready", "w") as ready:
        ready.write("ready\n")


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, None)
GLib.MainLoop().run()

#!/usr/bin/python3
"""The desktop side of a StatusNotifierItem tray, for the end-to-end tests.

  sni.py host LOG [watcher|notifications]
                          owns org.kde.StatusNotifierWatcher (with a host registered) and
                          org.freedesktop.Notifications on the session bus, or only the one
                          named; writes one JSON line to LOG per registered item and per
                          notification
  sni.py props SERVICE    prints the item's title, tooltip, icon and menu labels as JSON
  sni.py activate SERVICE presses the item, as a left press on a tray icon does
  sni.py submenu SERVICE LABEL
                          opens the item's submenu with that label and prints its entries as
                          JSON: each its label and whether it is checked
  sni.py click SERVICE LABEL [LABEL...]
                          chooses the item's exported menu entry with that label; more labels
                          go down through submenus, each opened as a desktop opens it
  sni.py invoke ID ACTION has the notification service report that the user chose the action
                          of notification ID
"""
import json
import sys

import dbus

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
ITEM_PATH = "/StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
NOTIFICATIONS = "org.freedesktop.Notifications"
NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"
# The stand-in's own interface, through which a test plays the user.
TEST = "org.vantrope.Test"

WATCHER_XML = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg direction="out" type="s"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="out" type="v"/>
    </method>
    <method name="GetAll">
      <arg direction="in" type="s"/><arg direction="out" type="a{sv}"/>
    </method>
  </interface>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg direction="in" type="s"/></method>
    <method name="RegisterStatusNotifierHost"><arg direction="in" type="s"/></method>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>
"""


def host(log_path, role="both"):
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = open(log_path, "a", encoding="utf-8")

    def record(**entry):
        log.write(json.dumps(entry, ensure_ascii=False) + "\n")
        log.flush()

    class Watcher(dbus.service.Object):
        def __init__(self):
            super().__init__(bus, "/StatusNotifierWatcher")
            self.items = []

        # Qt reads the properties through the introspected interface, so they must be in it.
        @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
        def Introspect(self):
            return WATCHER_XML

        @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
        def RegisterStatusNotifierItem(self, service, sender=None):
            # An item may name itself by object path on its own connection.
            if service.startswith("/"):
                service = sender
            self.items.append(str(service))
            self.StatusNotifierItemRegistered(service)
            record(event="item", service=str(service))

        @dbus.service.method(WATCHER, in_signature="s")
        def RegisterStatusNotifierHost(self, service):
            pass

        @dbus.service.signal(WATCHER, signature="s")
        def StatusNotifierItemRegistered(self, service):
            pass

        @dbus.service.signal(WATCHER, signature="s")
        def StatusNotifierItemUnregistered(self, service):
            pass

        @dbus.service.signal(WATCHER, signature="")
        def StatusNotifierHostRegistered(self):
            pass

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
        def Get(self, interface, name):
            return self.GetAll(interface)[name]

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
        def GetAll(self, interface):
            return {
                "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0),
            }

    class Notifications(dbus.service.Object):
        def __init__(self):
            super().__init__(bus, NOTIFICATIONS_PATH)
            self.next_id = 0

        @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
        def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
            self.next_id += 1
            record(event="notify", id=self.next_id, summary=str(summary), body=str(body),
                   actions=[str(action) for action in actions])
            return dbus.UInt32(self.next_id)

        @dbus.service.method(NOTIFICATIONS, in_signature="u")
        def CloseNotification(self, notification):
            pass

        @dbus.service.method(NOTIFICATIONS, out_signature="as")
        def GetCapabilities(self):
            return ["body", "actions"]

        @dbus.service.signal(NOTIFICATIONS, signature="us")
        def ActionInvoked(self, notification, action):
            pass

        @dbus.service.method(TEST, in_signature="us")
        def Invoke(self, notification, action):
            self.ActionInvoked(notification, action)

        @dbus.service.method(NOTIFICATIONS, out_signature="ssss")
        def GetServerInformation(self):
            return ("stand-in", "vantrope tests", "1.0", "1.2")

    objects, names = [], []  # kept alive for the main loop
    if role in ("both", "watcher"):
        objects.append(Watcher())
        names.append(dbus.service.BusName(WATCHER, bus, do_not_queue=True))
    if role in ("both", "notifications"):
        objects.append(Notifications())
        names.append(dbus.service.BusName(NOTIFICATIONS, bus, do_not_queue=True))
    record(event="ready")
    GLib.MainLoop().run()
    del objects, names


def item(service):
    return dbus.SessionBus().get_object(service, ITEM_PATH)


def entries_of(children):
    """The visible entries of a layout's children: id, label, and whether it is checked."""
    entries = []
    for child in children:
        ident, properties, _ = child
        if properties.get("type", "standard") == "separator":
            continue
        if not properties.get("visible", True):
            continue
        entries.append((int(ident), str(properties.get("label", "")),
                        int(properties.get("toggle-state", 0)) == 1))
    return entries


def open_menu(menu, ident):
    """The entries of menu ident, read after telling the program it opens, as a desktop does."""
    menu.AboutToShow(ident, dbus_interface=MENU)
    _, (_, _, children) = menu.GetLayout(ident, -1, [], dbus_interface=MENU)
    return entries_of(children)


def menu_layout(service, labels=()):
    """The menu object and the entries of the top menu, or of the submenu the labels lead to."""
    path = item(service).Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    menu = dbus.SessionBus().get_object(service, path)
    entries = open_menu(menu, 0)
    for label in labels:
        entries = open_menu(menu, find(entries, label))
    return menu, entries


def find(entries, label):
    matches = [entry[0] for entry in entries if entry[1] == label]
    if not matches:
        sys.exit("no menu entry %r among %r" % (label, [entry[1] for entry in entries]))
    return matches[0]


def props(service):
    properties = item(service).GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE)
    _, tip_pixmaps, tip_title, tip_text = properties["ToolTip"]
    pixmaps = properties.get("IconPixmap", [])
    has_icon = bool(properties.get("IconName")) or any(
        int(w) > 0 and int(h) > 0 and len(data) == 4 * int(w) * int(h) for w, h, data in pixmaps
    )
    _, entries = menu_layout(service)
    print(
        json.dumps(
            {
                "title": str(properties["Title"]),
                "tooltip": str(tip_title),
                "icon": has_icon,
                "menu": [label for _, label, _ in entries],
            },
            ensure_ascii=False,
        )
    )


def activate(service):
    item(service).Activate(0, 0, dbus_interface=ITEM)


def submenu(service, label):
    _, entries = menu_layout(service, [label])
    print(json.dumps([{"label": text, "checked": checked} for _, text, checked in entries],
                     ensure_ascii=False))


def click(service, *labels):
    menu, entries = menu_layout(service, labels[:-1])
    menu.Event(find(entries, labels[-1]), "clicked",
               dbus.Int32(0, variant_level=1), dbus.UInt32(0), dbus_interface=MENU)


def invoke(notification, action):
    service = dbus.SessionBus().get_object(NOTIFICATIONS, NOTIFICATIONS_PATH)
    service.Invoke(dbus.UInt32(int(notification)), action, dbus_interface=TEST)


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    commands = {"host": host, "props": props, "activate": activate, "click": click,
                "submenu": submenu, "invoke": invoke}
    commands[command](*args)

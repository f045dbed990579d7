#pragma once

namespace vantrope {

// Whether the desktop has a system tray now: a StatusNotifierItem host on the session bus, or
// an XEmbed tray on the X display, and Qt agrees that it can use it.
//
// Qt chooses between the two kinds once, when it is first asked, and keeps that choice for the
// life of the program; asked while no StatusNotifierItem host runs, it would never use one that
// starts later. So Qt is only asked once one of the two is there.
bool desktopHasTray();

// Whether Qt shows this program's tray icon as a StatusNotifierItem: the desktop's watcher lists
// an item of this process. Such an icon's messages cannot carry actions.
bool trayIconIsStatusNotifierItem();

} // namespace vantrope

#pragma once

#include <QString>

namespace vantrope {

// Shows a message through the desktop's notification service (org.freedesktop.Notifications on
// the session bus), for a desktop that has such a service but no tray to show it from. Does not
// wait for the service; false when there is no session bus or no service on it.
bool notifyDesktop(const QString& title, const QString& text);

} // namespace vantrope

/*
 * Keeps the program reachable by showing the tray icon when a tray is available and the window
 * when it is not. The constructor makes the first choice, and trayChanged makes it again when
 * TrayWatch reports a change.
 */
#include "app/TrayPresence.h"

#include "app/TrayWatch.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace vantrope {

TrayPresence::TrayPresence(QWidget& window, QSystemTrayIcon& icon, QMenu& menu, QObject* parent)
    : QObject(parent), window_(window), icon_(icon), watch_(new TrayWatch(this))
{
    icon_.setContextMenu(&menu);
    connect(watch_, &TrayWatch::changed, this, &TrayPresence::trayChanged);
    if (watch_->available())
        icon_.show();
    else
        window_.show();
}

bool TrayPresence::trayAvailable() const
{
    return watch_->available();
}

void TrayPresence::hideWindow()
{
    // Without a tray there is no icon to bring a hidden window back, so it is minimized instead.
    if (watch_->available())
        window_.hide();
    else
        window_.showMinimized();
}

void TrayPresence::trayChanged(bool available)
{
    if (available) {
        // Showing the icon anew registers it with a tray host that has (re)started.
        icon_.hide();
        icon_.show();
        return;
    }
    icon_.hide();
    if (window_.isHidden())
        window_.show();
}

} // namespace vantrope

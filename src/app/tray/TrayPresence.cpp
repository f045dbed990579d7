#include "app/tray/TrayPresence.h"

#include "app/tray/TrayWatch.h"
#include "app/window/X11StartState.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include <utility>

namespace vantrope {

TrayPresence::TrayPresence(QWidget& window, QMenu& menu, IconFactory makeIcon, QObject* parent)
    : QObject(parent), window_(window), menu_(menu), makeIcon_(std::move(makeIcon)),
      watch_(new TrayWatch(this))
{
    connect(watch_, &TrayWatch::changed, this, &TrayPresence::trayChanged);
    if (watch_->available())
        showIcon();
    else
        window_.show();
}

bool TrayPresence::trayAvailable() const
{
    return watch_->available();
}

void TrayPresence::hideWindow()
{
    if (!watch_->available()) {
        window_.showMinimized();
        return;
    }
    // Shown again from the tray, it comes back as a window, even if it was minimized once.
    clearStartMinimized(window_.windowHandle());
    window_.hide();
}

void TrayPresence::showIcon()
{
    if (!icon_) {
        icon_ = makeIcon_();
        icon_->setContextMenu(&menu_);
    }
    // Showing the icon anew registers it with a tray host that has (re)started.
    icon_->hide();
    icon_->show();
}

void TrayPresence::trayChanged(bool available)
{
    if (available) {
        showIcon();
        return;
    }
    if (icon_)
        icon_->hide();
    if (window_.isHidden())
        window_.show();
}

} // namespace vantrope

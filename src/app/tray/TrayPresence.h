#pragma once

#include <QObject>

#include <functional>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace vantrope {

class TrayWatch;

// Keeps the tray icon and the main window in step with whether the desktop has a tray. With a
// tray the icon is shown and hiding hides the window; without one the window is the way in:
// it is shown, and hiding minimizes it. A tray that appears later gets the icon; one that goes
// away brings the window back.
class TrayPresence : public QObject
{
    Q_OBJECT

public:
    // Makes the icon, once there is a tray to put it in (Qt settles on the kind of tray when
    // the first icon is made).
    using IconFactory = std::function<QSystemTrayIcon*()>;

    // The icon gets the menu as its context menu: a StatusNotifierItem tray exports it and
    // shows it itself, and on an XEmbed tray Qt opens it at the pointer on a right press.
    TrayPresence(QWidget& window, QMenu& menu, IconFactory makeIcon, QObject* parent = nullptr);

    bool trayAvailable() const;

    // Hides the window into the tray, or minimizes it where there is none.
    void hideWindow();

private:
    void trayChanged(bool available);
    void showIcon();

    QWidget& window_;
    QMenu& menu_;
    IconFactory makeIcon_;
    QSystemTrayIcon* icon_ = nullptr;
    TrayWatch* watch_;
};

} // namespace vantrope

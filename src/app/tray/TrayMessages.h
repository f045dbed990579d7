#pragma once

#include "app/tray/TrayMessageQueue.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

class QSystemTrayIcon;

namespace vantrope {

class DesktopNotifications;

// Every tray message of the program goes through here: the queue decides when each shows, and
// it goes to the tray icon while that is visible, else to the desktop's notification service,
// and there too where the tray is a StatusNotifierItem one, whose messages cannot carry actions.
// A click on a message is reported for the message that was shown; a desktop notification about
// received files also offers to open their folder. GUI thread only.
class TrayMessages : public QObject
{
    Q_OBJECT

public:
    using FolderOpener = std::function<void(const std::string& folder)>;

    explicit TrayMessages(QObject* parent = nullptr);

    void setTrayIcon(QSystemTrayIcon* icon);
    void post(TrayMessage message);

    // The last message shown on the icon, as shown, which a click on the icon's message is for;
    // empty once it has been clicked.
    const std::optional<TrayMessage>& shownOnIcon() const { return shownOnIcon_; }
    // Whether a click on a message shown now would be reported.
    bool clickable() const;

    // Tests record the folder instead of a file manager.
    void setFolderOpener(FolderOpener opener);

signals:
    void clicked(const vantrope::TrayMessage& message);

private:
    // Whether a message goes to the icon rather than to the notification service.
    bool onIcon() const;
    void showDue();
    void show(TrayMessage message);
    void iconMessageClicked();

    TrayMessageQueue queue_;
    QTimer timer_;
    QPointer<QSystemTrayIcon> icon_;
    DesktopNotifications* desktop_;
    std::optional<TrayMessage> shownOnIcon_;
    FolderOpener openFolder_;
};

} // namespace vantrope

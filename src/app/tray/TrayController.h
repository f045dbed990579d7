#pragma once

#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

class QMenu;
class QWidget;

namespace vantrope {

class TrayMessages;
class TrayPresence;

// The tray icon and its menu: the icon is added once start-up has got that far, where the
// desktop has a tray, and it carries the tip it is given and the program's messages. Its
// presses and menu say what the user asked for.
class TrayController : public QObject
{
    Q_OBJECT

public:
    // The menu belongs to the window, which also opens it at a right press in the window.
    TrayController(QWidget& window, TrayMessages& messages, QObject* parent = nullptr);
    ~TrayController() override;

    QMenu* menu() const { return menu_; }
    // The submenu 送信先, which its owner fills.
    QMenu* destinationMenu() const { return destinationMenu_; }
    // Null until the desktop has a tray, or while start-up has not got as far as the tray.
    QSystemTrayIcon* icon() const { return icon_; }
    bool iconVisible() const { return icon_ && icon_->isVisible(); }

    // Adds the icon, or shows the window while the desktop has no tray; once.
    void start();
    bool started() const { return presence_ != nullptr; }

    // Hides the window into the tray, or minimizes it where there is none; before start() the
    // window is only hidden.
    void hideWindow();
    // Opens the menu at the pointer.
    void showMenu();
    // The icon's tip, kept for an icon that is made later.
    void setToolTip(const QString& tip);

signals:
    void showRequested();
    void sendFilesRequested();
    void sendFolderRequested();
    void historyRequested();
    void settingsRequested();
    // The user lets other machines ask to pair for a while.
    void allowPairingRequested();
    void quitRequested();

private:
    void createMenu();
    QSystemTrayIcon* makeIcon();
    void activated(QSystemTrayIcon::ActivationReason reason);

    QWidget& window_;
    TrayMessages& messages_;
    QMenu* menu_ = nullptr;
    QMenu* destinationMenu_ = nullptr;
    QSystemTrayIcon* icon_ = nullptr;
    TrayPresence* presence_ = nullptr;
    QString toolTip_;
};

} // namespace vantrope

#pragma once

#include "app/ReceiveNotifier.h"
#include "app/TrayMessageQueue.h"
#include "config/SettingKeys.h"
#include "history/HistoryEntry.h"
#include "transfer/ReceiveService.h"

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QCloseEvent;
class QContextMenuEvent;
class QDialog;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class QMenuBar;

namespace vantrope {

class BevelPanel;
class DropProgress;
class FolderOpening;
class HistoryWindow;
class ReceivingRules;
class SettingsDialog;
class SettingsModel;
class TransferService;
class TrayMessages;
class TrayPresence;

// The program's one main window: hidden at start, shown from the tray icon (or shown at start
// where the desktop has no tray), and a drop target that hands what is dropped on it to the
// transfers. Closing it ends the program.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Builds the window hidden and applies the settings, including any error box that raises.
    // From then on it follows every change of the settings.
    MainWindow(TransferService& transfers, SettingsModel& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The windows that the menus open; either may be left unset. The settings dialog shows the
    // port that this window's transfers listen on.
    void setSettingsDialog(SettingsDialog* dialog);
    void setAboutDialog(QDialog* dialog);

    // Null until the desktop has a tray, or when start-up did not get as far as the tray.
    QSystemTrayIcon* trayIcon() const { return trayIcon_; }
    // Whether start-up got as far as the tray: at construction or at a later change of LocalPort.
    bool startUpComplete() const { return trayPresence_ != nullptr; }

    // After the first start's settings dialog: where the program runs and on which port.
    void announceRunning();

    // Shows the window in front, also when the window manager has minimized it: the tray
    // icon's left press, the tray menu's 表示 and a second start of the program.
    void showWindow();
    // Opens the tray menu at the pointer.
    void showTrayMenu();
    // Sends the files, in order, behind any drop still being sent. Without a destination host
    // nothing is sent: the user is told and the settings dialog opens.
    void sendFiles(const std::vector<std::string>& paths);
    DropProgress* dropProgress() const { return dropProgress_; }

    // Opens the 履歴 window in front; with from set, the rows that started at or after it are
    // selected and scrolled to.
    void showHistory(HistoryEntry::Time from = {});
    // Null until the 履歴 window is first opened.
    HistoryWindow* historyWindow() const { return historyWindow_; }

    // What a drop on the panel does and where it goes, as the settings name the destination.
    QString panelToolTip() const;

signals:
    // The window was closed: the program ends.
    void closed();
    // A tray message was clicked: the transfers it told of, from the earliest one's start.
    void historyRequested(std::chrono::system_clock::time_point from);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createMenus();
    void createPanel();
    // Listens on LocalPort and completes start-up; a port text that is no number stops it
    // before the tray icon, and the program then leads the user to the settings dialog. So does
    // a first start, without a settings file, but with no error box.
    void applyStartUpSettings();
    // The listener follows LocalPort, a start-up that had stopped before the tray icon is
    // completed, and a port that cannot be bound is shown in a tray message and in the error
    // display while the listener that ran goes on; so is a port text that is no number. The
    // login entry follows Autostart.
    void settingsChanged(SettingKeys what);
    void followAutostart();
    void openSettings();
    void openAbout();
    void hideWindow();
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    void showReceiveProblem(const ReceiveProblem& problem);
    void showHistoryUnusable(const QString& reason);
    // Completes start-up: the tray icon, or the window where the desktop has no tray.
    void startTrayPresence();
    // Tells the user what a listen came to: a refused port in a tray message (and in the error
    // display when inBox), the port the system chose in a tray message.
    void reportListening(ReceiveService::Listening outcome, bool inBox);
    // The icon's tip: where the program receives or why it does not, and a drop's progress.
    void updateToolTip();
    // A message from the tray icon, or from the desktop's notification service while there is
    // no tray (the icon is made only once there is one).
    void showTrayMessage(TrayMessage message);
    // Opens a folder or file on the GUI thread, whose failure is told in a tray message.
    std::function<void(const std::string&)> openerForFolders();
    // Offers to let in the senders the message refused, then asks for the history it told of.
    void trayMessageClicked(const TrayMessage& message);

    TransferService& transfers_;
    SettingsModel& settings_;
    ReceiveNotifier receiveNotifier_;

    QMenu* fileMenu_ = nullptr;
    QAction* settingsAction_ = nullptr;
    QAction* cancelSendAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QAction* hideAction_ = nullptr;
    QAction* historyAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    BevelPanel* panel_ = nullptr;

    QSystemTrayIcon* trayIcon_ = nullptr;
    DropProgress* dropProgress_ = nullptr;
    TrayPresence* trayPresence_ = nullptr;
    ReceivingRules* receivingRules_ = nullptr;
    TrayMessages* trayMessages_ = nullptr;
    FolderOpening* folderOpening_ = nullptr;
    // As read when the listener was last set.
    std::string saveFolder_;
    QPointer<SettingsDialog> settingsDialog_;
    QPointer<QDialog> aboutDialog_;
    HistoryWindow* historyWindow_ = nullptr;
};

} // namespace vantrope

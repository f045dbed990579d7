#pragma once

#include "app/ListenerControl.h"
#include "app/ReceiveNotifier.h"
#include "platform/TcpClient.h"
#include "platform/TcpServer.h"
#include "transfer/Receiver.h"

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>

#include <string>
#include <vector>

class QAction;
class QCloseEvent;
class QContextMenuEvent;
class QDialog;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QMenu;
class QMenuBar;

namespace vantrope {

class DropProgress;
class TfrmParam;
class TPanel;
class TrayPresence;

// The program's one main window: hidden at start, shown from the tray icon (or shown at start
// where the desktop has no tray), a drop target that sends what is dropped on it to the peer,
// and the host of the receiver's server. Closing it ends the program.
class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    // The mouse messages that WMTrayNotify tells apart.
    static constexpr int kLeftButtonDown = 0x0201;
    static constexpr int kRightButtonDown = 0x0204;

    // Builds the window hidden and runs FormCreate, including any error box it raises.
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The windows that the menu handlers show; either may be left unset.
    void setParamDialog(TfrmParam* dialog);
    void setAboutBox(QDialog* aboutBox);

    const TcpClient& tcpClient() const { return TcpClient1; }
    // The receiver's listener that runs; while none does, the last one tried.
    const TcpServer& tcpServer() const { return FListener.server(); }
    const Receiver& receiver() const { return FReceiver; }
    // Null when FormCreate did not get as far as adding it, or until the desktop has a tray.
    QSystemTrayIcon* trayIcon() const { return FTrayIcon; }
    // Whether start-up got as far as the tray: FormCreate or the first settings ran through.
    bool startUpComplete() const { return FTrayPresence != nullptr; }

    // After the settings dialog has closed: the listener follows LocalPort, a start-up that had
    // stopped before the tray icon is completed, and a port that cannot be bound is shown in a
    // tray message and in the error display while the listener that ran goes on. Raises the
    // conversion error of the port text.
    void settingsChanged();

    // Shows the window in front, also when the window manager has minimized it: the tray
    // icon's left press, the tray menu's 表示 and a second start of the program.
    void showWindow();

    // A mouse message from the tray icon (kLeftButtonDown, kRightButtonDown, others ignored).
    void WMTrayNotify(int message);
    // Files dropped on the window, in drop order. They go out on a worker thread, behind any
    // drop still being sent.
    void WMDropFiles(const std::vector<std::string>& paths);
    // A receive that did not end as a complete file, shown as a tray message.
    void showReceiveProblem(const ReceiveProblem& problem);
    DropProgress* dropProgress() const { return FDropProgress; }

signals:
    // The window was closed: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void S1Click();
    void X1Click();
    void H2Click();
    void H1Click();
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    // Completes start-up: the tray icon, or the window where the desktop has no tray.
    void startTrayPresence();
    // Tells the user what an apply of LocalPort came to: a refused port in a tray message (and
    // in the error display when inBox), the port the system chose in a tray message.
    void reportListener(ListenerControl::Outcome outcome, bool inBox);
    // The icon's tip names the port the system chose, unless a drop's progress is shown there.
    void updateToolTip();

    // Hides into the tray, or minimizes where there is no tray.
    void hideWindow();
    // A message from the tray icon, or from the desktop's notification service while there is
    // no tray (the icon is made only once there is one).
    void showTrayMessage(const QString& title, const QString& text,
                         QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::Information);

    // Declared before the sockets so that they outlive the server's threads.
    ReceiveNotifier FReceiveNotifier;
    Receiver FReceiver;

    QMenuBar* MainMenu1;
    QAction* F1;
    QAction* S1;
    QAction* FCancelSend;
    QAction* X1;
    TPanel* Panel1;
    QAction* H1;
    TcpClient TcpClient1;
    ListenerControl FListener;
    QMenu* PopupMenu1;
    QAction* N1;
    QAction* H2;
    QAction* N2;
    QAction* FTraySettings;
    QAction* FTrayExit;

    QSystemTrayIcon* FTrayIcon = nullptr;
    DropProgress* FDropProgress = nullptr;
    TrayPresence* FTrayPresence = nullptr;
    QPointer<TfrmParam> FParamDialog;
    QPointer<QDialog> FAboutBox;
};

} // namespace vantrope

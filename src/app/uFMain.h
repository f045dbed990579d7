#pragma once

#include "app/GuiStepRunner.h"
#include "app/ReceiveNotifier.h"
#include "platform/TTcpClient.h"
#include "platform/TTcpServer.h"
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

    const TTcpClient& tcpClient() const { return TcpClient1; }
    const TTcpServer& tcpServer() const { return TcpServer1; }
    const Receiver& receiver() const { return FReceiver; }
    // Null when FormCreate did not get as far as adding it, or until the desktop has a tray.
    QSystemTrayIcon* trayIcon() const { return FTrayIcon; }

    // A mouse message from the tray icon (kLeftButtonDown, kRightButtonDown, others ignored).
    void WMTrayNotify(int message);
    // Files dropped on the window, in drop order.
    void WMDropFiles(const std::vector<std::string>& paths);
    // A receive that did not end as a complete file, shown as a tray message.
    void showReceiveProblem(const ReceiveProblem& problem);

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

    // Hides into the tray, or minimizes where there is no tray.
    void hideWindow();
    // A message from the tray icon, or from the desktop's notification service while there is
    // no tray (the icon is made only once there is one).
    void showTrayMessage(const QString& title, const QString& text,
                         QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::Information);

    // Declared before the sockets so that they outlive the server's threads.
    GuiStepRunner FGuiSteps;
    ReceiveNotifier FReceiveNotifier;
    Receiver FReceiver;

    QMenuBar* MainMenu1;
    QAction* F1;
    QAction* S1;
    QAction* X1;
    TPanel* Panel1;
    QAction* H1;
    TTcpClient TcpClient1;
    TTcpServer TcpServer1;
    QMenu* PopupMenu1;
    QAction* N1;
    QAction* H2;
    QAction* N2;
    QAction* FTraySettings;
    QAction* FTrayExit;

    QSystemTrayIcon* FTrayIcon = nullptr;
    TrayPresence* FTrayPresence = nullptr;
    QPointer<TfrmParam> FParamDialog;
    QPointer<QDialog> FAboutBox;
};

} // namespace vantrope

#pragma once

#include "app/GuiStepRunner.h"
#include "app/ListenerControl.h"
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

class DropProgress;
class TfrmParam;
class TPanel;

// The program's one main window: hidden at start, shown from the tray icon, a drop target that
// sends what is dropped on it to the peer, and the host of the receiver's server. Closing it
// ends the program.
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
    // Null when FormCreate did not get as far as adding it.
    QSystemTrayIcon* trayIcon() const { return FTrayIcon; }

    // After the settings dialog has closed: the listener follows LocalPort, a start-up that had
    // stopped before the tray icon is completed, and a port that cannot be bound is shown in a
    // tray message and in the error display. Raises the conversion error of the port text.
    void settingsChanged();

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
    void addTrayIcon();

    // Declared before the sockets so that they outlive the server's threads.
    GuiStepRunner FGuiSteps;
    Receiver FReceiver;

    QMenuBar* MainMenu1;
    QAction* F1;
    QAction* S1;
    QAction* FCancelSend;
    QAction* X1;
    TPanel* Panel1;
    QAction* H1;
    TTcpClient TcpClient1;
    TTcpServer TcpServer1;
    ListenerControl FListener{TcpServer1};
    QMenu* PopupMenu1;
    QAction* N1;
    QAction* H2;
    QAction* N2;

    QSystemTrayIcon* FTrayIcon = nullptr;
    DropProgress* FDropProgress = nullptr;
    QPointer<TfrmParam> FParamDialog;
    QPointer<QDialog> FAboutBox;
};

} // namespace vantrope
